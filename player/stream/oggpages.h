// An Ogg stream cut at the ends of its pages, as they arrive, for libVLC's Ogg demuxer
// (see feed.cpp): it can do nothing with part of a page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace player {

class OggPages {
public:
    // Adds bytes of the stream; returns the pages they complete, whole and in order. Bytes
    // that are no page (before a capture pattern, or a page whose checksum fails) are
    // dropped, as Ogg's own framing skips them.
    //
    // The first page that carries a time keeps only its last packet. libVLC takes that
    // page's time, its end, for its clock's start, and the sound before it, up to a second
    // of it, for late: it throws it away and flushes its sound output, a gap after the
    // first sound. Pages before it but after the headers (no time of their own) go empty.
    QByteArray take(QByteArrayView bytes);

private:
    QByteArray m_pending; // the start of a page still incomplete
    bool m_timed = false; // the first page with a time has gone by
};

} // namespace player
