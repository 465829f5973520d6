#include "player/openstates/openstatemachine.h"

#include "player/contract/mediaplayer.h"

#include <algorithm>
#include <utility>

namespace player {
namespace {

using namespace openState;

const QString readyText = QStringLiteral("Ready");
const QString connectingText = QStringLiteral("Connecting...");
const QString bufferingText = QStringLiteral("Buffering (%1%)");
const QString openingMediaText = QStringLiteral("Opening media...");
const QString playingText = QStringLiteral("Playing");
const QString notFoundText = QStringLiteral("Connection not found");
const QString stoppedText = QStringLiteral("Stopped");
const QString reconnectingPattern = QStringLiteral("Reconnecting (%1)...");

} // namespace

OpenStateMachine::OpenStateMachine(std::chrono::milliseconds watchdog, ReconnectPolicy reconnect,
                                   QObject* parent)
    : QObject(parent)
    , m_reconnect(std::move(reconnect))
    , m_status(readyText) {
    for (QTimer* timer :
         {&m_watchdog, &m_entryLimit, &m_stall, &m_reconnectWait, &m_waiting, &m_probe}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer); // never early: each limit is a promise
    }
    m_watchdog.setInterval(watchdog);
    connect(&m_watchdog, &QTimer::timeout, this,
            &OpenStateMachine::fail); // nothing playable in time
    m_entryLimit.setInterval(watchdog / 4);
    connect(&m_entryLimit, &QTimer::timeout, this, &OpenStateMachine::tryNext);
    m_stall.setInterval(m_reconnect.stallLimit);
    connect(&m_stall, &QTimer::timeout, this, &OpenStateMachine::fail);
    connect(&m_reconnectWait, &QTimer::timeout, this, &OpenStateMachine::reconnect);
    connect(&m_waiting, &QTimer::timeout, this, &OpenStateMachine::onWaiting);
    m_probe.setInterval(m_reconnect.probeAfter);
    connect(&m_probe, &QTimer::timeout, this, &OpenStateMachine::probeIfWaiting);
}

OpenStateMachine::~OpenStateMachine() = default;

void OpenStateMachine::open(const QString& url) {
    restart();
    forgetReconnecting();
    m_url = url;
    m_active = !url.isEmpty();
    if (!m_active) {
        m_status = readyText;
        emit stopRequested();
        return;
    }
    begin(url);
}

void OpenStateMachine::play() {
    if (!m_active && !m_url.isEmpty())
        open(m_url);
}

void OpenStateMachine::stop() {
    restart();
    forgetReconnecting();
    m_active = false;
    m_status = stoppedText;
    emit stopRequested();
}

QString OpenStateMachine::url() const {
    return m_url;
}

QString OpenStateMachine::status() const {
    return m_status;
}

QString OpenStateMachine::title() const {
    return m_title;
}

void OpenStateMachine::handleEvent(const EngineEvent& event) {
    if (!m_active || event.generation != m_generation)
        return;
    switch (event.kind) {
    case EngineEvent::Kind::Opening:
        advance(mediaConnecting);
        break;
    case EngineEvent::Kind::Stream:
        emit playRequested(event.generation);
        break;
    case EngineEvent::Kind::Playlist:
        queueEntries(event.entries, m_progress.candidate);
        tryNext();
        break;
    case EngineEvent::Kind::Title:
        showTitle(event.title);
        break;
    case EngineEvent::Kind::Buffering:
        onBuffering(event.percent);
        break;
    case EngineEvent::Kind::StreamAdded:
        onStreamAdded(event.stream);
        break;
    case EngineEvent::Kind::Picture:
        startPlaying();
        break;
    case EngineEvent::Kind::Progress:
        onProgress(event);
        break;
    case EngineEvent::Kind::Data:
        onData();
        break;
    case EngineEvent::Kind::Reachable:
        onReachable();
        break;
    case EngineEvent::Kind::Error:
    case EngineEvent::Kind::End:
        onEnded();
        break;
    }
}

// Forgets the open in progress: its engine reports, its remaining entries, a reconnect
// waited for.
void OpenStateMachine::restart() {
    ++m_generation;
    m_watchdog.stop();
    m_entryLimit.stop();
    m_stall.stop();
    m_reconnectWait.stop();
    m_waiting.stop();
    m_probe.stop();
    m_pending.clear();
    m_opens = 0;
    showTitle({});
}

// The address from the start, with its own time limit.
void OpenStateMachine::begin(const QString& url) {
    m_pending = {{url, 0}};
    m_begun.start();
    m_watchdog.start();
    tryNext();
}

void OpenStateMachine::tryNext() {
    if (m_pending.isEmpty() || m_opens >= maxOpensPerAddress) {
        fail();
        return;
    }
    ++m_opens;
    startOpen(m_pending.takeFirst());
}

void OpenStateMachine::startOpen(const Candidate& candidate) {
    ++m_generation;
    m_progress = {candidate};
    showTitle({});
    m_lastData.invalidate();
    if (m_pending.isEmpty())
        m_entryLimit.stop(); // the last one left has what remains of the address's time
    else
        m_entryLimit.start();
    showProgress(connectingText);
    const quint64 generation = m_generation;
    if (enterState(mediaChanging) && enterState(mediaLocating))
        emit openRequested(candidate.url, generation);
}

// The open failed, or the stream that played ended or stalled.
void OpenStateMachine::fail() {
    restart();
    if (m_played)
        reconnectLater();
    else
        giveUp();
}

void OpenStateMachine::giveUp() {
    forgetReconnecting();
    m_active = false;
    m_status = notFoundText;
    emit stopRequested();
    enterState(playlistOpenNoMedia);
}

void OpenStateMachine::showTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void OpenStateMachine::forgetReconnecting() {
    m_played = false;
    m_reconnectTry = 0;
    m_quiet = false;
}

// The next try starts an interval after the last one began: at once after a stream that
// played long, or a try the watchdog ended.
void OpenStateMachine::reconnectLater() {
    emit stopRequested();
    if (m_reconnectTry == 0)
        m_lost.start();
    else if (!m_quiet && m_lost.elapsed() >= m_reconnect.warnAfter.count() && !warn())
        return;
    ++m_reconnectTry;
    const auto sinceBegun = std::chrono::milliseconds(m_begun.elapsed());
    m_reconnectWait.start(
        std::max(m_reconnect.interval - sinceBegun, std::chrono::milliseconds(0)));
    if (!m_quiet)
        m_status = reconnectingText();
}

// The tries have failed for long enough to tell the user; false when a handler of the
// warning put another address or stopped.
bool OpenStateMachine::warn() {
    m_status = notFoundText;
    if (!enterState(playlistOpenNoMedia))
        return false;
    m_quiet = true;
    return true;
}

// The put address again, from the start: a playlist may name another stream by now.
void OpenStateMachine::reconnect() {
    begin(m_url);
}

// While reconnecting, the try's number stands for every opening text; after the warning,
// the warning does.
void OpenStateMachine::showProgress(const QString& text) {
    if (!m_quiet)
        m_status = m_reconnectTry == 0 ? text : reconnectingText();
}

QString OpenStateMachine::reconnectingText() const {
    return reconnectingPattern.arg(m_reconnectTry);
}

// False when a handler of the notification put another address or stopped. Quiet tries
// raise no state: the warning stays on the status line until one plays.
bool OpenStateMachine::enterState(std::int32_t state) {
    const quint64 generation = m_generation;
    m_progress.state = state;
    if (m_quiet)
        return true;
    emit openStateChanged(state);
    return generation == m_generation;
}

// Within one open the states only go forward; a picture or a sound implies a stream.
bool OpenStateMachine::advance(std::int32_t state) {
    if (state <= m_progress.state)
        return true;
    if (state == mediaOpen && m_progress.state < mediaOpening && !enterState(mediaOpening))
        return false;
    return enterState(state);
}

void OpenStateMachine::onBuffering(int percent) {
    if (m_progress.playing)
        return; // libVLC keeps buffering after the first picture: that is playing already
    if (percent < 100) {
        showProgress(bufferingText.arg(percent));
        advance(mediaLoading);
        return;
    }
    showProgress(waitingText());
    if (m_progress.audio && !m_progress.video)
        startPlaying(); // sound only: it starts when the buffer is full
}

void OpenStateMachine::onStreamAdded(EngineEvent::Stream stream) {
    if (stream == EngineEvent::Stream::Other)
        return;
    (stream == EngineEvent::Stream::Audio ? m_progress.audio : m_progress.video) = true;
    if (m_progress.playing)
        return;
    showProgress(openingMediaText);
    advance(mediaOpening);
}

void OpenStateMachine::startPlaying() {
    if (m_progress.playing)
        return;
    m_progress.playing = true;
    m_played = true;
    m_reconnectTry = 0;
    m_quiet = false;
    m_watchdog.stop();
    m_entryLimit.stop();
    m_stall.start();
    m_probe.start();
    m_waiting.start(m_progress.video ? m_reconnect.waitLimit : m_reconnect.soundWaitLimit);
    m_status = playingText;
    advance(mediaOpen);
}

// A picture that stays still shows nothing: libVLC drops every late picture, and its clock
// runs on all the same. Sound alone, by what is decoded: its bytes come as the server sends
// them, an HLS segment every few seconds.
void OpenStateMachine::onProgress(const EngineEvent& event) {
    if (!m_progress.playing || !(m_progress.video ? event.newPictures : event.newSound))
        return;
    m_stall.start();
    tellPlaying();
}

// Bytes again after a gap: the connection came back, and the engine has the stall limit to
// show them. Bytes that never stopped leave the limit to what is shown: pictures that all
// come too late are a stall.
void OpenStateMachine::onData() {
    const bool afterGap =
        m_lastData.isValid() && m_lastData.elapsed() >= m_waiting.intervalAsDuration().count();
    m_lastData.start();
    if (!m_progress.playing)
        return;
    m_probe.start();
    if (afterGap)
        m_stall.start();
}

void OpenStateMachine::tellPlaying() {
    m_waiting.start();
    if (!m_progress.waiting)
        return;
    m_progress.waiting = false;
    m_status = playingText;
    enterState(mediaOpen);
}

// Back a state, so that the status line tells it; the stream is kept until its stall limit.
void OpenStateMachine::onWaiting() {
    m_progress.waiting = true;
    m_status = bufferingText.arg(0);
    if (enterState(mediaLoading) && !m_probe.isActive())
        probeIfWaiting(); // no bytes for a while already
}

// Only a stream that shows nothing and gets no bytes: one whose bytes come on, too late to
// show, is left to the stall limit.
void OpenStateMachine::probeIfWaiting() {
    if (m_progress.waiting)
        emit probeRequested(m_generation);
}

// The network is back while the stream's connection is still silent: TCP's back-off would
// bring its bytes only seconds later (docs/design.md, "Stalls"). A server that takes
// connections but sends nothing is opened afresh the same way, once per stall, and no
// sooner than the reconnect interval after the last open began. Bytes since the probe was
// asked for (the probe timer runs again) keep the connection that delivers.
void OpenStateMachine::onReachable() {
    if (m_progress.playing && m_progress.waiting && !m_probe.isActive())
        fail();
}

QString OpenStateMachine::waitingText() const {
    return m_progress.state >= mediaOpening ? openingMediaText : connectingText;
}

void OpenStateMachine::onEnded() {
    if (m_progress.playing) { // it played, then the server closed or the connection broke
        fail();
        return;
    }
    tryNext();
}

// The entries go before what was pending, so that a playlist is tried depth first.
void OpenStateMachine::queueEntries(const QStringList& entries, const Candidate& playlist) {
    if (playlist.depth >= maxPlaylistDepth)
        return;
    QList<Candidate> followed;
    for (const QString& entry : entries.mid(0, maxPlaylistEntries))
        followed.append({entry, playlist.depth + 1});
    m_pending = followed + m_pending;
}

} // namespace player
