// A live ASF stream retimed on its way to libVLC, for libVLC's clock to show it at once and
// in step (docs/design.md, "The ASF retimer").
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
    // libVLC's: its demuxer hands on what it has read a step of send time at a time, and it
    // buffers this much of an ASF stream before it plays (ms; the engine asks for 400).
    static constexpr std::int64_t demuxerStep = 100;
    static constexpr std::int64_t buffering = 400;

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

    QByteArray m_head;
    std::int64_t m_preroll = 0; // ms
    std::int64_t m_shift = -1;  // until the first payload with a time
    quint32 m_packetSize = 0;
    QList<Stream> m_streams;
    QList<Stream> m_waitingForKeyFrame; // video streams
    // The first picture (of a stream without video: sound frame) that is whole.
    StreamKind m_firstFrameKind = StreamKind::Video; // Audio when there is no video
    QList<int> m_framesBegun; // the streams of that kind whose first frame went on
    bool m_firstFrameWhole = false;
    // Whether it was whole while libVLC still buffered: send times go a step ahead from it.
    bool m_stepAhead = false;
    std::optional<std::int64_t> m_firstSendTime;
    bool m_broadcast = false;
    // The stream's own clock: what it adds to a send time, and the last packet read.
    std::int64_t m_rebase = 0;
    std::optional<quint32> m_lastSendTime;
    std::int64_t m_lastStreamTime = 0;
    std::int64_t m_lastArrival = 0;
};

} // namespace player
