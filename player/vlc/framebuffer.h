// The picture between the engine's video output thread, which decodes into it, and the
// user-interface thread, which paints it. Every member is safe to call from any thread.
#pragma once

#include "player/engine.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <mutex>

namespace player {

class FrameBuffer {
public:
    static constexpr unsigned maxPictureSide = 4096;

    // The size, in square pixels, of a picture stored at this size with pixels aspectNum /
    // aspectDen as wide as they are high: its width times that aspect. An aspect not
    // stated (0) or one that makes the width no size or more than maxPictureSide (a broken
    // or hostile stream) leaves the stored size.
    static QSize displaySize(QSize stored, unsigned aspectNum, unsigned aspectDen);

    // Where the pictures are made and shown from the next configure() on; nullptr: plain
    // pictures that nothing here shows.
    void setScreen(std::shared_ptr<PictureScreen> screen);

    // Video output thread: the picture size in 32-bit RGB. Returns the line pitch in
    // bytes, or 0 for a size it refuses (none, or beyond maxPictureSide, as a broken or
    // hostile stream may announce).
    unsigned configure(unsigned width, unsigned height);
    void* pixels();
    struct Presented {
        bool first = false;    // the first picture since open()
        bool changed = false;  // differs from the picture shown before
        bool reshaped = false; // changed, and of another size than the one before (or none)
        bool shown = false;    // changed, and the screen showed it
    };
    // Publishes the decoded picture, and shows a new one on the screen. libVLC shows the
    // last one again every 80 ms or so while no new one comes (a still picture, a stalled
    // stream): that changes nothing.
    Presented present();

    // Pictures are taken from open() until close(); both drop the current one. Once
    // close() returns, the screen shows nothing more until the next open().
    void open();
    void close();

    // The new pictures presented since the buffer was made (a picture shown again does
    // not count).
    std::int64_t shownCount() const;

    // The latest picture; null when there is none. It shares the pixels until the next
    // picture comes, which then goes elsewhere.
    QImage picture() const;

private:
    // One to decode into: the screen's where it makes one. With the lock held.
    QImage newPicture(QSize size) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<PictureScreen> m_screen;
    // Two pictures take turns: the decoder writes into m_decoded while m_shown is painted,
    // and a new picture swaps them, so no picture is copied once decoded.
    QImage m_decoded; // the video output thread's alone
    QImage m_shown;
    std::int64_t m_shownCount = 0;
    bool m_accepting = false;
    bool m_firstPending = false;
};

} // namespace player
