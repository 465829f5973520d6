#include "app/window/commandline.h"
#include "app/window/kovi.h"
#include "app/window/remote.h"
#include "platform/bus/desktopservice.h"
#include "platform/window/window.h"
#include "player/media.h"
#include "player/vlc/vlcengine.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Answered before any window system or session bus is asked for anything.
    if (const std::optional<std::string> answer = app::commandLineAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrio"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ambrio"));
    // Closing a secondary window, or hiding the main one, never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // libVLC is made while the window is built, and while a second start asks for the
    // first one.
    player::MediaOptions media;
    media.engine = player::VlcEngine::prepare({});

    // A second start brings the running program's window to the front, and ends.
    platform::DesktopService desktop;
    if (!desktop.claimInstance())
        return 0;

    Kovi kovi(std::move(media));
    kovi.load();
    platform::centreOnScreen(kovi);
    kovi.show();
    desktop.publish(kovi.remote());
    return app.exec();
}
