// Starting outside programs: without waiting for them, and never through a shell, so
// nothing in an address or in the environment can change what runs.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The window state the started program is asked to open in.
enum class WindowState {
    Normal = 1,    // opened normally, with the focus
    Minimised = 2, // opened minimised, with the focus
};

// Starts the program, found by the usual program search (PATH, read afresh at each
// call), with the arguments handed over one by one and the window state in its
// environment. Returns once the program has started; a program that cannot start throws a
// RuntimeError. When the program later ends with a failure (a non-zero exit code), a
// message says what could not be opened: the arguments.
void launch(const QString& program, const QStringList& arguments, WindowState state);

// The programs that open an address: the web browser, and the file explorer.
QString webBrowser();
QString fileExplorer();

} // namespace platform
