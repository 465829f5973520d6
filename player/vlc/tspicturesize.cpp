#include "player/vlc/tspicturesize.h"

#include "player/vlc/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace player {
namespace {

constexpr qsizetype packetSize = 188;
constexpr char syncByte = 0x47;
constexpr int patPid = 0;
constexpr std::uint8_t patTable = 0x00;
constexpr std::uint8_t pmtTable = 0x02;
constexpr std::uint8_t h264StreamType = 0x1b;
constexpr int spsNalType = 7;
// What is kept of the video while its first sequence parameters are looked for: they come
// with the first key frame, and a set is a few dozen bytes.
constexpr qsizetype maxKeptVideo = 64 * 1024;

std::uint8_t byteAt(QByteArrayView bytes, qsizetype at) {
    return std::uint8_t(bytes[at]);
}

int pidOf(const char* packet) {
    return ((std::uint8_t(packet[1]) & 0x1f) << 8) | std::uint8_t(packet[2]);
}

// Exp-Golomb coded fields, most significant bit first; a read past the end fails.
class BitReader {
public:
    explicit BitReader(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}

    std::optional<std::uint32_t> bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_at >= m_bytes.size() * 8)
                return std::nullopt;
            const int bit = (std::uint8_t(m_bytes[m_at / 8]) >> (7 - m_at % 8)) & 1;
            value = (value << 1) | std::uint32_t(bit);
            ++m_at;
        }
        return value;
    }
    std::optional<std::uint32_t> unsignedCode() {
        int zeros = 0;
        for (;;) {
            const auto bit = bits(1);
            if (!bit)
                return std::nullopt;
            if (*bit)
                break;
            if (++zeros > 31)
                return std::nullopt;
        }
        const auto rest = bits(zeros);
        if (!rest)
            return std::nullopt;
        return std::uint32_t((std::uint64_t(1) << zeros) - 1 + *rest);
    }
    std::optional<std::int32_t> signedCode() {
        const auto code = unsignedCode();
        if (!code)
            return std::nullopt;
        const auto magnitude = std::int32_t((*code + 1) / 2);
        return *code % 2 ? magnitude : -magnitude;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0; // in bits
};

// The bytes of a NAL unit's payload as coded, without the zero bytes' escapes (00 00 03).
QByteArray unescaped(QByteArrayView escaped) {
    QByteArray bytes;
    bytes.reserve(escaped.size());
    int zeros = 0;
    for (const char byte : escaped) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        bytes.append(byte);
    }
    return bytes;
}

// The profiles whose parameters state their chroma format, bit depths and scaling lists.
bool statesChromaFormat(std::uint32_t profile) {
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

bool skipScalingList(BitReader& in, int size) {
    int last = 8;
    int next = 8;
    for (int i = 0; i < size; ++i) {
        if (next != 0) {
            const auto delta = in.signedCode();
            if (!delta)
                return false;
            next = (last + *delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

// Reads the chroma format (4:2:0 where it is not stated) and skips what follows it.
std::optional<std::uint32_t> chromaFormat(BitReader& in, std::uint32_t profile) {
    if (!statesChromaFormat(profile))
        return 1;
    const auto format = in.unsignedCode();
    if (!format || *format > 3)
        return std::nullopt;
    if (*format == 3 && !in.bits(1))
        return std::nullopt;
    if (!in.unsignedCode() || !in.unsignedCode() || !in.bits(1)) // bit depths, lossless
        return std::nullopt;
    const auto lists = in.bits(1);
    if (!lists)
        return std::nullopt;
    for (int i = 0; *lists && i < (*format == 3 ? 12 : 8); ++i) {
        const auto present = in.bits(1);
        if (!present || (*present && !skipScalingList(in, i < 6 ? 16 : 64)))
            return std::nullopt;
    }
    return *format;
}

bool skipPictureOrder(BitReader& in) {
    const auto type = in.unsignedCode();
    if (!type)
        return false;
    if (*type == 0)
        return in.unsignedCode().has_value();
    if (*type != 1)
        return true;
    if (!in.bits(1) || !in.signedCode() || !in.signedCode())
        return false;
    const auto cycle = in.unsignedCode();
    if (!cycle || *cycle > 255)
        return false;
    for (std::uint32_t i = 0; i < *cycle; ++i)
        if (!in.signedCode())
            return false;
    return true;
}

} // namespace

QSize h264PictureSize(QByteArrayView parameters) {
    BitReader in(unescaped(parameters));
    const auto profile = in.bits(8);
    if (!profile || !in.bits(16) || !in.unsignedCode()) // constraints and level, set id
        return {};
    const auto chroma = chromaFormat(in, *profile);
    if (!chroma || !in.unsignedCode() || !skipPictureOrder(in)) // frame number's size
        return {};
    if (!in.unsignedCode() || !in.bits(1)) // reference frames, gaps allowed
        return {};
    const auto widthInBlocks = in.unsignedCode();
    const auto heightInUnits = in.unsignedCode();
    const auto framesOnly = in.bits(1);
    if (!widthInBlocks || !heightInUnits || !framesOnly || (!*framesOnly && !in.bits(1)) ||
        !in.bits(1)) // adaptive frame and field, direct 8 x 8
        return {};
    const auto cropped = in.bits(1);
    if (!cropped)
        return {};
    const std::int64_t fieldFactor = *framesOnly ? 1 : 2;
    std::int64_t width = (std::int64_t(*widthInBlocks) + 1) * 16;
    std::int64_t height = (std::int64_t(*heightInUnits) + 1) * 16 * fieldFactor;
    if (*cropped) {
        // Crops count in chroma samples: 4:2:0 has one for 2 x 2 pixels, 4:2:2 for 2 x 1.
        const std::int64_t unitX = *chroma == 1 || *chroma == 2 ? 2 : 1;
        const std::int64_t unitY = (*chroma == 1 ? 2 : 1) * fieldFactor;
        std::optional<std::uint32_t> crops[4];
        for (auto& crop : crops)
            if (!(crop = in.unsignedCode()))
                return {};
        width -= unitX * (std::int64_t(*crops[0]) + *crops[1]);
        height -= unitY * (std::int64_t(*crops[2]) + *crops[3]);
    }
    constexpr std::int64_t maxSide = FrameBuffer::maxPictureSide;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return {};
    return QSize(int(width), int(height));
}

void TsPictureSize::take(QByteArrayView bytes) {
    if (!m_size.isEmpty())
        return;
    m_partial.append(bytes.data(), bytes.size());
    qsizetype at = 0;
    while (m_size.isEmpty() && m_partial.size() - at >= packetSize) {
        if (m_partial[at] != syncByte) {
            ++at; // lost step: the next sync byte may begin a packet
            continue;
        }
        takePacket(m_partial.constData() + at);
        at += packetSize;
    }
    m_partial.remove(0, at);
    if (!m_size.isEmpty())
        m_partial = {};
}

void TsPictureSize::takePacket(const char* packet) {
    const std::uint8_t flags = std::uint8_t(packet[3]);
    if (!(flags & 0x10))
        return; // no payload
    const qsizetype start = 4 + ((flags & 0x20) ? 1 + std::uint8_t(packet[4]) : 0);
    if (start >= packetSize)
        return;
    const QByteArrayView payload(packet + start, packetSize - start);
    const bool unitStart = std::uint8_t(packet[1]) & 0x40;
    const int pid = pidOf(packet);
    if (pid == m_videoPid) {
        takeVideo(payload, unitStart);
    } else if (unitStart && (pid == patPid || m_tables.count(pid))) {
        const qsizetype section = 1 + byteAt(payload, 0); // after its pointer field
        if (section < payload.size())
            takeTable(pid, payload.sliced(section));
    }
}

// A table that fits in its first packet, as the programs' tables of a stream do.
void TsPictureSize::takeTable(int pid, QByteArrayView section) {
    if (section.size() < 12)
        return;
    const qsizetype length = ((byteAt(section, 1) & 0x0f) << 8) | byteAt(section, 2);
    const qsizetype end = std::min<qsizetype>(section.size(), 3 + length - 4); // before the CRC
    if (pid == patPid && byteAt(section, 0) == patTable) {
        for (qsizetype at = 8; at + 4 <= end; at += 4)
            if ((byteAt(section, at) | byteAt(section, at + 1)) != 0) // 0: the network's
                m_tables.insert(((byteAt(section, at + 2) & 0x1f) << 8) | byteAt(section, at + 3));
        return;
    }
    if (byteAt(section, 0) != pmtTable)
        return;
    qsizetype at = 12 + (((byteAt(section, 10) & 0x0f) << 8) | byteAt(section, 11));
    for (; at + 5 <= end;
         at += 5 + (((byteAt(section, at + 3) & 0x0f) << 8) | byteAt(section, at + 4)))
        if (byteAt(section, at) == h264StreamType) {
            m_videoPid = ((byteAt(section, at + 1) & 0x1f) << 8) | byteAt(section, at + 2);
            return;
        }
}

void TsPictureSize::takeVideo(QByteArrayView payload, bool unitStart) {
    if (unitStart) {
        // A PES header: its start code, stream id and length, two bytes of flags and the
        // length of the rest.
        if (payload.size() < 9 || !payload.startsWith(QByteArrayView("\0\0\1", 3)))
            return;
        const qsizetype header = 9 + byteAt(payload, 8);
        if (header > payload.size())
            return;
        payload = payload.sliced(header);
        m_inPes = true;
    }
    if (!m_inPes)
        return;
    m_video.append(payload.data(), payload.size());
    static const QByteArray startCode("\0\0\1", 3);
    qsizetype at = 0;
    for (;;) {
        const qsizetype unit = m_video.indexOf(startCode, at);
        if (unit < 0 || unit + 3 >= m_video.size()) {
            at = std::max<qsizetype>(at, m_video.size() - 3); // a start code may be cut
            break;
        }
        const std::uint8_t header = std::uint8_t(m_video[unit + 3]);
        if ((header & 0x1f) != spsNalType || (header & 0x80)) {
            at = unit + 3;
            continue;
        }
        const qsizetype next = m_video.indexOf(startCode, unit + 4);
        const QByteArrayView body =
            QByteArrayView(m_video).sliced(unit + 4, (next < 0 ? m_video.size() : next) - unit - 4);
        const QSize size = h264PictureSize(body);
        if (!size.isEmpty()) {
            m_size = size;
            m_video = {};
            return;
        }
        if (next < 0) { // perhaps cut short: the rest comes with the next packet
            at = unit;
            break;
        }
        at = next;
    }
    m_video.remove(0, at);
    if (m_video.size() > maxKeptVideo)
        m_video.remove(0, m_video.size() - 3);
}

} // namespace player
