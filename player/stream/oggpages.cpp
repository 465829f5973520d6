#include "player/stream/oggpages.h"

#include "player/stream/streamtitle.h"

#include <array>
#include <cstdint>
#include <utility>

namespace player {
namespace {

constexpr qsizetype headerSize = 27; // up to and with the segment count
constexpr qsizetype flagsAt = 5;
constexpr qsizetype granuleAt = 6;
constexpr qsizetype serialAt = 14;
constexpr qsizetype checksumAt = 22;
constexpr char continued = 0x01; // the first packet began on the page before
constexpr char firstPage = 0x02; // of its logical stream
constexpr char lastPage = 0x04;
// A radio stream is one logical stream a chain; a film with its sound, subtitles and an
// index a few.
constexpr int maxChainStreams = 8;
// A chain that carries sound has pages after its headers: Vorbis, Opus and FLAC put them
// on two pages at least. The streams of shorter chains in a row count as one chain's.
constexpr int minChainPages = 3;
// Of a comment header, what is read for its title: what follows is cover art.
constexpr qsizetype maxCommentSize = 64 * 1024;
constexpr int commentPacket = 1; // after the identification header

// Ogg's CRC-32: polynomial 0x04c11db7, not reflected, starting at 0.
const std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04c11db7u : value << 1;
        table[i] = value;
    }
    return table;
}();

std::uint32_t checksum(QByteArrayView page) {
    std::uint32_t crc = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const auto byte = (i >= checksumAt && i < checksumAt + 4) ? 0u : quint8(page[i]);
        crc = (crc << 8) ^ crcTable[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

template <typename Value> Value littleEndian(QByteArrayView bytes, qsizetype at) {
    Value value = 0;
    for (int i = int(sizeof(Value)) - 1; i >= 0; --i)
        value = Value(value << 8) | Value(quint8(bytes[at + i]));
    return value;
}

// page with only its last whole packet, or with none when no packet ends on it (or only
// one begun on the page before).
QByteArray lastPacketOnly(QByteArrayView page) {
    const int segments = quint8(page[headerSize - 1]);
    const QByteArrayView lacing = page.sliced(headerSize, segments);
    int end = segments; // the segment after the last packet's end
    while (end > 0 && quint8(lacing[end - 1]) == 255)
        --end; // a packet that goes on to the next page
    int start = end == 0 ? 0 : end - 1;
    while (start > 0 && quint8(lacing[start - 1]) == 255)
        --start;
    const bool begunBefore = start == 0 && (page[flagsAt] & continued);
    if (begunBefore)
        start = end;
    qsizetype bodyAt = headerSize + segments;
    for (int i = 0; i < start; ++i)
        bodyAt += quint8(lacing[i]);
    qsizetype bodySize = 0;
    for (int i = start; i < end; ++i)
        bodySize += quint8(lacing[i]);

    QByteArray trimmed = page.first(headerSize).toByteArray();
    trimmed[flagsAt] = char(page[flagsAt] & ~continued);
    trimmed[headerSize - 1] = char(end - start);
    trimmed.append(lacing.sliced(start, end - start));
    trimmed.append(page.sliced(bodyAt, bodySize));
    setChecksum(trimmed);
    return trimmed;
}

// The size of the page at the front of bytes: 0 while it is incomplete, -1 when the
// front is no page.
qsizetype frontPageSize(QByteArrayView bytes) {
    if (bytes.size() < 4)
        return QByteArrayView("OggS").startsWith(bytes) ? 0 : -1;
    if (!bytes.startsWith("OggS"))
        return -1;
    if (bytes.size() < headerSize)
        return 0;
    const int segments = quint8(bytes[headerSize - 1]);
    if (bytes.size() < headerSize + segments)
        return 0;
    qsizetype size = headerSize + segments;
    for (int i = 0; i < segments; ++i)
        size += quint8(bytes[headerSize + i]);
    if (bytes.size() < size)
        return 0;
    return checksum(bytes.first(size)) == littleEndian<std::uint32_t>(bytes, checksumAt) ? size
                                                                                         : -1;
}

} // namespace

void setChecksum(QByteArray& page) {
    const std::uint32_t crc = checksum(page);
    for (int i = 0; i < 4; ++i)
        page[checksumAt + i] = char(crc >> (8 * i));
}

QByteArray OggPages::take(QByteArrayView bytes) {
    if (m_refused)
        return {};
    m_pending.append(bytes);
    QByteArray pages;
    qsizetype at = 0;
    while (at < m_pending.size()) {
        const qsizetype size = frontPageSize(QByteArrayView(m_pending).sliced(at));
        if (size == 0)
            break;
        if (size < 0) { // resynchronise on the next capture pattern
            const qsizetype next = m_pending.indexOf("OggS", at + 1);
            at = next < 0 ? std::max(at + 1, m_pending.size() - 3) : next;
            continue;
        }
        const QByteArrayView page = QByteArrayView(m_pending).sliced(at, size);
        at += size;
        const bool first = page[flagsAt] & firstPage;
        if (!first || m_running.isEmpty()) // a page after a chain's first ones, or a new chain
            pages.append(std::exchange(m_held, {}));
        follow(page);
        readComment(page);
        if (m_refused) {
            m_held.clear();
            break;
        }
        QByteArray& out = first ? m_held : pages;
        const auto granule = littleEndian<std::int64_t>(page, granuleAt);
        if (m_timed || granule == 0) { // headers have time 0
            out.append(page);
        } else {
            out.append(lastPacketOnly(page));
            m_timed = granule > 0;
        }
    }
    m_pending.remove(0, m_refused ? m_pending.size() : at);
    return pages;
}

bool OggPages::hasRefused() const {
    return m_refused;
}

std::optional<QString> OggPages::takeTitle() {
    return std::exchange(m_title, std::nullopt);
}

OggPages::Codec OggPages::codecOf(QByteArrayView pages) {
    for (qsizetype size; (size = frontPageSize(pages)) > 0 && (pages[flagsAt] & firstPage);
         pages = pages.sliced(size)) {
        const QByteArrayView packet =
            pages.first(size).sliced(headerSize + quint8(pages[headerSize - 1]));
        if (packet.startsWith("\x01vorbis"))
            return Codec::Vorbis;
        if (packet.startsWith("OpusHead"))
            return Codec::Opus;
        if (packet.startsWith("\x7F"
                              "FLAC"))
            return Codec::Flac;
    }
    return Codec::Other;
}

int OggPages::streamsOf(QByteArrayView pages) {
    int streams = 0;
    for (qsizetype size; (size = frontPageSize(pages)) > 0 && (pages[flagsAt] & firstPage);
         pages = pages.sliced(size))
        ++streams;
    return streams;
}

// The comment packet of the chain's first logical stream, gathered over its pages (a
// packet goes on over a page while its lacing values are 255).
void OggPages::readComment(QByteArrayView page) {
    if (littleEndian<std::uint32_t>(page, serialAt) != m_commentSerial || m_packets > commentPacket)
        return;
    const int segments = quint8(page[headerSize - 1]);
    qsizetype at = headerSize + segments;
    for (int i = 0; i < segments && m_packets <= commentPacket; ++i) {
        const int size = quint8(page[headerSize + i]);
        if (m_packets == commentPacket && m_comment.size() < maxCommentSize)
            m_comment.append(page.sliced(at, size));
        at += size;
        if (size < 255 && m_packets++ == commentPacket)
            m_title = commentTitle(m_comment).value_or(QString());
    }
}

// A chain runs from the first page of its first logical stream until each stream it began
// has ended; the next first page begins the next chain.
void OggPages::follow(QByteArrayView page) {
    const auto serial = littleEndian<std::uint32_t>(page, serialAt);
    if (page[flagsAt] & firstPage) {
        if (m_running.isEmpty()) {
            if (m_chainPages >= minChainPages)
                m_chainStreams = 0;
            m_chainPages = 0;
            m_commentSerial = serial;
            m_packets = 0;
            m_comment.clear();
        }
        m_running.append(serial);
        m_refused = ++m_chainStreams > maxChainStreams;
    }
    ++m_chainPages;
    if (page[flagsAt] & lastPage)
        m_running.removeOne(serial);
}

} // namespace player
