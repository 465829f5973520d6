#include "tests/support/standinopener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace {

// Records the window state and its arguments, NUL-separated, then becomes a long sleep
// under the same process id; or, told an exit code, waits for SIGUSR1 and exits with it.
// The signal's handler is in place before the start is recorded, and so before any test
// can send it.
constexpr char script[] = R"(#!/bin/sh
dir=$(dirname "$0")
code=$(cat "$dir/exit-code" 2>/dev/null)
[ -z "$code" ] || trap 'kill $! 2>/dev/null; exit $code' USR1
printf '%s\0' "${AMBRIO_WINDOW_STATE:-0}" "$@" >"$dir/start.$$.part" &&
  mv "$dir/start.$$.part" "$dir/start.$$"
[ -n "$code" ] || exec sleep 60
sleep 60 &
wait
)";

} // namespace

StandInOpener::StandInOpener()
    : m_oldPath(qgetenv("PATH")) {
    QFile opener(m_dir.filePath(QStringLiteral("xdg-open")));
    // In the raw string the \0 is a backslash and a zero, not a NUL byte, so write() does not stop
    // there.
    if (!opener.open(QIODevice::WriteOnly) || opener.write(script) < 0)
        qFatal("cannot write the stand-in opener");
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    restoreOpener();
}

StandInOpener::~StandInOpener() {
    // This reads the process ids from the record files, so it must run while m_dir still exists.
    endStarts();
    qputenv("PATH", m_oldPath);
}

QList<StandInOpener::Start> StandInOpener::starts() const {
    QList<Start> result;
    const QDir dir(m_dir.path());
    const QFileInfoList records =
        dir.entryInfoList({QStringLiteral("start.*")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& record : records) {
        // A .part file may be half written; the script renames it once it is complete.
        if (record.suffix() == QLatin1String("part"))
            continue;
        QFile file(record.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Each value ends with a NUL: state 1 and argument "a" are split into "1", "a" and an
        // empty piece. The last is dropped and the first is the window state.
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments << QString::fromUtf8(argument);
        arguments.removeLast(); // after the last NUL
        const int windowState = arguments.takeFirst().toInt();
        result.append({record.suffix().toLongLong(), arguments, windowState});
    }
    return result;
}

bool StandInOpener::isRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // pid (comm) state ...: the state follows the last closing parenthesis.
    const QByteArray line = stat.readAll();
    // The command name may itself hold spaces and parentheses, so the search runs from the end: in
    // "12 (a) b) S 1" the state is the S.
    const qsizetype at = line.lastIndexOf(')');
    return at > 0 && at + 2 < line.size() && line.at(at + 2) != 'Z';
}

void StandInOpener::hideOpener() {
    qputenv("PATH", m_emptyDir.path().toLocal8Bit());
}

void StandInOpener::restoreOpener() {
    qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath);
}

void StandInOpener::exitWhenToldWith(int exitCode) {
    QFile file(m_dir.filePath(QStringLiteral("exit-code")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(exitCode)) < 0)
        qFatal("cannot write the stand-in's exit code");
}

void StandInOpener::keepRunning() {
    QFile::remove(m_dir.filePath(QStringLiteral("exit-code")));
}

void StandInOpener::end(qint64 pid) {
    ::kill(pid_t(pid), SIGUSR1);
}

void StandInOpener::endStarts() {
    for (const Start& start : starts())
        if (isRunning(start.pid))
            ::kill(pid_t(start.pid), SIGTERM);
}
