// What the X server and the window manager hold about a window, read straight from the
// server, and the close request a window manager's close box makes.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace x11 {

// The names in an ATOM[] property of the window (empty when it is not set).
QStringList atoms(const QWidget& window, const char* property);
// The values of a 32-bit property of the window (empty when it is not set).
QList<quint32> values(const QWidget& window, const char* property);
// WM_STATE as the window manager set it: 0 withdrawn, 1 normal, 3 iconic; -1 if unset.
int wmState(const QWidget& window);
// Whether the window is mapped and every ancestor too.
bool isViewable(const QWidget& window);
// The window's pixels as the X server holds them, in 32-bit RGB.
QImage shownPixels(const QWidget& window);
// Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close box does.
void requestClose(const QWidget& window);

} // namespace x11
