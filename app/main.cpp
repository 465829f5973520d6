#include "kovi.h"
#include "window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrio"));
    // Closing a secondary window, or hiding the main one, never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    Kovi kovi;
    kovi.load();
    platform::centreOnScreen(kovi);
    kovi.show();
    return app.exec();
}
