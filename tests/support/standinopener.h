// A recording stand-in for the desktop's opener, put first on PATH: each start writes down
// its arguments, the window state it was asked for and its process id, then keeps running
// until the test ends it.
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

private:
    void endStarts();

    QTemporaryDir m_dir;
    QTemporaryDir m_emptyDir;
    QByteArray m_oldPath;
};
