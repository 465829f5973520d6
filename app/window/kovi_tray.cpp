// The main window's part of the notification icon: what the icon's messages and menu ask
// for, and hiding on minimise.
#include "app/window/kovi.h"

#include "tray/trayicon.h"

#include <QWindowStateChangeEvent>

void Kovi::buildTray() {
    m_tray = new tray::TrayIcon(*this, *m_picHook, *m_imgPlay);
    connect(m_tray, &tray::TrayIcon::openRequested, this, &Kovi::restoreFromTray);
    connect(m_tray, &tray::TrayIcon::showRequested, this, &QWidget::show);
    connect(m_tray, &tray::TrayIcon::aboutRequested, this, &Kovi::showAbout);
    connect(m_tray, &tray::TrayIcon::exitRequested, this, &Kovi::exitFromMenu);
}

void Kovi::restoreFromTray() {
    setWindowState(Qt::WindowNoState);
    show();
}

void Kovi::bringToFront() {
    restoreFromTray();
    raise();
    activateWindow();
}

void Kovi::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    platform::runHandler([&] {
        // Hidden, the window comes back only through the icon: it stays when the icon is not
        // in a notification area now. Showing a minimised window (a right double-click on
        // the icon) keeps it minimised and on the taskbar.
        const bool minimisedNow = isMinimized() && !(change->oldState() & Qt::WindowMinimized);
        if (minimisedNow && m_tray->isShown())
            hide();
    });
}
