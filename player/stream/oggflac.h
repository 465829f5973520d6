// FLAC from an Ogg stream, handed on as native FLAC, which libVLC's FLAC demuxer times by
// the frames' own sample numbers. Its Ogg demuxer times a FLAC page's frames so that the
// first second of sound comes late and is thrown away, and the clock then stops for some
// 3 s (measured on a stream of pages of a second each).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace player {

class OggFlac {
public:
    // Whole pages, in order (as OggPages gives them); returns the native stream they
    // continue: the first chain's "fLaC" head and metadata blocks, then every frame of
    // every chain, numbered by its first sample on from the chain before (a decoder takes
    // a number that goes back for a jump in time). Later chains' headers are left out; one whose
    // sound differs from the first's (rate, channels, sample size) ends the stream, as does a
    // packet of over a MiB or a frame whose head does not read.
    QByteArray take(QByteArrayView pages);
    bool failed() const { return m_failed; }

private:
    void readPage(QByteArrayView page, QByteArray& out);
    void readPacket(const QByteArray& packet, QByteArray& out);
    QByteArray renumbered(const QByteArray& frame);

    QByteArray m_packet;     // one that goes on over the next page
    bool m_skipping = false; // the rest of a packet whose start was not seen
    QByteArray m_format;     // the first chain's rate, channels and sample size
    bool m_framesBegun = false;
    quint64 m_chainStart = 0; // the sample the current chain began at
    quint64 m_blockSize = 0;  // of its frames, when it numbers them by frames
    quint64 m_next = 0;       // the sample after the last frame's
    bool m_failed = false;
};

} // namespace player
