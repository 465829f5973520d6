#include "player/stream/oggchains.h"

#include "player/stream/oggpages.h"

namespace player {
namespace {

constexpr qsizetype headerSize = 27;
constexpr qsizetype flagsAt = 5;
constexpr qsizetype granuleAt = 6;
constexpr qsizetype serialAt = 14;
constexpr qsizetype sequenceAt = 18;
constexpr char firstPage = 0x02;
constexpr char lastPage = 0x04;
// OpusHead: "OpusHead", version, channels, pre-skip (16 bits), rate (32), gain (16),
// mapping family, then the mapping's table.
constexpr qsizetype channelsAt = 9;
constexpr qsizetype preSkipAt = 10;
constexpr qsizetype familyAt = 18;
// Vorbis's identification header, then on the next pages its comments and its setup (the
// codebooks its decoder is made with).
constexpr qsizetype vorbisIdentificationSize = 30;
constexpr int vorbisSetupPacket = 1; // after the comments
constexpr qsizetype maxSetupSize = 1024 * 1024;

template <typename Value> Value read(QByteArrayView bytes, qsizetype at) {
    Value value = 0;
    for (int i = int(sizeof(Value)) - 1; i >= 0; --i)
        value = Value(value << 8) | Value(quint8(bytes[at + i]));
    return value;
}

template <typename Value> void write(QByteArray& bytes, qsizetype at, Value value) {
    for (int i = 0; i < int(sizeof(Value)); ++i)
        bytes[at + i] = char(quint64(value) >> (8 * i));
}

qsizetype pageSize(QByteArrayView pages) {
    if (pages.size() < headerSize)
        return 0;
    const int segments = quint8(pages[headerSize - 1]);
    qsizetype size = headerSize + segments;
    for (int i = 0; i < segments && headerSize + i < pages.size(); ++i)
        size += quint8(pages[headerSize + i]);
    return size <= pages.size() ? size : 0;
}

} // namespace

QByteArray OggChains::take(QByteArrayView pages) {
    QByteArray out;
    for (qsizetype size; !m_failed && (size = pageSize(pages)) > 0; pages = pages.sliced(size))
        out.append(follow(pages.first(size).toByteArray()));
    return out;
}

// A chain's first page holds its codec's head alone; the rest of its headers follow on
// pages of time 0. A later chain's are left out, once they show that the first chain's
// decoder plays it.
QByteArray OggChains::follow(QByteArray page) {
    const auto granule = read<qint64>(page, granuleAt);
    if (page[flagsAt] & firstPage) {
        if (!startChain(page))
            return {};
    } else if (m_inHeaders && granule == 0) {
        readHeaders(page);
        if (m_joining || m_failed)
            return {};
    } else if (m_inHeaders) {
        m_inHeaders = false;
        if (!m_joining)
            m_decoder = m_chainDecoder;
        m_failed = m_chainDecoder != m_decoder;
        if (m_failed)
            return {};
    }
    if (!m_serial)
        return {};
    if (granule >= 0)
        m_granule = granule + m_offset;
    write<qint64>(page, granuleAt, granule >= 0 ? m_granule : granule);
    write<quint32>(page, serialAt, *m_serial);
    write<quint32>(page, sequenceAt, m_sequence++);
    page[flagsAt] = char(page[flagsAt] & ~lastPage);
    setChecksum(page);
    return page;
}

// Whether the chain's first page goes on: the first chain's alone.
bool OggChains::startChain(QByteArrayView page) {
    if (!readHead(page)) {
        m_failed = true;
        return false;
    }
    m_inHeaders = true;
    m_joining = m_serial.has_value();
    m_offset = m_granule - m_preSkip;
    if (!m_joining)
        m_serial = read<quint32>(page, serialAt);
    return !m_joining;
}

// What the chain's decoder is made for, from its head: Opus's channel layout, Vorbis's
// identification header. False for a head of neither.
bool OggChains::readHead(QByteArrayView page) {
    const QByteArrayView head = page.sliced(headerSize + quint8(page[headerSize - 1]));
    m_vorbis = head.startsWith("\x01vorbis");
    m_headerPacket = 0;
    m_preSkip = 0;
    if (m_vorbis && head.size() >= vorbisIdentificationSize) {
        m_chainDecoder = head.first(vorbisIdentificationSize).toByteArray();
        return true;
    }
    if (!head.startsWith("OpusHead") || head.size() <= familyAt)
        return false;
    m_chainDecoder = head[channelsAt] + head.sliced(familyAt).toByteArray();
    m_preSkip = read<quint16>(head, preSkipAt);
    return true;
}

// Vorbis's setup header, gathered over the header pages (a packet goes on over a page
// while its lacing values are 255).
void OggChains::readHeaders(QByteArrayView page) {
    if (!m_vorbis)
        return;
    const int segments = quint8(page[headerSize - 1]);
    qsizetype at = headerSize + segments;
    for (int i = 0; i < segments; ++i) {
        const int size = quint8(page[headerSize + i]);
        if (m_headerPacket == vorbisSetupPacket)
            m_chainDecoder.append(page.sliced(at, size));
        at += size;
        if (size < 255)
            ++m_headerPacket;
    }
    m_failed = m_chainDecoder.size() > vorbisIdentificationSize + maxSetupSize;
}

} // namespace player
