#include "launcher.h"

#include "runtime.h"

#include <QProcess>

namespace platform {

void launch(const QString& program, const QStringList& arguments,
            [[maybe_unused]] WindowState state) {
    // On X11 a started program opens its own windows as it likes: there is no way to hand
    // it a window state, so the state is not applied on this platform.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        raise(error::fileNotFound, QStringLiteral("File not found"));
}

// On Linux both are the desktop's own opener, which hands the address to the program the
// user chose for it.
QString webBrowser() {
    return QStringLiteral("xdg-open");
}
QString fileExplorer() {
    return QStringLiteral("xdg-open");
}

} // namespace platform
