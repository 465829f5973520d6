#include "player/stream/oggflac.h"

#include <utility>

namespace player {
namespace {

constexpr qsizetype headerSize = 27; // of a page, up to and with its segment count
constexpr char continued = 0x01;
constexpr qsizetype maxPacketSize = 1024 * 1024; // FLAC's frames are at most some 100 KiB
// The first header packet: 0x7F, "FLAC", the mapping's version and header count, then
// "fLaC" and the stream information block, whose bytes 2 and 3 hold the largest block
// size and bytes 10 to 13 the rate, channels and sample size.
constexpr QByteArrayView mappingMark = "\x7F"
                                       "FLAC";
constexpr qsizetype nativeStart = 9;
constexpr qsizetype largestBlockAt = nativeStart + 4 + 4 + 2;
constexpr qsizetype formatAt = nativeStart + 4 + 4 + 10;
constexpr qsizetype formatSize = 4;

bool isFrame(const QByteArray& packet) {
    return packet.size() >= 2 && quint8(packet[0]) == 0xFF && (quint8(packet[1]) & 0xFE) == 0xF8;
}

// A frame's number, after its first 4 bytes, in UTF-8's coding of up to 36 bits: its
// value and its size; 0 size when it does not read.
std::pair<quint64, int> readNumber(QByteArrayView frame) {
    constexpr qsizetype at = 4;
    if (frame.size() <= at)
        return {0, 0};
    const quint8 first = quint8(frame[at]);
    int extra = 0;
    while (extra < 8 && (first & (0x80 >> extra)))
        ++extra;
    if (extra == 1 || extra == 8 || frame.size() <= at + extra)
        return {0, 0};
    const int size = extra == 0 ? 1 : extra;
    quint64 value = extra == 0 ? first : first & (0x7F >> extra);
    for (int i = 1; i < size; ++i) {
        const quint8 next = quint8(frame[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        value = value << 6 | (next & 0x3F);
    }
    return {value, size};
}

QByteArray writeNumber(quint64 value) {
    if (value < 0x80)
        return QByteArray(1, char(value));
    int size = 2;
    while (size < 7 && value >= (quint64(1) << (5 * size + 1)))
        ++size;
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i > 0; --i, value >>= 6)
        bytes[i] = char(0x80 | (value & 0x3F));
    bytes[0] = char((0xFF00 >> size) | value);
    return bytes;
}

// The samples of a frame, from its head: its block size code, or the bytes after its
// number that code 6 and 7 name.
quint64 frameSamples(QByteArrayView frame, qsizetype extraAt) {
    const int code = quint8(frame[2]) >> 4;
    if (code == 1)
        return 192;
    if (code >= 2 && code <= 5)
        return 576u << (code - 2);
    if (code == 6)
        return quint64(quint8(frame[extraAt])) + 1;
    if (code == 7)
        return (quint64(quint8(frame[extraAt])) << 8 | quint8(frame[extraAt + 1])) + 1;
    if (code >= 8)
        return 256u << (code - 8);
    return 0;
}

// The bytes that follow the number in a frame's head: the block size's and the rate's.
int extraHeadBytes(QByteArrayView frame) {
    const int sizeCode = quint8(frame[2]) >> 4;
    const int rateCode = quint8(frame[2]) & 0xF;
    return (sizeCode == 6   ? 1
            : sizeCode == 7 ? 2
                            : 0) +
           (rateCode == 12                     ? 1
            : rateCode >= 13 && rateCode <= 14 ? 2
                                               : 0);
}

quint8 crc8(QByteArrayView bytes) {
    quint8 crc = 0;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

quint16 crc16(QByteArrayView bytes) {
    quint16 crc = 0;
    for (const char byte : bytes) {
        crc ^= quint16(quint8(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint16((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

} // namespace

QByteArray OggFlac::take(QByteArrayView pages) {
    QByteArray out;
    while (pages.size() >= headerSize && !m_failed) {
        const int segments = quint8(pages[headerSize - 1]);
        qsizetype size = headerSize + segments;
        for (int i = 0; i < segments && size <= pages.size(); ++i)
            size += quint8(pages[headerSize + i]);
        if (size > pages.size())
            break;
        readPage(pages.first(size), out);
        pages = pages.sliced(size);
    }
    return out;
}

void OggFlac::readPage(QByteArrayView page, QByteArray& out) {
    const bool goesOn = page[5] & continued;
    if (goesOn != !(m_packet.isEmpty() && !m_skipping)) { // a page was lost between
        m_skipping = goesOn;
        m_packet.clear();
    }
    const int segments = quint8(page[headerSize - 1]);
    qsizetype at = headerSize + segments;
    for (int i = 0; i < segments && !m_failed; ++i) {
        const int size = quint8(page[headerSize + i]);
        if (!m_skipping)
            m_packet.append(page.sliced(at, size));
        at += size;
        m_failed = m_packet.size() > maxPacketSize;
        if (size == 255)
            continue;
        if (!m_skipping)
            readPacket(m_packet, out);
        m_packet.clear();
        m_skipping = false;
    }
}

void OggFlac::readPacket(const QByteArray& packet, QByteArray& out) {
    if (isFrame(packet)) {
        m_framesBegun = true;
        out.append(renumbered(packet));
    } else if (packet.startsWith(mappingMark) && packet.size() >= formatAt + formatSize) {
        const QByteArray format = packet.sliced(formatAt, formatSize);
        m_chainStart = m_next;
        m_blockSize =
            quint64(quint8(packet[largestBlockAt])) << 8 | quint8(packet[largestBlockAt + 1]);
        if (m_format.isEmpty()) {
            m_format = format;
            out.append(packet.sliced(nativeStart));
        } else {
            m_failed =
                format.first(3) != m_format.first(3) || (format[3] & 0xF0) != (m_format[3] & 0xF0);
        }
    } else if (!m_framesBegun && !m_format.isEmpty()) {
        out.append(packet); // the first chain's other metadata blocks
    }
}

// The frame numbered by its first sample, counted on over the chains. A chain of frames
// of fixed block size numbers them by frames from 0, and its last frame is shorter.
QByteArray OggFlac::renumbered(const QByteArray& frame) {
    const auto [number, size] = readNumber(frame);
    const qsizetype extraAt = 4 + size;
    const qsizetype headEnd = extraAt + (size ? extraHeadBytes(frame) : 0);
    if (size == 0 || frame.size() < headEnd + 1 + 2) {
        m_failed = true;
        return {};
    }
    const bool bySamples = frame[1] & 1;
    const quint64 first = m_chainStart + (bySamples ? number : number * m_blockSize);
    m_next = first + frameSamples(frame, extraAt);
    QByteArray out = frame.first(4);
    out[1] = char(out[1] | 1);
    out.append(writeNumber(first));
    out.append(frame.sliced(extraAt, headEnd - extraAt));
    out.append(char(crc8(out)));
    out.append(frame.sliced(headEnd + 1, frame.size() - headEnd - 1 - 2));
    const quint16 crc = crc16(out);
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

} // namespace player
