/*
 * Runs one open at a time: a feed is given the address and a worker thread, and its callbacks are
 * queued back to this object with the generation of their open. settle turns the feed's verdict
 * into an event and, for a stream, starts the arrivals timer and finds the server address that
 * probe needs. After close or another open, a callback still queued finds its generation replaced
 * and does nothing.
 */
#include "player/streamopener.h"

#include "player/stream/feed.h"
#include "player/stream/proxies.h"

#include <QHostInfo>
#include <QUrl>

#include <chrono>

namespace player {
namespace {

// Often enough for the open-state machine to tell a gap of a second.
constexpr auto arrivalsPeriod = std::chrono::milliseconds(250);

} // namespace

StreamOpener::StreamOpener() {
    m_thread.setObjectName(QStringLiteral("ambrio feed"));
    m_thread.start();
    m_arrivals.setInterval(arrivalsPeriod);
    connect(&m_arrivals, &QTimer::timeout, this, &StreamOpener::watchArrivals);
    connect(&m_probe, &ServerProbe::reached, this, &StreamOpener::tellReached);
}

StreamOpener::~StreamOpener() {
    // The feed goes while its thread still runs; the thread must then have ended before its
    // QThread is destroyed.
    close();
    m_thread.quit();
    m_thread.wait();
}

void StreamOpener::open(const QString& url, quint64 generation) {
    close();
    m_generation = generation;
    const QUrl address(url);
    if (!FeedConnection::takes(address)) {
        report(EngineEvent::Kind::Error, generation);
        return;
    }
    // Queued before the feed exists, so it arrives ahead of whatever the feed's callbacks queue.
    report(EngineEvent::Kind::Opening, generation);
    m_feed = std::make_unique<Feed>(
        m_thread, address,
        [this, generation] {
            // Queued, so settle touches the members on this object's thread, whichever thread the
            // feed calls from.
            QMetaObject::invokeMethod(
                this, [this, generation] { settle(generation); }, Qt::QueuedConnection);
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { tellAsked(generation); }, Qt::QueuedConnection);
        },
        [this, generation](const QString& title) {
            QMetaObject::invokeMethod(
                this, [this, generation, title] { tellTitle(title, generation); },
                Qt::QueuedConnection);
        });
}

void StreamOpener::tellTitle(const QString& title, quint64 generation) {
    if (generation != m_generation || !m_feed)
        return;
    EngineEvent event;
    event.generation = generation;
    event.kind = EngineEvent::Kind::Title;
    event.title = title;
    emit eventArrived(event);
}

void StreamOpener::tellAsked(quint64 generation) {
    if (generation == m_generation && m_feed)
        emit asked();
}

void StreamOpener::close() {
    // The timer stops before the feed goes: watchArrivals uses m_feed unchecked.
    m_arrivals.stop();
    m_probe.stop();
    m_serverAddress.clear();
    m_feed.reset();
    m_generation = 0;
}

// The caller shares the pipe, so it stays valid after close() lets the feed go.
std::shared_ptr<FeedPipe> StreamOpener::stream() const {
    return m_feed ? m_feed->sharedPipe() : nullptr;
}

// Reports go out after the call that caused them, as the engine's do.
void StreamOpener::report(EngineEvent::Kind kind, quint64 generation) {
    EngineEvent event;
    event.generation = generation;
    event.kind = kind;
    QMetaObject::invokeMethod(
        this, [this, event] { emit eventArrived(event); }, Qt::QueuedConnection);
}

void StreamOpener::settle(quint64 generation) {
    if (generation != m_generation || !m_feed)
        return; // a later open replaced it
    FeedPipe& pipe = m_feed->pipe();
    EngineEvent event;
    event.generation = generation;
    switch (pipe.waitForVerdict()) { // it is in: no wait
    case FeedPipe::Verdict::Accepted:
        event.kind = EngineEvent::Kind::Stream;
        // Starting from zero makes bytes written before the verdict count as an arrival at the
        // first tick.
        m_written = 0;
        m_arrivals.start();
        findServer(pipe.server(), generation);
        break;
    case FeedPipe::Verdict::Playlist:
        event.kind = EngineEvent::Kind::Playlist;
        event.entries = pipe.playlist();
        break;
    default:
        event.kind = EngineEvent::Kind::Error;
        break;
    }
    // Comes last, since a slot may call open() or close(), which lets go of the feed behind pipe.
    emit eventArrived(event);
}

void StreamOpener::watchArrivals() {
    const qint64 written = m_feed->pipe().written();
    // Totals of 0, 4096, 4096 and 9000 at four ticks give Data at the second and the fourth.
    if (written == m_written)
        return;
    m_written = written;
    m_probe.stop();
    EngineEvent event;
    event.generation = m_generation;
    event.kind = EngineEvent::Kind::Data;
    emit eventArrived(event);
}

// The address the stream's connection went to. A name is looked up now, while the network
// is there, a moment after the client looked it up; the probe takes the first address.
void StreamOpener::findServer(const QUrl& server, quint64 generation) {
    // m_serverAddress stays null on this path, which makes probe() do nothing.
    const std::optional<QNetworkProxy> proxy = proxyFor(server);
    if (!proxy || proxy->type() != QNetworkProxy::NoProxy)
        return;
    m_serverPort = quint16(server.port());
    const QHostAddress address(server.host());
    if (!address.isNull()) {
        m_serverAddress = address;
        return;
    }
    // The answer comes later, perhaps after another open, hence the check; a failed lookup leaves
    // the address null.
    QHostInfo::lookupHost(server.host(), this, [this, generation](const QHostInfo& found) {
        if (generation == m_generation && m_feed && !found.addresses().isEmpty())
            m_serverAddress = found.addresses().constFirst();
    });
}

void StreamOpener::probe(quint64 generation) {
    // A request made before the address is known is dropped, not kept until the lookup ends.
    if (generation == m_generation && m_feed && !m_serverAddress.isNull())
        m_probe.start(m_serverAddress, m_serverPort);
}

void StreamOpener::tellReached() {
    EngineEvent event;
    event.generation = m_generation;
    event.kind = EngineEvent::Kind::Reachable;
    emit eventArrived(event);
}

} // namespace player
