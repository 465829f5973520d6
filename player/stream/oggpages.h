// An Ogg stream cut at the ends of its pages, as they arrive, for libVLC's Ogg demuxer
// (see feed.cpp): it can do nothing with part of a page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace player {

class OggPages {
public:
    // Adds bytes of the stream; returns the pages they complete, whole and in order. Bytes
    // that are no page (before a capture pattern, or a page whose checksum fails) are
    // dropped, as Ogg's own framing skips them. The first page that carries a time keeps
    // only its last packet, and a chain's first pages are held until a page after them
    // comes (docs/design.md, "Ogg radio streams").
    QByteArray take(QByteArrayView bytes);

    // A chain began more logical streams than a radio stream has (libVLC makes a stream,
    // and a decoder, of each first page, and keeps one that never ended): no page is given
    // any more.
    bool hasRefused() const;

private:
    void follow(QByteArrayView page);

    QByteArray m_pending;     // the start of a page still incomplete
    QByteArray m_held;        // the current chain's first pages, until a page after them
    bool m_timed = false;     // the first page with a time has gone by
    int m_chainStreams = 0;   // the logical streams the current chain began
    QList<quint32> m_running; // the serial numbers of those that have not ended
    bool m_refused = false;
};

} // namespace player
