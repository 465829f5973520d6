#include "player/stream/asfretimer.h"

#include <QtEndian>

#include <algorithm>
#include <limits>
#include <optional>

namespace player {
namespace {

// ASF object identifiers as they are stored (little-endian GUID layout).
const QByteArray headerGuid = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray dataGuid = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
const QByteArray filePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
const QByteArray streamPropertiesGuid = QByteArray::fromHex("9107dcb7b7a9cf118ee600c00c205365");
const QByteArray audioGuid = QByteArray::fromHex("409e69f84d5bcf11a8fd00805f5c442b");
const QByteArray videoGuid = QByteArray::fromHex("c0ef19bc4d5bcf11a8fd00805f5c442b");

constexpr qsizetype guidSize = 16;
constexpr qsizetype objectHeadSize = 24;       // GUID and size
constexpr qsizetype headerObjectHeadSize = 30; // and the object count, reserved bytes
// Offsets in the File Properties object.
constexpr qsizetype prerollAt = 80;
constexpr qsizetype flagsAt = 88;
constexpr quint32 broadcastFlag = 0x01;
constexpr qsizetype minPacketSizeAt = 92;
constexpr qsizetype maxPacketSizeAt = 96;
constexpr qsizetype filePropertiesSize = 104;
// Offsets in a Stream Properties object.
constexpr qsizetype streamTypeAt = 24;
constexpr qsizetype streamFlagsAt = 72;
constexpr qsizetype streamPropertiesMinSize = 78;
constexpr qsizetype maxStreams = 127; // numbered from 1 in 7 bits
// A video stream's compression, in the bitmap header of its type-specific data.
constexpr qsizetype videoCompressionAt = 78 + 11 + 16;

template <class T> T readLe(QByteArrayView data, qsizetype at) {
    return qFromLittleEndian<T>(data.data() + at);
}

// A bounds-checked reader over one data packet.
class PacketReader {
public:
    explicit PacketReader(QByteArrayView packet)
        : m_packet(packet) {}

    qsizetype pos() const { return m_pos; }
    bool skip(qsizetype bytes) {
        if (bytes < 0 || bytes > m_packet.size() - m_pos)
            return false;
        m_pos += bytes;
        return true;
    }
    // A field whose size the 2-bit length type gives: none, 1, 2 or 4 bytes.
    std::optional<quint32> field(unsigned lengthType) {
        static constexpr qsizetype sizes[] = {0, 1, 2, 4};
        const qsizetype size = sizes[lengthType & 3];
        if (size > m_packet.size() - m_pos)
            return std::nullopt;
        quint32 value = 0;
        for (qsizetype i = 0; i < size; ++i)
            value |= quint32(quint8(m_packet[m_pos + i])) << (8 * i);
        m_pos += size;
        return value;
    }

private:
    QByteArrayView m_packet;
    qsizetype m_pos = 0;
};

// What the retiming reads of a data packet's payload.
struct Payload {
    qsizetype streamAt = 0;    // the stream number's byte, with the key frame flag
    qsizetype timeAt = -1;     // its 32-bit presentation time, when it has one
    bool startsObject = false; // the first fragment of a media object, or whole ones
    qsizetype dataAt = 0;      // its media object's bytes (a compressed payload's first one)
    qsizetype end = 0;         // past its data
};

struct PacketLayout {
    quint32 sendTime = 0;
    qsizetype sendTimeAt = 0;
    qsizetype countAt = -1; // the payload count's byte, in a packet of several payloads
    QList<Payload> payloads;
};

// The send time of a data packet and where its payloads' stream numbers and presentation
// times are: in each payload's replicated data, or, for a compressed payload, in its
// media object offset field. Nothing when the packet cannot be read to its end.
std::optional<PacketLayout> readLayout(QByteArrayView packet) {
    PacketReader reader(packet);
    auto first = reader.field(1);
    if (!first)
        return std::nullopt;
    if (*first & 0x80) { // error correction data comes first
        if (!reader.skip(*first & 0x0F))
            return std::nullopt;
        first = reader.field(1);
    }
    const auto propertyFlags = reader.field(1);
    if (!first || !propertyFlags)
        return std::nullopt;
    const unsigned lengthFlags = *first;
    const auto packetLength = reader.field(lengthFlags >> 5);
    const auto sequence = reader.field(lengthFlags >> 1);
    const auto padding = reader.field(lengthFlags >> 3);
    PacketLayout layout;
    layout.sendTimeAt = reader.pos();
    const auto sendTime = reader.field(3);
    if (!packetLength || !sequence || !padding || !sendTime || !reader.skip(2)) // duration
        return std::nullopt;
    layout.sendTime = *sendTime;
    const bool multiple = lengthFlags & 1;
    quint32 count = 1;
    unsigned payloadLengthType = 0;
    if (multiple) {
        layout.countAt = reader.pos();
        const auto payloadFlags = reader.field(1);
        if (!payloadFlags)
            return std::nullopt;
        count = *payloadFlags & 0x3F;
        payloadLengthType = *payloadFlags >> 6;
    }
    for (quint32 i = 0; i < count; ++i) {
        const unsigned flags = *propertyFlags;
        Payload payload;
        payload.streamAt = reader.pos();
        if (!reader.skip(1) || !reader.field(flags >> 4)) // stream, media object number
            return std::nullopt;
        const qsizetype offsetAt = reader.pos();
        const auto offset = reader.field(flags >> 2);
        const auto replicated = reader.field(flags);
        if (!offset || !replicated)
            return std::nullopt;
        payload.startsObject = *offset == 0;
        if (*replicated >= 8) {
            payload.timeAt = reader.pos() + 4; // after the media object's size
        } else if (*replicated == 1 && (flags >> 2 & 3) == 3) {
            payload.timeAt = offsetAt;
            payload.startsObject = true; // whole objects, the offset being their time
        }
        if (!reader.skip(*replicated))
            return std::nullopt;
        const bool compressed = *replicated == 1;
        qsizetype size = 0;
        if (multiple) {
            const auto length = reader.field(payloadLengthType);
            if (!length)
                return std::nullopt;
            size = *length;
        } else {
            size = packet.size() - reader.pos() - qsizetype(*padding);
        }
        payload.dataAt = reader.pos() + (compressed ? 1 : 0); // after a sub-payload's length
        if (!reader.skip(size))
            return std::nullopt;
        payload.end = reader.pos();
        layout.payloads.append(payload);
    }
    return layout;
}

constexpr std::int64_t timeRange = std::int64_t(1) << 32; // of a 32-bit time in ms
// Send times that go back by more than this, or on by this much more than the time that
// passed between their packets, have jumped (ms).
constexpr std::int64_t maxStepBack = 1000;
constexpr std::int64_t maxLeap = 5000;
// A presentation time this close to a whole turn of the 32-bit clock behind its packet's
// send time has wrapped (ms).
constexpr std::int64_t wrapMargin = 3600 * 1000;

// A payload's presentation time less its packet's send time. Presentation times run
// ahead of send times, so they wrap first.
std::int64_t leadOf(quint32 time, quint32 sendTime) {
    const std::int64_t lead = std::int64_t(time) - sendTime;
    return lead < wrapMargin - timeRange ? lead + timeRange : lead;
}

void writeTime(QByteArray& packet, qsizetype at, std::int64_t time) {
    qToLittleEndian<quint32>(quint32(std::clamp<std::int64_t>(time, 0, timeRange - 1)),
                             packet.data() + at);
}

constexpr quint8 keyFrameFlag = 0x80;
constexpr quint8 streamNumberMask = 0x7F;
// No stream has this number: the demuxer skips what is sent there.
constexpr quint8 hiddenStream = 0;

// Whether a video frame is a key frame. Some servers flag every payload as one, so for
// the codings whose frame header tells, the header decides: Windows Media Video 8 starts
// an intra frame with a 0 bit, Windows Media Video 7 and MS-MPEG4 with two. For the
// others the payload's flag does.
bool startsKeyFrame(QByteArrayView compression, quint8 stream, QByteArrayView frame) {
    if (frame.isEmpty())
        return false;
    const quint8 first = quint8(frame[0]);
    if (compression == "WMV2")
        return (first & 0x80) == 0;
    if (compression == "WMV1" || compression == "MP43" || compression == "MP42" ||
        compression == "DIV3")
        return (first & 0xC0) == 0;
    return stream & keyFrameFlag;
}

// Hides the video payloads before the first key frame. In a packet of several payloads
// they are cut out: libVLC's demuxer loses its place in a packet after a payload of a
// stream it does not know. A packet's one payload goes to no stream instead.
void hideUntilKeyFrames(QByteArray& packet, const PacketLayout& layout,
                        QList<AsfRetimer::Stream>& waitingForKeyFrame) {
    QList<qsizetype> cut; // indexes into layout.payloads
    for (qsizetype i = 0; i < layout.payloads.size(); ++i) {
        const Payload& p = layout.payloads[i];
        const quint8 stream = quint8(packet[p.streamAt]);
        const int number = stream & streamNumberMask;
        const auto waiting =
            std::find_if(waitingForKeyFrame.begin(), waitingForKeyFrame.end(),
                         [number](const AsfRetimer::Stream& s) { return s.number == number; });
        if (waiting == waitingForKeyFrame.end())
            continue;
        if (p.startsObject &&
            startsKeyFrame(waiting->compression, stream, QByteArrayView(packet).sliced(p.dataAt)))
            waitingForKeyFrame.erase(waiting);
        else if (layout.countAt < 0)
            packet[p.streamAt] = char((stream & keyFrameFlag) | hiddenStream);
        else
            cut.append(i);
    }
    if (cut.isEmpty())
        return;
    QByteArray kept = packet.first(layout.countAt + 1);
    for (qsizetype i = 0; i < layout.payloads.size(); ++i)
        if (!cut.contains(i))
            kept += QByteArrayView(packet).sliced(
                layout.payloads[i].streamAt, layout.payloads[i].end - layout.payloads[i].streamAt);
    const quint8 flags = quint8(packet[layout.countAt]);
    kept[layout.countAt] = char((flags & ~0x3F) | ((layout.payloads.size() - cut.size()) & 0x3F));
    kept.append(packet.size() - kept.size(), '\0');
    packet = kept;
}

int streamNumber(QByteArrayView packet, const Payload& payload) {
    return quint8(packet[payload.streamAt]) & streamNumberMask;
}

// The kind of a stream the header declares; Other for one it does not (hidden payloads).
AsfRetimer::StreamKind kindOf(int number, const QList<AsfRetimer::Stream>& streams) {
    for (const AsfRetimer::Stream& stream : streams)
        if (stream.number == number)
            return stream.kind;
    return AsfRetimer::StreamKind::Other;
}

// Whether a payload of the packet begins a frame of a stream of that kind whose first frame
// went on before: the demuxer takes a frame as whole once the next one of its stream
// begins. The streams whose first frame begins here join begun.
bool completesAFirstFrame(QByteArrayView packet, const PacketLayout& layout,
                          const QList<AsfRetimer::Stream>& streams, AsfRetimer::StreamKind kind,
                          QList<int>& begun) {
    bool completes = false;
    for (const Payload& p : layout.payloads) {
        const int number = streamNumber(packet, p);
        if (!p.startsObject || kindOf(number, streams) != kind)
            continue;
        if (begun.contains(number))
            completes = true;
        else
            begun.append(number);
    }
    return completes;
}

} // namespace

qsizetype AsfRetimer::headSize(QByteArrayView start) {
    if (start.size() < objectHeadSize || start.first(guidSize) != headerGuid)
        return 0;
    const quint64 size = readLe<quint64>(start, guidSize);
    if (size < quint64(headerObjectHeadSize) || size > quint64(maxHeaderSize))
        return 0;
    return qsizetype(size) + dataObjectHeadSize;
}

bool AsfRetimer::start(QByteArrayView head) {
    const qsizetype headerSize = headSize(head) - dataObjectHeadSize;
    if (headerSize <= 0 || head.size() != headerSize + dataObjectHeadSize ||
        head.sliced(headerSize, guidSize) != dataGuid)
        return false;
    std::optional<qsizetype> properties;
    QList<Stream> streams;
    for (qsizetype at = headerObjectHeadSize; at + objectHeadSize <= headerSize;) {
        const quint64 size = readLe<quint64>(head, at + guidSize);
        if (size < quint64(objectHeadSize) || size > quint64(headerSize - at))
            return false;
        const QByteArrayView guid = head.sliced(at, guidSize);
        if (guid == filePropertiesGuid && size >= quint64(filePropertiesSize)) {
            properties = at;
        } else if (guid == streamPropertiesGuid && size >= quint64(streamPropertiesMinSize)) {
            const QByteArrayView type = head.sliced(at + streamTypeAt, guidSize);
            const StreamKind kind = type == audioGuid   ? StreamKind::Audio
                                    : type == videoGuid ? StreamKind::Video
                                                        : StreamKind::Other;
            Stream stream{readLe<quint16>(head, at + streamFlagsAt) & 0x7F, kind, {}};
            if (kind == StreamKind::Video && size >= quint64(videoCompressionAt + 4))
                stream.compression = head.sliced(at + videoCompressionAt, 4).toByteArray();
            streams.append(stream);
        }
        at += qsizetype(size);
    }
    if (!properties || streams.size() > maxStreams)
        return false;
    const quint32 minPacket = readLe<quint32>(head, *properties + minPacketSizeAt);
    const quint32 maxPacket = readLe<quint32>(head, *properties + maxPacketSizeAt);
    if (minPacket == 0 || minPacket != maxPacket || minPacket > maxPacketSize)
        return false;
    m_head = head.toByteArray();
    m_preroll = qint64(std::min<quint64>(readLe<quint64>(head, *properties + prerollAt),
                                         std::numeric_limits<quint32>::max()));
    m_shift = -1;
    qToLittleEndian<quint64>(0, m_head.data() + *properties + prerollAt);
    m_packetSize = minPacket;
    m_streams = streams;
    m_waitingForKeyFrame.clear();
    for (const Stream& stream : streams)
        if (stream.kind == StreamKind::Video)
            m_waitingForKeyFrame.append(stream);
    m_firstFrameKind = m_waitingForKeyFrame.isEmpty() ? StreamKind::Audio : StreamKind::Video;
    m_framesBegun.clear();
    m_firstFrameWhole = false;
    m_stepAhead = false;
    m_firstSendTime.reset();
    m_lastSendTime.reset();
    m_broadcast = readLe<quint32>(head, *properties + flagsAt) & broadcastFlag;
    return true;
}

QByteArray AsfRetimer::head() const {
    return m_head;
}

quint32 AsfRetimer::packetSize() const {
    return m_packetSize;
}

QList<AsfRetimer::Stream> AsfRetimer::streams() const {
    return m_streams;
}

bool AsfRetimer::broadcast() const {
    return m_broadcast;
}

std::int64_t AsfRetimer::shift() const {
    return std::max<std::int64_t>(m_shift, 0);
}

// The first packet's send time, or half a turn less in the upper half of the range; then
// each packet's step, but where that jumps, as much as passed since the packet before.
std::int64_t AsfRetimer::streamTime(quint32 sendTime, std::int64_t arrival) {
    if (!m_lastSendTime) {
        m_rebase = sendTime >= timeRange / 2 ? -timeRange / 2 : 0;
    } else {
        const std::int64_t step = std::int64_t(sendTime) - *m_lastSendTime;
        const std::int64_t elapsed = std::max<std::int64_t>(arrival - m_lastArrival, 0);
        if (step < -maxStepBack || step > elapsed + maxLeap)
            m_rebase = m_lastStreamTime + elapsed - sendTime;
    }
    m_lastSendTime = sendTime;
    m_lastArrival = arrival;
    m_lastStreamTime = sendTime + m_rebase;
    return m_lastStreamTime;
}

QByteArray AsfRetimer::packet(QByteArrayView payload, std::int64_t arrival) {
    if (payload.isEmpty() || payload.size() > qsizetype(m_packetSize))
        return {};
    QByteArray packet = payload.toByteArray();
    packet.append(qsizetype(m_packetSize) - payload.size(), '\0');
    std::optional<PacketLayout> layout = readLayout(packet);
    if (!layout)
        return packet;
    const std::int64_t sendTime = streamTime(layout->sendTime, arrival);
    if (!m_waitingForKeyFrame.isEmpty()) {
        hideUntilKeyFrames(packet, *layout, m_waitingForKeyFrame);
        layout = readLayout(packet);
        if (!layout)
            return packet;
    }
    const auto leadAt = [&](qsizetype at) {
        return leadOf(readLe<quint32>(packet, at), layout->sendTime);
    };
    for (const Payload& p : layout->payloads) {
        if (p.timeAt >= 0 && (m_shift < 0 || leadAt(p.timeAt) < m_shift))
            m_shift = std::clamp<std::int64_t>(leadAt(p.timeAt), 0, m_preroll);
    }
    for (const Payload& p : layout->payloads)
        if (p.timeAt >= 0)
            writeTime(packet, p.timeAt, sendTime + leadAt(p.timeAt) - shift());
    // A step ahead from the first whole picture, for the demuxer to hand it on at once
    // (docs/design.md, "The ASF retimer", send times).
    if (!m_firstSendTime)
        m_firstSendTime = sendTime;
    if (!m_firstFrameWhole) {
        m_firstFrameWhole =
            completesAFirstFrame(packet, *layout, m_streams, m_firstFrameKind, m_framesBegun);
        m_stepAhead = m_firstFrameWhole && sendTime - *m_firstSendTime < buffering;
    }
    writeTime(packet, layout->sendTimeAt, sendTime + (m_stepAhead ? demuxerStep : 0));
    return packet;
}

} // namespace player
