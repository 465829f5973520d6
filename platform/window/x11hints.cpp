/*
 * Writes window manager hints straight into X11 window properties through Qt's own xcb connection.
 * Two hints edit a property that is already on the window, by reading it, changing a few words and
 * writing it back; the taskbar state is replaced outright. The menu box hint is tied to show
 * events by an event filter, while the other two act once per call. Without xcb support or an X11
 * connection nothing is written.
 */
#include "platform/window/x11hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#endif

namespace platform::x11hints {

namespace {

#if QT_CONFIG(xcb)
xcb_connection_t* connection() {
    // The native interface is null when Qt runs on another platform, such as Wayland, so callers
    // must test the result.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The false argument makes the server create the atom if no client has named it yet.
    const auto cookie = xcb_intern_atom(connection, false, std::strlen(name), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Rewrites the 32-bit property in place: `change` gets its values, padded with zeros to
// `size`. A property that is not there stays away.
template <std::size_t size, class F>
void changeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                    F change) {
    const auto cookie =
        xcb_get_property(connection, false, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, size);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply && reply->format == 32 && reply->type != XCB_ATOM_NONE) {
        std::array<quint32, size> values{};
        // The length comes in bytes: 12 bytes give 3 values and leave the rest zero, and values
        // beyond `size` are dropped.
        const int length = std::min<int>(xcb_get_property_value_length(reply) / 4, int(size));
        std::memcpy(values.data(), xcb_get_property_value(reply), std::size_t(length) * 4);
        change(values);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, reply->type, 32,
                            size, values.data());
    }
    // xcb replies are allocated with malloc and belong to the caller; free accepts the null of a
    // failed request.
    std::free(reply);
}
#endif

// Before each showing: the window's own show event comes before Qt maps it.
class BeforeEachShowing : public QObject {
public:
    BeforeEachShowing(QWidget& window, void (*hint)(QWidget&))
        : QObject(&window)
        , m_hint(hint) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous show events come from the window system, as after a restore, and are passed
        // over.
        if (event->type() == QEvent::Show && !event->spontaneous())
            m_hint(static_cast<QWidget&>(*watched));
        // False lets the window handle the event as usual.
        return false;
    }

private:
    void (*m_hint)(QWidget&);
};

void dropMenuBoxNow([[maybe_unused]] QWidget& window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* x11 = connection();
    if (!x11)
        return;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    constexpr quint32 menuDecoration = 0x10;
    changeProperty<5>(x11, xcb_window_t(window.winId()), atom(x11, "_MOTIF_WM_HINTS"),
                      [](std::array<quint32, 5>& hints) { hints[2] &= ~menuDecoration; });
#endif
}

} // namespace

void keepOffTaskbar([[maybe_unused]] QWidget& window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* x11 = connection();
    if (!x11)
        return;
    const xcb_atom_t skipTaskbar = atom(x11, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        atom(x11, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
#endif
}

void leadOwnGroup([[maybe_unused]] QWidget& window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* x11 = connection();
    if (!x11)
        return;
    // WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x and y, icon
    // mask, window group.
    constexpr quint32 windowGroupHint = 1 << 6;
    const auto self = quint32(window.winId());
    changeProperty<9>(x11, self, XCB_ATOM_WM_HINTS, [self](std::array<quint32, 9>& hints) {
        // Without its flag bit the group field would be ignored; flags 0x3 become 0x43.
        hints[0] |= windowGroupHint;
        hints[8] = self;
    });
#endif
}

void dropMenuBox(QWidget& window) {
    new BeforeEachShowing(window, dropMenuBoxNow);
}

} // namespace platform::x11hints
