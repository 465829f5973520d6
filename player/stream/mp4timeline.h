// Keeps a fragmented MP4 stream's times going on where an HLS stream starts a new timeline
// (a discontinuity, often with an init section of its own). libVLC's mp4 demuxer, handed
// fragments whose decode times go back, threw away what it held of the old timeline: 2.7 s
// of pictures where the times went 4 s back (docs/design.md, "HLS timelines"). Moved on,
// the new timeline's fragments follow the old one's as a single encoder's would.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace player {

class Mp4Timeline {
public:
    // The bytes that follow start an init section or a segment, the first of a new
    // timeline or not. A box the last part cut short is dropped, as far as it was held.
    void startPart(bool newTimeline);
    // The stream's bytes, in pieces of any size: an index (moov) and a fragment's header
    // (moof) come back whole, the fragment's decode times moved onto the timeline so far,
    // and the rest as it came.
    QByteArray take(QByteArrayView bytes);

private:
    struct Track {
        quint32 id = 0;
        quint32 timescale = 0;
        quint32 defaultDuration = 0; // of a sample, where a fragment names none
        quint64 offset = 0;          // added to its decode times, modulo 2^64
    };

    qsizetype wanted() const;
    void release(QByteArray& out);
    void readIndex(QByteArrayView moov);
    void moveFragment(char* moof, qsizetype size);
    void chooseOffsets(double seconds);
    Track* track(quint32 id);

    QByteArray m_held;     // a box's head, or an index or fragment header, until whole
    qint64 m_passing = 0;  // bytes of the box being handed on as they come
    bool m_lost = false;   // the boxes can no longer be told apart: all goes as it comes
    bool m_moving = false; // the offsets are to be chosen at the next fragment
    QList<Track> m_tracks;
    double m_end = -1; // seconds: the latest end of a fragment handed on, if any
};

} // namespace player
