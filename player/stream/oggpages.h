// An Ogg stream cut at the ends of its pages, as they arrive, for libVLC's Ogg demuxer
// (see feed.cpp): it can do nothing with part of a page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace player {

class OggPages {
public:
    enum class Codec { Vorbis, Opus, Flac, Other };
    // The sound codec of the first logical stream of one that pages begin (as take() gives
    // them: a chain's first pages first), and how many they begin.
    static Codec codecOf(QByteArrayView pages);
    static int streamsOf(QByteArrayView pages);

    // Adds bytes of the stream; returns the pages they complete, whole and in order. Bytes
    // that are no page (before a capture pattern, or a page whose checksum fails) are
    // dropped, as Ogg's own framing skips them. The first page that carries a time keeps
    // only its last packet, and a chain's first pages are held until a page after them
    // comes (docs/design.md, "Ogg radio streams").
    QByteArray take(QByteArrayView bytes);

    // A chain began more logical streams than a radio stream has (libVLC makes a stream,
    // and a decoder, of each first page, and keeps one that never ended), counting those of
    // the chains of too few pages to carry sound before it (a chain every page): no page is
    // given any more.
    bool hasRefused() const;

    // The title the comment header of the latest chain's first logical stream names
    // (streamtitle.h), once, when that header is whole: empty when it names none.
    std::optional<QString> takeTitle();

private:
    void follow(QByteArrayView page);
    void readComment(QByteArrayView page);

    QByteArray m_pending;     // the start of a page still incomplete
    QByteArray m_held;        // the current chain's first pages, until a page after them
    bool m_timed = false;     // the first page with a time has gone by
    int m_chainStreams = 0;   // the logical streams the current chain began
    int m_chainPages = 0;     // the pages of the current chain
    QList<quint32> m_running; // the serial numbers of those that have not ended
    bool m_refused = false;
    // The chain's first logical stream, and its packets so far: the second is its comments.
    std::optional<quint32> m_commentSerial;
    int m_packets = 0;
    QByteArray m_comment;
    std::optional<QString> m_title;
};

// Writes a whole page's checksum anew, after a change to it.
void setChecksum(QByteArray& page);

} // namespace player
