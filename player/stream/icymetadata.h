// The metadata a radio server puts between its sound when asked to (Icy-MetaData: 1):
// after every icy-metaint bytes of sound, a length byte, then that many times 16 bytes of
// text such as "StreamTitle='Artist - Song';StreamUrl='';", padded with zeros.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace player {

class IcyMetadata {
public:
    // The interval an icy-metaint field names, when it is one a server uses: none for a
    // value out of reason (such a stream is not played).
    static std::optional<qsizetype> interval(QByteArrayView field);

    explicit IcyMetadata(qsizetype interval);

    // Adds bytes of the answer's body; returns the sound among them. Once a block is not
    // text, nothing more is taken.
    QByteArray take(QByteArrayView bytes);
    bool failed() const { return m_failed; }
    // The title of the latest block that named one, once.
    std::optional<QString> takeTitle();

private:
    void readBlock();

    const qsizetype m_interval;
    qsizetype m_soundLeft;     // before the next length byte
    qsizetype m_blockLeft = 0; // of the block being read
    bool m_inBlock = false;
    QByteArray m_block;
    std::optional<QString> m_title;
    bool m_failed = false;
};

// The StreamTitle of a block (quotes inside it kept), or none when it names none or its
// value has no end quote.
std::optional<QString> icyStreamTitle(QByteArrayView block);

} // namespace player
