// The desktop as another X client sees it: a process's windows (tests/support/xwindows.py), and
// real input through xdotool.
#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

namespace desktop {

struct Window {
    quint64 id = 0;
    QString name;
    bool mapped = false;
    bool overrideRedirect = false; // placed by the program itself, not the window manager
    QRect geometry;                // on the root window
    QStringList types;
    QStringList states;
    int wmState = -1; // 1 normal, 3 iconic, 0 withdrawn, -1 never managed

    bool isTrayIcon() const {
        return types.contains(QStringLiteral("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"));
    }
    // Qt's popup menus are the other windows it places itself.
    bool isPopupMenu() const { return overrideRedirect && !isTrayIcon(); }
};

QList<Window> windowsOf(qint64 pid);
std::optional<Window> findWindow(qint64 pid, const std::function<bool(const Window&)>& match);
std::optional<Window> findMapped(qint64 pid, const std::function<bool(const Window&)>& match);

// Runs xdotool with these arguments; true when it succeeded.
bool xdotool(const QStringList& arguments);
// A double-click as a user makes it.
bool doubleClick(QPoint at, int button);

// WM_DELETE_WINDOW, sent to the window by another client.
bool sendCloseRequest(quint64 window);

} // namespace desktop
