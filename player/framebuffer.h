// The picture between the engine's video output thread, which decodes into it, and the
// user-interface thread, which paints it. Every member is safe to call from any thread.
#pragma once

#include <QImage>
#include <QSize>

#include <mutex>

namespace player {

class FrameBuffer {
public:
    static constexpr unsigned maxPictureSide = 4096;

    // Video output thread: the picture size in 32-bit RGB. Returns the line pitch in
    // bytes, or 0 for a size it refuses (none, or beyond maxPictureSide, as a broken or
    // hostile stream may announce).
    unsigned configure(unsigned width, unsigned height);
    void* pixels();
    struct Presented {
        bool first = false;   // the first picture since open()
        bool changed = false; // differs from the picture shown before
    };
    // Publishes the decoded picture. libVLC shows the last one again every 80 ms or so
    // while no new one comes (a still picture, a stalled stream): that changes nothing.
    Presented present();

    // Pictures are taken from open() until close(); both drop the current one.
    void open();
    void close();

    // The latest picture; null when there is none. It shares the pixels until the next
    // picture comes, which then goes elsewhere.
    QImage picture() const;

private:
    mutable std::mutex m_mutex;
    // Two pictures take turns: the decoder writes into m_decoded while m_shown is painted,
    // and a new picture swaps them, so no picture is copied once decoded.
    QImage m_decoded; // the video output thread's alone
    QImage m_shown;
    bool m_accepting = false;
    bool m_firstPending = false;
};

} // namespace player
