// Reads the address of each open on a thread of its own (feed.h), while the engine stops
// what played, and reports on the window's thread what the address holds: a stream for
// the engine to play, a playlist's entries, or nothing to play; then, while the stream is
// read, that its bytes keep arriving, and when asked while they do not, whether its server
// takes connections (serverprobe.h).
#pragma once

#include "player/openstates/engineevent.h"
#include "player/serverprobe.h"
#include "player/stream/feedpipe.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>

namespace player {

class Feed;

class StreamOpener : public QObject {
    Q_OBJECT
public:
    StreamOpener();
    ~StreamOpener() override;

    // Replaces the address being read or played by this one; its reports carry generation.
    void open(const QString& url, quint64 generation);
    // Lets go of the address: its connection closes, and a reader of its stream wakes.
    void close();
    // The stream of the open that reported Kind::Stream.
    std::shared_ptr<FeedPipe> stream() const;
    // Probes the server of this open's stream until it takes a connection (Kind::Reachable)
    // or bytes arrive. Not through a proxy: the proxy's answer tells nothing of the server.
    void probe(quint64 generation);

signals:
    // Opening, then Stream (and Data while bytes arrive), Playlist or Error; Title whenever
    // the stream names one.
    void eventArrived(const player::EngineEvent& event);
    // The server of the current open is being asked. What played can stop now: made
    // before, the client's first request made its thread while the engine loaded its
    // decoders, which holds every new thread (some 10 ms at the first open).
    void asked();

private:
    void report(EngineEvent::Kind kind, quint64 generation);
    void tellAsked(quint64 generation);
    void tellTitle(const QString& title, quint64 generation);
    void settle(quint64 generation);
    void watchArrivals();
    void findServer(const QUrl& server, quint64 generation);
    void tellReached();

    QThread m_thread;
    std::unique_ptr<Feed> m_feed;
    quint64 m_generation = 0;
    QTimer m_arrivals; // while a stream is read
    qint64 m_written = 0;
    QHostAddress m_serverAddress; // of the stream's server, none through a proxy
    quint16 m_serverPort = 0;
    ServerProbe m_probe;
};

} // namespace player
