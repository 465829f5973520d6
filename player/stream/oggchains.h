// Chained Opus or Vorbis, handed on as one logical stream. libVLC 3's Ogg demuxer makes a
// new decoder at each chain (it never reuses the old one): for Opus it plays silence up to
// the first packet's time, 0.85 s at each song of a station that begins a chain at each
// (measured on icecast2); for Vorbis the sound the old decoder still held is lost, 0.53 s.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace player {

class OggChains {
public:
    // Whole pages, in order (as OggPages gives them); returns them as pages of the first
    // chain's logical stream: later chains' header pages left out, their sound pages under
    // its serial number, numbered and timed on from it, and no page ending it. A chain that
    // another decoder would have to play (Opus of another channel layout, Vorbis of another
    // identification or setup header) ends the stream, as does a setup header of over a
    // MiB, or a chain of another codec.
    QByteArray take(QByteArrayView pages);
    bool failed() const { return m_failed; }

private:
    QByteArray follow(QByteArray page);
    bool startChain(QByteArrayView page);
    bool readHead(QByteArrayView page);
    void readHeaders(QByteArrayView page);

    bool m_vorbis = false;           // or Opus
    std::optional<quint32> m_serial; // the first chain's
    QByteArray m_decoder;            // what its decoder was made for
    QByteArray m_chainDecoder;       // the same of the chain being read, as far as read
    int m_headerPacket = 0;          // of the chain's headers after its first page
    qint64 m_preSkip = 0;            // of the chain being read
    qint64 m_offset = 0;             // added to its granule positions
    qint64 m_granule = 0;            // the last one handed on
    quint32 m_sequence = 0;          // the next page's number
    bool m_inHeaders = false;        // of a chain
    bool m_joining = false;          // the chain being read is a later one
    bool m_failed = false;
};

} // namespace player
