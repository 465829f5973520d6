// Every way of closing the main window that leads to the exit: the close box and close
// requests, the tray's Exit, the end of the desktop session and the platform's order to quit.
#include "app/window/kovi.h"

#include "app/window/logo.h"
#include "tray/trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>

void Kovi::connectExitHandlers() {
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) { platform::runHandler([&] { endOfSession(manager); }); },
        Qt::DirectConnection);
    qApp->installEventFilter(this);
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
        *this, logo(), [this] { m_tray->deleteIcon(); }, m_exitEnding);
}

// Built hidden at start-up; built here if that failed.
Logo& Kovi::logo() {
    if (!m_logo)
        m_logo = std::make_unique<Logo>();
    return *m_logo;
}
