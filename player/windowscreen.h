// A native window as the engine's screen (the component's own, or the full-screen one):
// pictures go in straight from memory the display shares, where the widget would paint
// them, scaled by the display where they must be; one that shrinks to half or less is
// halved here first, as often as it takes (docs/design.md, "Full screen and scaling").
#pragma once

#include "player/engine.h"

#include "player/picture.h"

#include "platform/display/sharedpictures.h"

#include <QRect>

#include <deque>
#include <memory>
#include <mutex>

namespace player {

class WindowScreen : public PictureScreen {
public:
    // nullptr where the display cannot share pictures. User-interface thread.
    static std::shared_ptr<WindowScreen> open();
    explicit WindowScreen(std::unique_ptr<platform::SharedPictures> pictures);

    // User-interface thread: the window, the area of it (in its pixels) that pictures go
    // to and how they fit it; no window or an empty area: none go. Once this returns, no
    // picture goes to the window it replaces.
    void place(WId window, const QRect& area, Fit fit);

    QImage make(QSize size) override;
    // False where the display cannot show it so: the widget paints that one.
    bool show(const QImage& picture) override;

private:
    // The picture, halved until the display scales it well into a place of this size (or as
    // often as the display shares memory for a half).
    const QImage& reduced(const QImage& picture, QSize place);

    const std::unique_ptr<platform::SharedPictures> m_pictures;
    std::mutex m_mutex;
    WId m_window = 0;
    QRect m_area;
    Fit m_fit = Fit::shrinkOnly;
    // The last picture's, each half the one before; a deque, as a new one moves none.
    std::deque<QImage> m_halves;
};

} // namespace player
