// Pictures the display server reads in place from this process's memory (X11's shared
// memory extension), put straight into a native window: a video picture then reaches the
// screen without the toolkit's paint and without a copy on this side. A picture of another
// size than its place is scaled by the server (the render extension), as it draws it,
// unless it shrinks to half or less.
#pragma once

#include <QImage>
#include <QRect>
#include <qwindowdefs.h>

#include <memory>

namespace platform {

class SharedPictures {
public:
    // For the display the application shows on; nullptr where pictures cannot be shared
    // with it (another platform, Wayland, a display on another machine). User-interface
    // thread, with the application object made.
    static std::unique_ptr<SharedPictures> open();
    ~SharedPictures();

    // The rest is safe from any thread.
    // A 32-bit RGB image whose pixels the display shares; a null image when none can be had.
    QImage make(QSize size) const;
    // Puts a picture from make() into a rectangle of a native window, scaled to it, and
    // returns once the display has read it, so that its pixels may change again; false
    // where it did not show it (a picture not from make(), a window gone or of another
    // pixel format, a scale the display does not draw well: shrunk to half or less).
    bool show(const QImage& picture, WId window, const QRect& target) const;

    struct Display;

private:
    explicit SharedPictures(std::shared_ptr<Display> display);
    std::shared_ptr<Display> m_display;
};

} // namespace platform
