#include "platform/launcher.h"

#include "platform/runtime.h"

#include <QProcess>

namespace platform {

void launch(const QString& program, const QStringList& arguments, WindowState state) {
    // On X11 a started program opens its own windows as it likes: there is no way to hand
    // it a window state. The state asked for goes into its environment instead, as
    // AMBRIO_WINDOW_STATE (1 or 2), where the program, or a test, can read it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AMBRIO_WINDOW_STATE"), QString::number(int(state)));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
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
