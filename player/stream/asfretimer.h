// A live ASF stream retimed on its way to libVLC. Its header announces a preroll (2 s or
// more), and libVLC's ASF demuxer holds every picture back until that much of the stream
// has arrived: in real time, on a live stream. The preroll leaves the header, and every
// payload's presentation time moves back by the lead it has over its packet's send time,
// which the demuxer's clock follows: servers differ there (some stamp a full preroll
// ahead, others not at all), so the lead is read off the stream, never taken from the
// header. Audio and video move by the same amount, so they stay in step.
//
// libVLC's demuxer runs its clock on send times: it starts it at the first packet it
// reads, and hands on presentation time a step (100 ms) at a time, once it has read a
// packet sent past that step. libVLC buffers 300 ms of that clock, then plays the clock's
// start and holds the clock 300 ms ahead of what plays: a clock that runs ahead of that
// drags every picture earlier, and those already on their way come too late. So send
// times are rewritten to run the clock where libVLC wants it. While it buffers, the clock
// goes as far as the stream has come (a first burst fills the buffering at once), and a
// step further from the packet that makes the first picture whole (the demuxer knows a
// frame whole once the next one of its stream begins): it hands that picture on at once,
// not after the next step of a stream paced in real time. Once the buffering is full the
// clock keeps the pace of the packets' arrival, 300 ms ahead of what plays and never
// ahead of the stream's own send times. Presentation times stay: audio and video stay in
// step.
//
// A server's clock may jump: past 2^32 ms, where its 32-bit times wrap, or ahead or back
// when it is set or restarted. libVLC takes every time as it is, and a picture timed hours
// away from its clock never shows. So where send times jump (back by more than a second,
// or on by more than 5 s beyond the time that passed between two packets), the stream's
// times carry on from those handed on so far, by the time that passed; each payload keeps
// its lead over its packet's send time (presentation times, running ahead, wrap first),
// and so the shift stays. A stream that starts in the upper half of the 32-bit range
// moves down by half of it, so that what libVLC gets never wraps.
//
// A live server starts a new viewer between key frames, and what a decoder makes of the
// frames before the first key frame is not a picture: their payloads are hidden from the
// demuxer, so that the first picture shown is a whole one. Where the frame's own header
// tells a key frame, it decides (servers differ in how they flag payloads).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>

namespace player {

class AsfRetimer {
public:
    // The Data Object's fixed start, which follows the header object in a stream.
    static constexpr qsizetype dataObjectHeadSize = 50;
    // Larger headers are not taken.
    static constexpr qsizetype maxHeaderSize = 512 * 1024;
    static constexpr quint32 maxPacketSize = 64 * 1024;
    // libVLC's: the demuxer's step, the buffering of a stream read through callbacks, and
    // how long after the buffering it starts to play (ms).
    static constexpr std::int64_t demuxerStep = 100;
    static constexpr std::int64_t buffering = 300;
    static constexpr std::int64_t wakeUp = 10;

    enum class StreamKind { Audio, Video, Other };
    struct Stream {
        int number = 0;
        StreamKind kind = StreamKind::Other;
        QByteArray compression; // a video stream's FourCC, when its header names one
    };

    // The size of the header object with the data object's start, from the stream's
    // first 24 bytes; 0 when they do not start an ASF header or it is too large.
    static qsizetype headSize(QByteArrayView start);

    // Takes the header object and the data object's start. False when it is not a header
    // this can retime: malformed, more streams than ASF numbers (libVLC makes a stream of
    // each), or packets of no fixed size or beyond the limit.
    bool start(QByteArrayView head);

    // The head with no preroll; after a successful start.
    QByteArray head() const;
    quint32 packetSize() const;
    QList<Stream> streams() const;
    bool broadcast() const; // live, as the header says

    // The next data packet, padded to the packet size with zeros as the MMS-over-HTTP
    // framing leaves it, retimed, with the video before the first key frame hidden; empty
    // when it is longer than the packet size. A packet it cannot read goes on as it came.
    // arrival: when it came (ms, on any steady clock).
    QByteArray packet(QByteArrayView payload, std::int64_t arrival);

    // How far presentation times are moved back (ms): never more than the header's
    // preroll, never more than the smallest lead seen so far.
    std::int64_t shift() const;

private:
    // The send time, on the stream's own clock, of a packet sent at sendTime that came at
    // arrival: the clock carries on where the send times jump.
    std::int64_t streamTime(quint32 sendTime, std::int64_t arrival);
    // The send time the demuxer's clock is to show after a packet sent at sendTime has
    // come now (as a send time).
    std::int64_t clockAt(std::int64_t sendTime, std::int64_t now);

    QByteArray m_head;
    std::int64_t m_preroll = 0; // ms
    std::int64_t m_shift = -1;  // until the first payload with a time
    quint32 m_packetSize = 0;
    QList<Stream> m_streams;
    QList<Stream> m_waitingForKeyFrame; // video streams
    bool m_broadcast = false;
    // The first picture (of a stream without video: sound frame) that is whole.
    StreamKind m_firstFrameKind = StreamKind::Video; // Audio when there is no video
    QList<int> m_framesBegun; // the streams of that kind whose first frame went on
    bool m_firstFrameWhole = false;
    // The stream's own clock: what it adds to a send time, and the last packet read.
    std::int64_t m_rebase = 0;
    std::optional<quint32> m_lastSendTime;
    std::int64_t m_lastStreamTime = 0;
    std::int64_t m_lastArrival = 0;
    // The demuxer's clock, from the first packet it reads on.
    std::optional<std::int64_t> m_origin;     // that packet's send time
    std::int64_t m_arrivalToSendTime = 0;     // added to an arrival: the send time it was due
    std::optional<std::int64_t> m_bufferedAt; // the arrival, as a send time, that filled it
};

} // namespace player
