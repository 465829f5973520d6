/*
 * Runs the Python stream server as a child process and answers questions about it from two files
 * in the scratch folder. The ready file yields the ports that port() and url() give out; the
 * request log is read afresh for each count, so nothing is cached between queries. A start() after
 * kill() passes the earlier ports back to the new process, which keeps URLs handed out before it
 * usable. The destructor ends a server that is still running.
 */
#include "tests/support/streamserverfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>

namespace testing {
namespace {

// Bounds the wait for the ready file; the launch before it has waitForStarted()'s own limit.
constexpr int startLimitMs = 60000;

} // namespace

// The environment variable wins over the compiled-in path. One that is set but empty still counts
// as set and gives an empty path.
QString sourceDir() {
    return qEnvironmentVariable("AMBRIO_SOURCE_DIR", QStringLiteral(AMBRIO_DEFAULT_SOURCE_DIR));
}

QString binaryDir() {
    return qEnvironmentVariable("AMBRIO_BINARY_DIR", QStringLiteral(AMBRIO_DEFAULT_BINARY_DIR));
}

std::optional<QByteArray> startScript(QProcess& process, const QStringList& arguments,
                                      const QString& readyFile, QString& error) {
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process.waitForStarted()) {
        error = process.errorString();
        return std::nullopt;
    }
    const QDeadlineTimer deadline(startLimitMs);
    while (!QFile::exists(readyFile)) {
        // Doubles as the loop's pause: up to 50 ms a pass, cut short when the script ends, so an
        // early failure is reported at once and not after the full limit.
        if (process.waitForFinished(50)) {
            error =
                QStringLiteral("%1 ended with %2").arg(arguments.first()).arg(process.exitCode());
            return std::nullopt;
        }
        // The script is left running here; ending it is up to the owner of the process, which for
        // a StreamServer is its destructor.
        if (deadline.hasExpired()) {
            error = QStringLiteral("%1 did not get ready").arg(arguments.first());
            return std::nullopt;
        }
    }
    QFile ready(readyFile);
    if (!ready.open(QIODevice::ReadOnly)) {
        error = ready.errorString();
        return std::nullopt;
    }
    return ready.readAll();
}

StreamServer::StreamServer(QStringList routes, int portCount)
    : m_routes(std::move(routes))
    , m_portCount(portCount) {}

StreamServer::~StreamServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString StreamServer::cacheDir() {
    return binaryDir() + QStringLiteral("/tests/stream-cache");
}

bool StreamServer::start() {
    if (!m_scratch.isValid() || !QDir().mkpath(cacheDir())) {
        m_error = QStringLiteral("no scratch or cache folder");
        return false;
    }
    const QString readyFile = m_scratch.filePath(QStringLiteral("ready"));
    // startScript() takes the file's mere existence as readiness, so a leftover would end the wait
    // before the new server listens.
    QFile::remove(readyFile); // of an earlier run
    // Emptied so that the ports appended below can be counted against m_portCount. On a first run
    // value(i) gives 0 for each port, which asks for a free one; if the server then reports 40001
    // and 40002, the next start asks for those two again.
    const QList<quint16> earlier = std::exchange(m_ports, {});
    QStringList arguments = {sourceDir() + QStringLiteral("/tests/servers/streamserver.py"),
                             QStringLiteral("--cache"),
                             cacheDir(),
                             QStringLiteral("--log"),
                             m_scratch.filePath(QStringLiteral("requests.log")),
                             QStringLiteral("--ready-file"),
                             readyFile};
    for (int i = 0; i < m_portCount; ++i)
        arguments << QStringLiteral("--listen") << QString::number(earlier.value(i));
    for (const QString& route : m_routes)
        arguments << QStringLiteral("--route") << route;
    m_process.setStandardOutputFile(QProcess::nullDevice()); // requests are read from the log
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::optional<QByteArray> ready = startScript(m_process, arguments, readyFile, m_error);
    if (!ready)
        return false;
    for (const QByteArray& line : ready->split('\n'))
        if (!line.isEmpty())
            m_ports.append(quint16(line.toUInt()));
    if (m_ports.size() != m_portCount) {
        m_error = QStringLiteral("the ready file names %1 ports").arg(m_ports.size());
        return false;
    }
    return true;
}

void StreamServer::kill() {
    m_process.kill();
    // Waits until the process is gone, since start() needs the QProcess to be idle. m_ports is
    // kept for that next start.
    m_process.waitForFinished(5000);
}

QString StreamServer::errorString() const {
    return m_error;
}

quint16 StreamServer::port(int index) const {
    // Gives 0 for an index out of range, and before a start has succeeded.
    return m_ports.value(index);
}

QString StreamServer::url(const QString& path, int index) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port(index)).arg(path);
}

QList<std::pair<QByteArray, QString>> StreamServer::log() const {
    QList<std::pair<QByteArray, QString>> lines;
    QFile log(m_scratch.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    // REQUEST|CLOSED <port> <METHOD> <path>
    for (const QByteArray& line : log.readAll().split('\n')) {
        // Lines without exactly four fields are skipped, among them the empty piece after the last
        // newline.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            lines.append({fields[0], QString::fromUtf8(fields[3])});
    }
    return lines;
}

int StreamServer::requestCount(const QString& path) const {
    return int(log().count({QByteArrayLiteral("REQUEST"), path}));
}

int StreamServer::openConnections(const QString& path) const {
    // Three REQUEST lines and two CLOSED lines for a path give 1.
    return requestCount(path) - int(log().count({QByteArrayLiteral("CLOSED"), path}));
}

QStringList StreamServer::openPaths() const {
    QMap<QString, int> open;
    // A path's count begins at 0 when first met. The map is sorted, so the paths come out in key
    // order and not in the order of the requests.
    for (const auto& [event, path] : log())
        open[path] += event == "REQUEST" ? 1 : -1;
    QStringList paths;
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        if (it.value() > 0)
            paths.append(it.key());
    return paths;
}

} // namespace testing
