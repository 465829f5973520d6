// Real stream servers of the system on loopback (tests/servers/realservers.py): VLC's
// stream output, icecast2 and nginx, serving catalogue channels on their own ports and
// paths, and servers in front of them (nginx as a reverse proxy, also over https,
// lighttpd, tinyproxy), for the life of the object. Needs a private network namespace.
#pragma once

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace testing {

class RealServers {
public:
    RealServers() = default;
    ~RealServers();
    RealServers(const RealServers&) = delete;
    RealServers& operator=(const RealServers&) = delete;

    // Starts every server, or those of the kinds named (realservers.py's --only: "vlc",
    // "icecast"...), and waits until each channel answers. False, with errorString(), when
    // they did not.
    bool start(const QStringList& only = {});
    QString errorString() const { return m_error; }

    // The channel's address on these servers, by its button, or another address they
    // name (realservers.py: behind nginx, over https, the proxy's); empty for neither.
    QString address(const QString& name) const { return m_addresses.value(name); }
    // A file they name: the test authority's certificate, the proxy's log.
    QString file(const QString& name) const { return m_files.value(name); }

    // The frame of a served file (as ffmpeg decodes it) closest to the picture, and the mean
    // absolute difference per colour channel (0 to 255) between the two: of the TV file, or
    // of another the servers name (realservers.py: h264, the clip in today's containers).
    struct Match {
        int frame = -1;
        double difference = 255;
    };
    Match closestFrame(const QImage& picture, const QString& file = QStringLiteral("tv")) const;

private:
    bool loadFrames(const QString& name, const QString& path);

    QTemporaryDir m_scratch;
    QProcess m_process;
    QHash<QString, QString> m_addresses;
    QHash<QString, QString> m_files;
    QHash<QString, QList<QImage>> m_frames; // by file
    QString m_error;
};

} // namespace testing
