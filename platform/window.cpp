/*
 * Picks Qt's platform plugin and centres windows on their screen.
 */
#include "window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

// Must run before the application object is made, which reads the variable; a value already set
// wins.
void chooseWindowSystem() {
#if defined(Q_OS_LINUX)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace platform
