// A recording stand-in for the desktop's opener, put first on PATH: each start writes down
// its arguments, the window state it was asked for and its process id, then keeps running
// until the test ends it, or until told to end with the exit code it was given.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class StandInOpener {
public:
    struct Start {
        qint64 pid;
        QStringList arguments;
        int windowState; // AMBRIO_WINDOW_STATE, 0 when it was not set
    };

    StandInOpener();
    ~StandInOpener();

    // The starts so far, oldest first.
    QList<Start> starts() const;
    // Whether the started stand-in still runs (a zombie has ended).
    static bool isRunning(qint64 pid);
    // Until restored, PATH holds only a folder without any opener.
    void hideOpener();
    void restoreOpener();
    // Each later start waits to be told to end (end()), then exits with this code; until
    // keepRunning() is called.
    void exitWhenToldWith(int exitCode);
    void keepRunning();
    static void end(qint64 pid);

private:
    void endStarts();

    QTemporaryDir m_dir;
    QTemporaryDir m_emptyDir;
    QByteArray m_oldPath;
};
