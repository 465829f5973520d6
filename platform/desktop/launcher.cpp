#include "platform/desktop/launcher.h"

#include "platform/window/runtime.h"
#include "platform/window/x11hints.h"

#include <QMessageBox>
#include <QProcess>

namespace platform {

namespace {

// Shown beside the program's windows, holding none of them.
void showCouldNotOpen(const QString& what) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ambrio"),
                                QStringLiteral("Could not open ") + what, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    x11hints::dropMenuBox(*box);
    box->show();
}

} // namespace

void launch(const QString& program, const QStringList& arguments, WindowState state) {
    // On X11 a started program opens its own windows as it likes: there is no way to hand
    // it a window state. The state asked for goes into its environment instead, as
    // AMBRIO_WINDOW_STATE (1 or 2), where the program, or a test, can read it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AMBRIO_WINDOW_STATE"), QString::number(int(state)));
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    // As a detached start: the program reads and writes where this one does.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        throwError(error::fileNotFound, QStringLiteral("File not found"));
    }
    // Never waited for, and never ended from here: the object lasts as long as the program.
    // An opener reports with its exit code whether the address found a program to open it.
    const QString what = arguments.join(u' ');
    QObject::connect(process, &QProcess::finished, process,
                     [process, what](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode != 0)
                             showCouldNotOpen(what);
                     });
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
