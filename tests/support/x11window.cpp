/*
 * Asks the X server about a widget's window over Qt's own connection and turns the replies into Qt
 * types. The property readers build on one another: atoms() names what values() reads, and
 * wmState() takes its first entry. The queries wait for the server's reply, while requestClose()
 * only sends a message and returns before the window manager has acted.
 */
#include "tests/support/x11window.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x11 {

namespace {

// The connection belongs to Qt: use it, but never close it. Under another platform plugin there is
// none, and the test ends here.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        qFatal("the test needs the xcb platform");
    return x11->connection();
}

// xcb allocates replies with malloc and leaves them to the caller, hence free() as the deleter. A
// failed request gives a null reply, which callers must check.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

xcb_atom_t atom(const char* name) {
    // The false lets the server create an atom it does not know yet, so asking for an unused name
    // is no error.
    auto r = reply(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), false, std::strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_atom_t a) {
    auto r =
        reply(xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), a), nullptr));
    return r ? QString::fromLatin1(xcb_get_atom_name_name(r.get()),
                                   xcb_get_atom_name_name_length(r.get()))
             : QString();
}

Reply<xcb_get_property_reply_t> property(const QWidget& window, const char* name) {
    // Reads without deleting the property. The length of 1024 is in 32-bit units, so at most 4096
    // bytes come back and a longer property is cut off there.
    return reply(
        xcb_get_property_reply(connection(),
                               xcb_get_property(connection(), false, xcb_window_t(window.winId()),
                                                atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr));
}

xcb_window_t root(const QWidget& window) {
    auto r = reply(xcb_get_geometry_reply(
        connection(), xcb_get_geometry(connection(), xcb_window_t(window.winId())), nullptr));
    return r ? r->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

QList<quint32> values(const QWidget& window, const char* name) {
    QList<quint32> result;
    const auto p = property(window, name);
    // An unset property comes back as a reply with format 0, not as a null one, so this test
    // covers it as well as 8-bit and 16-bit data.
    if (!p || p->format != 32)
        return result;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(p.get()));
    // The length is in bytes: 12 bytes are three values.
    result = QList<quint32>(data, data + xcb_get_property_value_length(p.get()) / 4);
    return result;
}

QStringList atoms(const QWidget& window, const char* name) {
    QStringList names;
    // Each name costs a round trip to the server.
    for (quint32 a : values(window, name))
        names << atomName(a);
    return names;
}

int wmState(const QWidget& window) {
    const QList<quint32> state = values(window, "WM_STATE");
    return state.isEmpty() ? -1 : int(state.first());
}

bool isViewable(const QWidget& window) {
    auto r = reply(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window.winId())),
        nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

void requestClose(const QWidget& window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager or similar tool: the user's own request
    // The message goes to the root window with both substructure masks, which is how it reaches
    // the window manager; the event's window field says which window to close.
    xcb_send_event(connection(), false, root(window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers requests, and no reply is awaited here, so without the flush the message could
    // stay unsent.
    xcb_flush(connection());
}

QImage shownPixels(const QWidget& window) {
    // The fixed format lets tests compare pixels whatever the screen's own depth.
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace x11
