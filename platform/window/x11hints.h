// What a top-level window tells the X11 window manager beyond Qt's own hints. Each goes onto
// the window before it is mapped: window managers read them when they take the window on. On
// other platforms they do nothing.
#pragma once

class QWidget;

namespace platform::x11hints {

// No taskbar button. The window manager drops this state each time the window is hidden:
// it is put again before every showing (Qt merges its own states into it when it maps the
// window).
void keepOffTaskbar(QWidget& window);

// The window leads a window group of its own. Qt puts every window into the program's one
// group, and xfwm4 takes a utility window without a parent for a transient of that whole
// group: it would minimise and restore it with the main window.
void leadOwnGroup(QWidget& window);

// A title bar without the window menu's box, now and at every later showing. Qt gives that
// box to every window with a close box, and xfwm4 draws the window's icon in it: its own
// generic icon for a window that has none.
void dropMenuBox(QWidget& window);

} // namespace platform::x11hints
