// Keeps an MPEG transport stream's times going on where an HLS stream starts a new timeline
// (a discontinuity: another encoder, or the same one started again). libVLC's ts demuxer
// takes a jump of its clock for a broken stream: its decoders throw away what they hold
// with times it can no longer place, and the picture stands still for most of a second
// (0.7 s where the times jumped 100 s back). Moved on, the new timeline's times follow the
// old one's as a single encoder's would.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace player {

class TsTimeline {
public:
    // The bytes that follow are a segment's, a new timeline's first or not. A packet the
    // last one cut short is dropped: the stream's packets stay whole.
    void startSegment(bool newTimeline);
    // The stream's bytes, in pieces of any size: whole packets come back, their clock
    // references and PES times moved onto the timeline so far.
    QByteArray take(QByteArrayView bytes);

private:
    void move(char* packet);
    qint64 moved(qint64 time, std::optional<qint64>& last);

    QByteArray m_partial;              // of a packet cut by the piece's end
    qint64 m_offset = 0;               // added to every time, in 90 kHz ticks, modulo 2^33
    bool m_moving = false;             // the offset is to be chosen at the next time seen
    std::optional<qint64> m_lastClock; // the last clock reference handed on
    std::optional<qint64> m_lastTime;  // the latest PES time handed on
};

} // namespace player
