#include "platform/toolwindow.h"

#include <QGuiApplication>
#include <QShowEvent>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace platform {

namespace {

// Windows gives a tool window no taskbar button by itself. X11 taskbars decide on their
// own unless the window's state says so, and the window manager drops that state each
// time the window is hidden: so it goes onto the still unmapped window before every
// showing (Qt merges its own states into it when it maps the window).
void keepOffTaskbar([[maybe_unused]] QWidget& window) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](const char* name) {
        const auto cookie = xcb_intern_atom(connection, false, std::strlen(name), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
#endif
}

} // namespace

ToolWindow::ToolWindow(const QString& caption, QSize clientSize)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setFixedSize(clientSize);
}

void ToolWindow::showEvent(QShowEvent* event) {
    // The platform's own show events (a restore, for example) find the window mapped.
    if (!event->spontaneous())
        keepOffTaskbar(*this);
    QWidget::showEvent(event);
}

} // namespace platform
