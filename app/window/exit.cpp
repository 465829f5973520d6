#include "app/window/exit.h"

#include "app/window/logo.h"
#include "platform/window/runtime.h"
#include "platform/window/x11hints.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <thread>

namespace app {

namespace {

using namespace std::chrono_literals;

// Lets pending events run, so the splash and the hidden main window are drawn. One pass
// can come before the window system has exposed the splash: run them until it has been
// painted, for a quarter of a second at most, so it is never shown blank.
void runPendingEvents(Logo& logo) {
    QCoreApplication::processEvents();
    if (logo.hasBeenPainted())
        return;
    QEventLoop loop;
    QObject::connect(&logo, &Logo::painted, &loop, &QEventLoop::quit);
    QTimer::singleShot(250ms, &loop, &QEventLoop::quit);
    loop.exec();
    // What painting queued for the window system goes out before the pause.
    QCoreApplication::processEvents();
}

} // namespace

bool askToQuit() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Want to quit?"),
                    QStringLiteral("Ban thuc su muon thoat khoi chuong trinh?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    platform::x11hints::dropMenuBox(box);
    return box.exec() == QMessageBox::Yes;
}

ExitEnding processEnding() {
    return {[](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); },
            [] { platform::endProcess(); }};
}

void runExitSequence(QWidget& mainWindow, Logo& logo, const std::function<void()>& deleteIcon,
                     const ExitEnding& ending) {
    mainWindow.hide();
    logo.show();
    runPendingEvents(logo);
    ending.pause(1000ms);
    deleteIcon();
    ending.end();
}

} // namespace app
