// A live ASF stream retimed on its way to libVLC. Its header announces a preroll (2 s or
// more), and libVLC's ASF demuxer holds every picture back until that much of the stream
// has arrived: in real time, on a live stream. The preroll leaves the header, and every
// payload's presentation time moves back by the lead it has over its packet's send time,
// which the demuxer's clock follows: servers differ there (some stamp a full preroll
// ahead, others not at all), so the lead is read off the stream, never taken from the
// header. Audio and video move by the same amount, so they stay in step.
//
// libVLC's demuxer starts its clock at the send time of the first packet it reads, and
// hands on a tenth of a second of presentation time at a time, once it has read a packet
// sent past that tenth: on a stream paced in real time, the first picture would wait up
// to a tenth for packets sent after it. From the packet that makes the first picture
// whole (the demuxer knows a frame whole once the next frame of its stream begins), send
// times move on by that tenth, so that the demuxer hands the picture on at once. Its
// clock then runs that far ahead of the stream's pace, within libVLC's own buffering
// (300 ms); presentation times stay, so audio and video stay in step.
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

namespace player {

class AsfRetimer {
public:
    // The Data Object's fixed start, which follows the header object in a stream.
    static constexpr qsizetype dataObjectHeadSize = 50;
    // Larger headers are not taken; libVLC's own access reads them.
    static constexpr qsizetype maxHeaderSize = 512 * 1024;
    static constexpr quint32 maxPacketSize = 64 * 1024;
    // How far send times move on from the packet that makes the first picture whole (ms).
    static constexpr quint32 sendAhead = 100;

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
    // this can retime: malformed, or packets of no fixed size or beyond the limit.
    bool start(QByteArrayView head);

    // The head with no preroll; after a successful start.
    QByteArray head() const;
    quint32 packetSize() const;
    QList<Stream> streams() const;
    bool broadcast() const; // live, as the header says

    // The next data packet, padded to the packet size with zeros as the MMS-over-HTTP
    // framing leaves it, retimed, sent ahead from the first whole picture on (of a stream
    // without video: the first whole sound frame), with the video before the first key
    // frame hidden; empty
    // when it is longer than the packet size. A packet it cannot read goes on as it came.
    QByteArray packet(QByteArrayView payload);

    // How far presentation times are moved back (ms): never more than the header's
    // preroll, never more than the smallest lead seen so far.
    std::int64_t shift() const;

private:
    QByteArray m_head;
    std::int64_t m_preroll = 0; // ms
    std::int64_t m_shift = -1;  // until the first payload with a time
    quint32 m_packetSize = 0;
    QList<Stream> m_streams;
    QList<Stream> m_waitingForKeyFrame; // video streams
    bool m_broadcast = false;
    StreamKind m_firstFrameKind = StreamKind::Video; // Audio when there is no video
    QList<int> m_framesBegun; // the streams of that kind whose first frame went on
    bool m_sendingAhead = false;
};

} // namespace player
