// The main window's part of the notification icon and of the exit: the icon's messages at
// picHook, its menu, hiding on minimise, and every way of closing that leads to the exit.
#include "app/kovi.h"

#include "platform/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSessionManager>
#include <QWindowStateChangeEvent>

void Kovi::buildTray() {
    using platform::handler;
    m_trayHandler = std::make_unique<tray::MessageHandler>(tray::TrayActions{
        [this] { restoreFromTray(); },
        [this] { tray::openPopup(*m_popup.mnpopup); },
        [this] { show(); },
    });
    platform::onMouseMove(*m_picHook, [this](float x, float y) {
        platform::runHandler([&] { m_trayHandler->mouseMove(x, y); });
    });

    m_popup = tray::buildPopupMenu(*this);
    const auto menuCommand = [this](auto command) {
        return handler([this, command] { m_trayHandler->runMenuCommand(command); });
    };
    connect(m_popup.mnopen, &QAction::triggered, this, menuCommand([this] { restoreFromTray(); }));
    connect(m_popup.mnabout, &QAction::triggered, this, menuCommand([this] { showAbout(); }));
    connect(m_popup.mnexit, &QAction::triggered, this, menuCommand([this] { exitFromMenu(); }));
    // Hosts that draw the icon's menu themselves run these commands straight from their
    // menu, outside picHook's handler: runMenuCommand gives them its guard.
    platform::setHostMenu(*m_picHook, m_popup.mnpopup);

    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) { platform::runHandler([&] { endOfSession(manager); }); },
        Qt::DirectConnection);
    qApp->installEventFilter(this);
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
        if (minimisedNow && platform::isNotifyIconShown(m_trayData.hWnd, m_trayData.uID))
            hide();
    });
}

// The close box, Alt+F4 and a close request from another program: the close is always
// refused, and on Yes the exit sequence ends the process.
void Kovi::closeEvent(QCloseEvent* event) {
    platform::runHandler([&] {
        const bool yes = app::askToQuit();
        event->ignore();
        if (yes)
            exitSequence();
    });
}

void Kovi::exitFromMenu() {
    if (app::askToQuit())
        exitSequence();
}

// The desktop session is ending: ask, and No cancels the log-off. A session manager that
// lets nobody be asked is followed by its order to quit, below.
void Kovi::endOfSession(QSessionManager& manager) {
    if (!manager.allowsInteraction())
        return;
    const bool yes = app::askToQuit();
    manager.release();
    if (yes)
        exitSequence();
    else
        manager.cancel();
}

// The platform's order to quit, as at the end of the desktop session: nobody is asked, and
// Qt's own quit, which would close the windows first, never runs.
bool Kovi::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        platform::runHandler([this] { exitSequence(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Kovi::exitSequence() {
    app::runExitSequence(
        *this, logo(), [this] { tray::deleteIcon(m_trayData, platform::windowHandle(*m_picHook)); },
        m_exitEnding);
}

// Built hidden at start-up; built here if that failed.
Logo& Kovi::logo() {
    if (!m_logo)
        m_logo = std::make_unique<Logo>();
    return *m_logo;
}
