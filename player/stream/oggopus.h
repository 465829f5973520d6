// Chained Opus, handed on as one logical stream. libVLC 3's Ogg demuxer makes a new
// decoder at each chain and plays silence up to its first packet's time: 0.85 s at each
// song of a station that begins a chain at each (measured on icecast2).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace player {

class OggOpusChains {
public:
    // Whole pages, in order (as OggPages gives them); returns them as pages of the first
    // chain's logical stream: later chains' header pages left out, their sound pages under
    // its serial number, numbered and timed on from it, and no page ending it. A chain of
    // another channel layout ends the stream.
    QByteArray take(QByteArrayView pages);
    bool failed() const { return m_failed; }

private:
    QByteArray follow(QByteArray page);

    std::optional<quint32> m_serial; // the first chain's
    QByteArray m_layout;             // its channel count and mapping
    qint64 m_preSkip = 0;            // of the chain being read
    qint64 m_offset = 0;             // added to its granule positions
    qint64 m_granule = 0;            // the last one handed on
    quint32 m_sequence = 0;          // the next page's number
    bool m_inHeaders = false;        // of a later chain
    bool m_failed = false;
};

} // namespace player
