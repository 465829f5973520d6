// The tests' stream server (tests/servers/streamserver.py) on loopback, for the life of
// the object.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace testing {

// Starts /usr/bin/python3 with the arguments, waits until the script has written its
// ready file (or ended, or a minute went by) and gives what the file says. None, with
// error, when it did not get ready.
std::optional<QByteArray> startScript(QProcess& process, const QStringList& arguments,
                                      const QString& readyFile, QString& error);

// The tests' source and build folders, as CMake gives them.
QString sourceDir();
QString binaryDir();

class StreamServer {
public:
    // routes: "PATH=KIND[:ARG]" as the server takes them; listens on that many free ports.
    explicit StreamServer(QStringList routes, int portCount = 1);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Starts the server and waits until it listens (the first run also makes the test
    // media, which takes a few seconds), on the ports it had if it ran before. False, with
    // errorString(), when it did not.
    bool start();
    // Ends the server at once, as a crash would: its connections close.
    void kill();
    QString errorString() const;

    quint16 port(int index = 0) const;
    // "http://127.0.0.1:PORT" followed by the path.
    QString url(const QString& path, int index = 0) const;
    // How many requests for exactly this path (with its query) the server has seen.
    int requestCount(const QString& path) const;
    // How many connections for exactly this path the server still holds open.
    int openConnections(const QString& path) const;
    // Every path with a connection still open, each once.
    QStringList openPaths() const;
    // Where the server keeps the media it serves.
    static QString cacheDir();

private:
    // The log's lines as (event, path): REQUEST or CLOSED.
    QList<std::pair<QByteArray, QString>> log() const;

    QStringList m_routes;
    int m_portCount;
    QTemporaryDir m_scratch;
    QProcess m_process;
    QList<quint16> m_ports;
    QString m_error;
};

} // namespace testing
