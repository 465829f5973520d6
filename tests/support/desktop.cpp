/*
 * Runs two outside programs and waits for them: a Python helper that lists a process's windows as
 * JSON or asks one to close, and xdotool for input. All calls go through run(), which turns every
 * kind of failure into a warning and a flag. The window searches take a new listing at each call,
 * so a test can poll them until a window appears.
 */
#include "tests/support/desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtDebug>

namespace desktop {

namespace {

// With the variable unset the path starts at the root directory, and the helper then fails in
// run() like any other program.
QString helper() {
    return qEnvironmentVariable("AMBRIO_SOURCE_DIR") + QStringLiteral("/tests/support/xwindows.py");
}

// Blocks for up to ten seconds. A program that does not start, times out, crashes or exits with a
// code other than 0 counts as failed; what it had printed is returned all the same, so callers
// that care must pass ok.
QByteArray run(const QString& program, const QStringList& arguments, bool* ok = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000);
    const bool succeeded =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!succeeded)
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
    if (ok)
        *ok = succeeded;
    return process.readAllStandardOutput();
}

QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

} // namespace

QList<Window> windowsOf(qint64 pid) {
    QList<Window> windows;
    const QByteArray json = run(QStringLiteral("/usr/bin/python3"),
                                {helper(), QStringLiteral("list"), QString::number(pid)});
    // Output that is not a JSON array gives no turns of this loop, so a failed helper looks like a
    // process without windows, apart from the warning.
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = value.toObject();
        Window w;
        // JSON numbers are doubles, which hold the 32-bit ids of X windows exactly.
        w.id = quint64(o[u"id"].toDouble());
        w.name = o[u"name"].toString();
        w.mapped = o[u"mapped"].toBool();
        w.overrideRedirect = o[u"overrideRedirect"].toBool();
        w.geometry =
            QRect(o[u"x"].toInt(), o[u"y"].toInt(), o[u"width"].toInt(), o[u"height"].toInt());
        w.types = strings(o[u"types"]);
        w.states = strings(o[u"states"]);
        // A JSON null would read as 0, which means withdrawn, so it is told apart first.
        w.wmState = o[u"wmState"].isNull() ? -1 : o[u"wmState"].toInt();
        windows << w;
    }
    return windows;
}

std::optional<Window> findWindow(qint64 pid, const std::function<bool(const Window&)>& match) {
    for (const Window& w : windowsOf(pid))
        if (match(w))
            return w;
    return std::nullopt;
}

std::optional<Window> findMapped(qint64 pid, const std::function<bool(const Window&)>& match) {
    return findWindow(pid, [&](const Window& w) { return w.mapped && match(w); });
}

bool xdotool(const QStringList& arguments) {
    bool ok = false;
    run(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

// The move and both clicks go in one xdotool command, so no second process start can stretch the
// 80 ms between the clicks. The point is in screen coordinates.
bool doubleClick(QPoint at, int button) {
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                    QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

bool sendCloseRequest(quint64 window) {
    bool ok = false;
    run(QStringLiteral("/usr/bin/python3"),
        {helper(), QStringLiteral("close"), QString::number(window)}, &ok);
    return ok;
}

} // namespace desktop
