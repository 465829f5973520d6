#include "platform/window/window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void chooseWindowSystem() {
#if defined(Q_OS_LINUX)
    // Qt tries the platforms in turn: Wayland only when no X server can be reached.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#endif
}

namespace {

void moveFrameToCentre(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

// Until a window is first shown, the window manager has not told the size of its frame
// (on X11): as soon as the window is known to be framed (at a move or at a paint, which
// comes first depends on the window manager), its frame is centred again. Without a
// frame the watch stays idle.
class CentreWhenFramed : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto& window = static_cast<QWidget&>(*watched);
        const bool moveOrPaint = event->type() == QEvent::Move || event->type() == QEvent::Paint;
        if (moveOrPaint && window.frameGeometry() != window.geometry()) {
            moveFrameToCentre(window);
            finish(window);
        }
        return false;
    }

private:
    void finish(QWidget& window) {
        window.removeEventFilter(this);
        deleteLater();
    }
};

} // namespace

void centreOnScreen(QWidget& window) {
    moveFrameToCentre(window);
    if (!window.isVisible())
        window.installEventFilter(new CentreWhenFramed(&window));
}

} // namespace platform
