#include "player/stream/tstimeline.h"

#include <utility>

namespace player {
namespace {

constexpr qsizetype packetSize = 188;
constexpr qint64 timeMask = (qint64(1) << 33) - 1;
// Where a new timeline starts after the last time of the old one: a frame at 25 a second.
constexpr qint64 followingStep = 3600;

quint8 at(const char* bytes, int i) {
    return quint8(bytes[i]);
}

// A clock reference's 33-bit base, at bytes (its 9-bit extension stays as it is).
qint64 readClock(const char* bytes) {
    return qint64(at(bytes, 0)) << 25 | qint64(at(bytes, 1)) << 17 | qint64(at(bytes, 2)) << 9 |
           qint64(at(bytes, 3)) << 1 | at(bytes, 4) >> 7;
}

void writeClock(char* bytes, qint64 clock) {
    bytes[0] = char(clock >> 25);
    bytes[1] = char(clock >> 17);
    bytes[2] = char(clock >> 9);
    bytes[3] = char(clock >> 1);
    bytes[4] = char((at(bytes, 4) & 0x7F) | (clock & 1) << 7);
}

// A PES time: 33 bits in five bytes, between marker bits.
qint64 readTime(const char* bytes) {
    return qint64((at(bytes, 0) >> 1) & 7) << 30 | qint64(at(bytes, 1)) << 22 |
           qint64(at(bytes, 2) >> 1) << 15 | qint64(at(bytes, 3)) << 7 | at(bytes, 4) >> 1;
}

void writeTime(char* bytes, qint64 time) {
    bytes[0] = char((at(bytes, 0) & 0xF1) | ((time >> 30) & 7) << 1);
    bytes[1] = char(time >> 22);
    bytes[2] = char((at(bytes, 2) & 1) | ((time >> 15) & 0x7F) << 1);
    bytes[3] = char(time >> 7);
    bytes[4] = char((at(bytes, 4) & 1) | (time & 0x7F) << 1);
}

// The PES streams whose header has no times.
bool hasTimes(quint8 streamId) {
    return streamId != 0xBC && streamId != 0xBE && streamId != 0xBF && streamId != 0xF0 &&
           streamId != 0xF1 && streamId != 0xF2 && streamId != 0xF8 && streamId != 0xFF;
}

} // namespace

void TsTimeline::startSegment(bool newTimeline) {
    m_partial.clear();
    m_moving = m_moving || newTimeline;
}

QByteArray TsTimeline::take(QByteArrayView bytes) {
    QByteArray packets = std::exchange(m_partial, {});
    packets.append(bytes);
    const qsizetype whole = packets.size() - packets.size() % packetSize;
    m_partial = packets.sliced(whole);
    packets.truncate(whole);
    for (qsizetype at = 0; at < whole; at += packetSize)
        if (packets[at] == 0x47)
            move(packets.data() + at);
    return packets;
}

void TsTimeline::move(char* packet) {
    const quint8 control = at(packet, 3) >> 4 & 3;
    qsizetype payload = 4;
    if (control & 2) {
        const int length = at(packet, 4);
        if (length >= 7 && (at(packet, 5) & 0x10))
            writeClock(packet + 6, moved(readClock(packet + 6), m_lastClock));
        payload = 5 + length;
    }
    const char* pes = packet + payload;
    const bool starts = at(packet, 1) & 0x40;
    if (!(control & 1) || !starts || payload + 19 > packetSize || at(pes, 0) != 0 ||
        at(pes, 1) != 0 || at(pes, 2) != 1 || !hasTimes(at(pes, 3)))
        return;
    const int flags = at(pes, 7) >> 6; // 2: a presentation time, 3: a decoding time too
    if (flags & 2)
        writeTime(packet + payload + 9, moved(readTime(pes + 9), m_lastTime));
    if (flags == 3)
        writeTime(packet + payload + 14, moved(readTime(pes + 14), m_lastTime));
}

// The first time of a new timeline follows the last of its kind; the rest move with it.
qint64 TsTimeline::moved(qint64 time, std::optional<qint64>& last) {
    if (m_moving) {
        m_moving = false;
        if (last)
            m_offset = (*last + followingStep - time) & timeMask;
    }
    const qint64 result = (time + m_offset) & timeMask;
    if (!last || result > *last) // a stream's B pictures come before their times
        last = result;
    return result;
}

} // namespace player
