// The open-state logic with a scripted engine: what the real engine cannot be made to do
// on cue (reports that arrive late, a stream that never starts, a handler that puts
// another address). No socket: the machine only sees the engine's reports.
#include "player/openstates/openstatemachine.h"

#include "player/contract/mediaplayer.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

using namespace player::openState;
using namespace std::chrono_literals;
using player::EngineEvent;
using player::OpenStateMachine;
using States = QList<std::int32_t>;

Q_DECLARE_METATYPE(std::optional<player::EngineEvent::Kind>)
Q_DECLARE_METATYPE(player::EngineEvent::Stream)

namespace {

// Records what the machine asks of the engine and the states it enters.
struct ScriptedEngine {
    explicit ScriptedEngine(OpenStateMachine& machine)
        : m_machine(machine) {
        QObject::connect(&machine, &OpenStateMachine::openRequested, &machine,
                         [this](const QString& url, quint64 generation) {
                             opened.append(url);
                             openedAt.append(m_clock.elapsed());
                             generations.append(generation);
                         });
        QObject::connect(&machine, &OpenStateMachine::openStateChanged, &machine,
                         [this](std::int32_t state) { states.append(state); });
        QObject::connect(&machine, &OpenStateMachine::stopRequested, &machine,
                         [this] { stoppedAt.append(m_clock.elapsed()); });
        m_clock.start();
    }

    // The current open connects and shows its first picture.
    void play() {
        report(EngineEvent::Kind::Opening);
        stream(EngineEvent::Stream::Video);
        report(EngineEvent::Kind::Picture);
    }

    void report(EngineEvent::Kind kind, quint64 generation) {
        EngineEvent event;
        event.kind = kind;
        event.generation = generation;
        m_machine.handleEvent(event);
    }
    void report(EngineEvent::Kind kind) { report(kind, generations.last()); }
    void buffering(int percent) {
        EngineEvent event;
        event.kind = EngineEvent::Kind::Buffering;
        event.generation = generations.last();
        event.percent = percent;
        m_machine.handleEvent(event);
    }
    void stream(EngineEvent::Stream stream, quint64 generation) {
        EngineEvent event;
        event.kind = EngineEvent::Kind::StreamAdded;
        event.generation = generation;
        event.stream = stream;
        m_machine.handleEvent(event);
    }
    void stream(EngineEvent::Stream kind) { stream(kind, generations.last()); }
    void progress(bool newPictures, bool newSound = false) {
        EngineEvent event;
        event.kind = EngineEvent::Kind::Progress;
        event.generation = generations.last();
        event.newPictures = newPictures;
        event.newSound = newSound;
        m_machine.handleEvent(event);
    }
    void playlist(const QStringList& entries) {
        EngineEvent event;
        event.kind = EngineEvent::Kind::Playlist;
        event.generation = generations.last();
        event.entries = entries;
        m_machine.handleEvent(event);
    }

    QStringList opened;
    QList<quint64> generations;
    States states;
    // Milliseconds since the engine was made.
    QList<qint64> openedAt;
    QList<qint64> stoppedAt;

private:
    OpenStateMachine& m_machine;
    QElapsedTimer m_clock;
};

const States opening = {mediaChanging, mediaLocating, mediaConnecting};

// The program's reconnect times, scaled down: the interval between tries, the warning, the
// stall limit and the waits for pictures and for sound.
const player::ReconnectPolicy quickReconnect{100ms, 1000ms, 300ms, 100ms, 200ms};

} // namespace

class OpenStateMachineTest : public QObject {
    Q_OBJECT

private slots:
    void defaultReconnectPolicy();
    void lateReportsOfAnEarlierOpenAreDropped();
    void statesOnlyGoForward();
    void soundAloneStartsWhenBuffered();
    void aPictureWaitsForItself_data();
    void aPictureWaitsForItself();
    void endAfterPlayingReconnects_data();
    void endAfterPlayingReconnects();
    void progressKeepsAStreamAlive_data();
    void progressKeepsAStreamAlive();
    void triesAreShownThenWarnedThenGoOnUnseen();
    void aStallIsShownAndPlayingComesBack_data();
    void aStallIsShownAndPlayingComesBack();
    void bytesBackAfterAGapKeepTheConnection_data();
    void bytesBackAfterAGapKeepTheConnection();
    void aReachableServerOpensTheStalledStreamAfresh_data();
    void aReachableServerOpensTheStalledStreamAfresh();
    void aTryThatPlaysStartsTheCountAgain();
    void pendingTryIsCancelled_data();
    void pendingTryIsCancelled();
    void unseenTriesEnd_data();
    void unseenTriesEnd();
    void neverPlayedIsNotRetried();
    void silentEntriesGiveWayToTheNext();
    void aPlaylistOfDeadEntriesEndsInTime();
    void aHandlerMayPutAnotherAddress();
};

// Unless told otherwise, a stream that played is tried again every second, on the status
// line for a minute; one that shows nothing for 15 s counts as stalled, and no new picture
// for 0.7 s (or bytes of sound alone for 1.5 s) is waiting for data.
void OpenStateMachineTest::defaultReconnectPolicy() {
    const player::ReconnectPolicy policy;
    QCOMPARE(policy.interval, 1000ms);
    QCOMPARE(policy.warnAfter, 60000ms);
    QCOMPARE(policy.stallLimit, 15000ms);
    QCOMPARE(policy.waitLimit, 700ms);
    QCOMPARE(policy.soundWaitLimit, 1500ms);
    QCOMPARE(policy.probeAfter, 2000ms);
}

void OpenStateMachineTest::lateReportsOfAnEarlierOpenAreDropped() {
    OpenStateMachine machine(10s);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    const quint64 first = engine.generations.last();
    engine.report(EngineEvent::Kind::Opening);
    engine.states.clear();
    machine.open(QStringLiteral("http://127.0.0.1:1/b"));

    engine.stream(EngineEvent::Stream::Video, first);
    engine.report(EngineEvent::Kind::Picture, first);
    engine.report(EngineEvent::Kind::Error, first);
    QCOMPARE(engine.states, (States{mediaChanging, mediaLocating}));
    QCOMPARE(machine.status(), QStringLiteral("Connecting..."));
    QCOMPARE(engine.opened.size(), 2);

    engine.report(EngineEvent::Kind::Opening);
    engine.stream(EngineEvent::Stream::Video);
    engine.report(EngineEvent::Kind::Picture);
    QCOMPARE(engine.states, opening + States({mediaOpening, mediaOpen}));
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
}

void OpenStateMachineTest::statesOnlyGoForward() {
    OpenStateMachine machine(10s);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.report(EngineEvent::Kind::Opening);
    engine.buffering(0);
    QCOMPARE(machine.status(), QStringLiteral("Buffering (0%)"));
    engine.buffering(45);
    QCOMPARE(machine.status(), QStringLiteral("Buffering (45%)"));
    engine.report(EngineEvent::Kind::Opening); // again: nothing new
    engine.report(EngineEvent::Kind::Picture); // a picture implies a stream
    engine.stream(EngineEvent::Stream::Audio);
    engine.buffering(20);
    QCOMPARE(engine.states, opening + States({mediaLoading, mediaOpening, mediaOpen}));
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
}

void OpenStateMachineTest::soundAloneStartsWhenBuffered() {
    OpenStateMachine machine(10s);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/radio"));
    engine.report(EngineEvent::Kind::Opening);
    engine.stream(EngineEvent::Stream::Audio);
    QCOMPARE(machine.status(), QStringLiteral("Opening media..."));
    engine.buffering(50);
    QCOMPARE(engine.states, opening + States({mediaOpening}));
    engine.buffering(100);
    QCOMPARE(engine.states, opening + States({mediaOpening, mediaOpen}));
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
}

// A stream with a picture plays from its first picture, however full its buffer is before
// it; sound alone plays once its buffer is full.
void OpenStateMachineTest::aPictureWaitsForItself_data() {
    using Stream = EngineEvent::Stream;
    QTest::addColumn<QList<Stream>>("streams");
    QTest::addColumn<States>("buffered"); // after the opening states, at a full buffer
    QTest::addColumn<QString>("status");
    QTest::newRow("sound, then picture")
        << QList{Stream::Audio, Stream::Video} << States{mediaOpening} << "Opening media...";
    QTest::newRow("picture, then sound")
        << QList{Stream::Video, Stream::Audio} << States{mediaOpening} << "Opening media...";
    QTest::newRow("picture alone")
        << QList{Stream::Video} << States{mediaOpening} << "Opening media...";
    QTest::newRow("sound alone") << QList{Stream::Audio} << States{mediaOpening, mediaOpen}
                                 << "Playing";
    QTest::newRow("no stream yet") << QList<Stream>{} << States{mediaLoading} << "Connecting...";
}

void OpenStateMachineTest::aPictureWaitsForItself() {
    QFETCH(QList<EngineEvent::Stream>, streams);
    QFETCH(States, buffered);
    QFETCH(QString, status);
    OpenStateMachine machine(10s);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/tv"));
    engine.report(EngineEvent::Kind::Opening);
    for (const EngineEvent::Stream stream : streams)
        engine.stream(stream);
    engine.buffering(60);
    engine.buffering(100);
    QCOMPARE(engine.states, opening + buffered);
    QCOMPARE(machine.status(), status);
    engine.buffering(100); // libVLC reports a full buffer again
    QCOMPARE(engine.states, opening + buffered);
    engine.report(EngineEvent::Kind::Picture);
    QCOMPARE(engine.states.last(), mediaOpen);
    QCOMPARE(engine.states.count(mediaOpen), 1);
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
}

void OpenStateMachineTest::endAfterPlayingReconnects_data() {
    QTest::addColumn<std::optional<EngineEvent::Kind>>("ending"); // none: the stream goes silent
    QTest::newRow("server closed") << std::optional(EngineEvent::Kind::End);
    QTest::newRow("connection broke") << std::optional(EngineEvent::Kind::Error);
    QTest::newRow("no progress") << std::optional<EngineEvent::Kind>();
}

void OpenStateMachineTest::endAfterPlayingReconnects() {
    QFETCH(std::optional<EngineEvent::Kind>, ending);
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    const QString url = QStringLiteral("http://127.0.0.1:1/a");
    machine.open(url);
    engine.play();
    engine.states.clear();
    if (ending) {
        engine.report(*ending);
        QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
    }
    QTRY_COMPARE(engine.opened.size(), 2);
    QCOMPARE(engine.stoppedAt.size(), 1); // the engine let go of the stream that ended
    QVERIFY(engine.openedAt[1] - engine.openedAt[0] >= 100); // the interval
    if (!ending) { // silent from its first picture on: waiting, then stalled
        QVERIFY(engine.stoppedAt[0] - engine.openedAt[0] >= 300); // the stall limit
        QCOMPARE(engine.states.takeFirst(), mediaLoading);
    }
    QCOMPARE(engine.opened.last(), url);
    QCOMPARE(engine.states, (States{mediaChanging, mediaLocating}));
    engine.report(EngineEvent::Kind::Opening);
    engine.buffering(40);
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
    engine.stream(EngineEvent::Stream::Video);
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
    engine.report(EngineEvent::Kind::Picture);
    QCOMPARE(engine.states, opening + States({mediaLoading, mediaOpening, mediaOpen}));
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
}

void OpenStateMachineTest::progressKeepsAStreamAlive_data() {
    QTest::addColumn<EngineEvent::Stream>("stream");
    QTest::addColumn<bool>("newPictures");
    QTest::addColumn<bool>("newSound");
    QTest::addColumn<bool>("alive");
    const auto video = EngineEvent::Stream::Video;
    const auto audio = EngineEvent::Stream::Audio;
    QTest::newRow("moving picture") << video << true << false << true;
    QTest::newRow("still picture, sound moving") << video << false << true << false;
    QTest::newRow("sound alone") << audio << false << true << true;
    QTest::newRow("sound alone, nothing decoded") << audio << false << false << false;
}

void OpenStateMachineTest::progressKeepsAStreamAlive() {
    QFETCH(EngineEvent::Stream, stream);
    QFETCH(bool, newPictures);
    QFETCH(bool, newSound);
    QFETCH(bool, alive);
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.report(EngineEvent::Kind::Opening);
    engine.stream(stream);
    engine.report(EngineEvent::Kind::Picture); // sound alone: as the full buffer starts it
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 4 * 300) { // the stall limit four times over
        engine.progress(newPictures, newSound);
        engine.report(EngineEvent::Kind::Data); // the bytes come all along
        QTest::qWait(75);
    }
    if (!alive) { // stalled long ago, and reconnected
        QVERIFY(engine.opened.size() > 1);
        return;
    }
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
    QCOMPARE(engine.opened.size(), 1);
    QTRY_COMPARE(machine.status(), QStringLiteral("Reconnecting (1)...")); // then silence
}

// Refused tries come an interval apart, each on the status line, until the warning; then
// they go on without a state until one plays.
void OpenStateMachineTest::triesAreShownThenWarnedThenGoOnUnseen() {
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.play();
    engine.report(EngineEvent::Kind::End);
    const qint64 lostAt = engine.stoppedAt.last();
    int tryNumber = 0;
    while (!engine.states.contains(playlistOpenNoMedia)) {
        ++tryNumber;
        engine.states.clear();
        QTRY_COMPARE(engine.opened.size(), tryNumber + 1);
        const qint64 apart = engine.openedAt.last() - engine.openedAt[tryNumber - 1];
        QVERIFY2(
            apart >= 100 && apart < 250,
            qPrintable(QStringLiteral("try %1 %2 ms after the last").arg(tryNumber).arg(apart)));
        QCOMPARE(machine.status(), QStringLiteral("Reconnecting (%1)...").arg(tryNumber));
        QCOMPARE(engine.states, (States{mediaChanging, mediaLocating}));
        engine.report(EngineEvent::Kind::Opening);
        engine.report(EngineEvent::Kind::Error);
    }
    QVERIFY2(engine.stoppedAt.last() - lostAt >= 1000 && engine.stoppedAt.last() - lostAt < 1300,
             qPrintable(QString::number(engine.stoppedAt.last() - lostAt)));
    QCOMPARE(engine.states.last(), playlistOpenNoMedia);
    QCOMPARE(engine.states.count(playlistOpenNoMedia), 1);
    QCOMPARE(machine.status(), QStringLiteral("Connection not found"));

    engine.states.clear();
    for (int unseen = 1; unseen <= 3; ++unseen) {
        QTRY_COMPARE(engine.opened.size(), tryNumber + 1 + unseen);
        engine.report(EngineEvent::Kind::Opening);
        engine.report(EngineEvent::Kind::Error);
    }
    QTRY_COMPARE(engine.opened.size(), tryNumber + 5);
    engine.report(EngineEvent::Kind::Opening);
    engine.buffering(50);
    QCOMPARE(engine.states, States{});
    QCOMPARE(machine.status(), QStringLiteral("Connection not found"));
    engine.stream(EngineEvent::Stream::Video);
    engine.report(EngineEvent::Kind::Picture);
    QCOMPARE(engine.states, States{mediaOpen});
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
    engine.report(EngineEvent::Kind::End); // lost again: shown from the first try on
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
}

// Nothing shown for the wait limit: the status says the player waits for data, as while it
// buffers, and says "Playing" again when it comes; the stream is kept meanwhile. Pictures
// tell it for a picture, decoded sound for sound alone; bytes alone do not.
void OpenStateMachineTest::aStallIsShownAndPlayingComesBack_data() {
    QTest::addColumn<EngineEvent::Stream>("stream");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("television") << EngineEvent::Stream::Video << 100;
    QTest::newRow("radio") << EngineEvent::Stream::Audio << 200;
}

void OpenStateMachineTest::aStallIsShownAndPlayingComesBack() {
    QFETCH(EngineEvent::Stream, stream);
    QFETCH(int, waitMs);
    const bool video = stream == EngineEvent::Stream::Video;
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.report(EngineEvent::Kind::Opening);
    engine.stream(stream);
    engine.buffering(100); // sound alone plays from here
    engine.report(EngineEvent::Kind::Picture);
    engine.states.clear();
    QElapsedTimer clock;
    clock.start();
    engine.progress(false);                 // nothing new shown
    engine.report(EngineEvent::Kind::Data); // bytes that show nothing
    QTRY_COMPARE(machine.status(), QStringLiteral("Buffering (0%)"));
    QVERIFY2(clock.elapsed() >= waitMs - 10 && clock.elapsed() < waitMs + 300,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(engine.states, States{mediaLoading});
    engine.progress(false);
    QCOMPARE(machine.status(), QStringLiteral("Buffering (0%)"));
    engine.progress(video, !video);
    QCOMPARE(engine.states, (States{mediaLoading, mediaOpen}));
    QCOMPARE(machine.status(), QStringLiteral("Playing"));
    QCOMPARE(engine.opened.size(), 1);
}

void OpenStateMachineTest::bytesBackAfterAGapKeepTheConnection_data() {
    QTest::addColumn<int>("gapMs"); // between the bytes of the stream
    QTest::addColumn<bool>("kept");
    QTest::newRow("bytes after a gap") << 200 << true;
    QTest::newRow("bytes without a gap") << 25 << false; // pictures that all come too late
}

// Bytes that come back after a gap give the engine the stall limit again to show them.
void OpenStateMachineTest::bytesBackAfterAGapKeepTheConnection() {
    QFETCH(int, gapMs);
    QFETCH(bool, kept);
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/radio"));
    engine.play();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) { // past the stall limit since the last picture
        engine.report(EngineEvent::Kind::Data);
        QTest::qWait(gapMs);
    }
    QCOMPARE(engine.opened.size(), kept ? 1 : 2);
    QCOMPARE(machine.status(),
             kept ? QStringLiteral("Buffering (0%)") : QStringLiteral("Reconnecting (1)..."));
}

void OpenStateMachineTest::aReachableServerOpensTheStalledStreamAfresh_data() {
    QTest::addColumn<EngineEvent::Stream>("stream");
    QTest::addColumn<int>("bytesEveryMs"); // while nothing is shown; 0: no bytes at all
    QTest::addColumn<bool>("pictures");    // new ones with the bytes
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("bytesBack"); // after the probe was asked for, before its answer
    QTest::addColumn<int>("reopenMs");   // from the first open to the fresh one; -1: kept
    const auto video = EngineEvent::Stream::Video;
    const auto audio = EngineEvent::Stream::Audio;
    QTest::newRow("television, no bytes") << video << 0 << false << 100 << false << 300;
    QTest::newRow("radio, no bytes") << audio << 0 << false << 100 << false << 300;
    QTest::newRow("no bytes, within the interval") << video << 0 << false << 1000 << false << 1000;
    QTest::newRow("television, bytes back first") << video << 0 << false << 100 << true << -1;
    QTest::newRow("radio, bytes back first") << audio << 0 << false << 100 << true << -1;
    QTest::newRow("bytes too late to show") << video << 50 << false << 100 << false << -1;
    QTest::newRow("playing") << video << 50 << true << 100 << false << -1;
}

// No bytes for a while and nothing shown: the server is probed, and its answer drops the
// stalled stream for a fresh open, no sooner than the interval after the last one began.
// Bytes that come on (too late to show, or back before the answer) keep the stream.
void OpenStateMachineTest::aReachableServerOpensTheStalledStreamAfresh() {
    QFETCH(EngineEvent::Stream, stream);
    QFETCH(int, bytesEveryMs);
    QFETCH(bool, pictures);
    QFETCH(int, intervalMs);
    QFETCH(bool, bytesBack);
    QFETCH(int, reopenMs);
    OpenStateMachine machine(10s, player::ReconnectPolicy{std::chrono::milliseconds(intervalMs),
                                                          10s, 5s, 100ms, 200ms, 300ms});
    ScriptedEngine engine(machine);
    QList<quint64> probed;
    connect(&machine, &OpenStateMachine::probeRequested, this,
            [&probed](quint64 generation) { probed.append(generation); });
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.report(EngineEvent::Kind::Opening);
    engine.stream(stream);
    engine.buffering(100);
    engine.report(EngineEvent::Kind::Picture);
    engine.report(EngineEvent::Kind::Data);
    QElapsedTimer clock;
    clock.start();
    if (bytesEveryMs == 0) {
        QTRY_COMPARE_WITH_TIMEOUT(probed.size(), 1, 2000);
        QVERIFY2(clock.elapsed() >= 290 && clock.elapsed() < 600,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(probed.first(), engine.generations.last());
        QCOMPARE(machine.status(), QStringLiteral("Buffering (0%)"));
    }
    while (bytesEveryMs > 0 && clock.elapsed() < 600) {
        engine.report(EngineEvent::Kind::Data);
        if (pictures)
            engine.progress(true);
        QTest::qWait(bytesEveryMs);
    }
    if (bytesBack)
        engine.report(EngineEvent::Kind::Data);
    engine.report(EngineEvent::Kind::Reachable);
    if (reopenMs < 0) {
        QCOMPARE(probed.size(), bytesEveryMs == 0 ? 1 : 0);
        QCOMPARE(engine.stoppedAt.size(), 0);
        QCOMPARE(engine.opened.size(), 1);
        return;
    }
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
    QCOMPARE(engine.stoppedAt.size(), 1);
    QTRY_COMPARE(engine.opened.size(), 2);
    QVERIFY2(engine.openedAt[1] - engine.openedAt[0] >= reopenMs,
             qPrintable(QString::number(engine.openedAt[1] - engine.openedAt[0])));
    QCOMPARE(probed.size(), 1);
}

void OpenStateMachineTest::aTryThatPlaysStartsTheCountAgain() {
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.play();
    engine.report(EngineEvent::Kind::End);
    QTRY_COMPARE(engine.opened.size(), 2);
    engine.report(EngineEvent::Kind::Error); // try 1 fails
    QTRY_COMPARE(engine.opened.size(), 3);
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (2)..."));
    engine.play(); // try 2 plays
    engine.report(EngineEvent::Kind::End);
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
}

void OpenStateMachineTest::pendingTryIsCancelled_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("status");
    const QString a = QStringLiteral("http://127.0.0.1:1/a");
    const QString b = QStringLiteral("http://127.0.0.1:1/b");
    QTest::newRow("stop") << "stop" << QStringList{a} << "Stopped";
    QTest::newRow("another address") << b << QStringList{a, b} << "Connecting...";
    QTest::newRow("the same address") << a << QStringList{a, a} << "Connecting...";
    QTest::newRow("no address") << "" << QStringList{a} << "Ready";
}

void OpenStateMachineTest::pendingTryIsCancelled() {
    QFETCH(QString, action);
    QFETCH(QStringList, opened);
    QFETCH(QString, status);
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.play();
    engine.report(EngineEvent::Kind::End);
    QCOMPARE(machine.status(), QStringLiteral("Reconnecting (1)..."));
    if (action == u"stop")
        machine.stop();
    else
        machine.open(action);
    QCOMPARE(machine.status(), status);
    QTest::qWait(2 * 100); // two intervals
    QCOMPARE(engine.opened, opened);
    QCOMPARE(machine.status(), status);
    if (opened.size() == 2) { // a new address that never plays is not retried
        engine.report(EngineEvent::Kind::Error);
        QCOMPARE(machine.status(), QStringLiteral("Connection not found"));
    }
}

void OpenStateMachineTest::unseenTriesEnd_data() {
    QTest::addColumn<QString>("action"); // "stop", or the address put
    QTest::addColumn<QString>("status");
    QTest::newRow("stop") << "stop"
                          << "Stopped";
    QTest::newRow("another address") << "http://127.0.0.1:1/b"
                                     << "Connecting...";
}

// The tries after the warning end as those before it do.
void OpenStateMachineTest::unseenTriesEnd() {
    QFETCH(QString, action);
    QFETCH(QString, status);
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.play();
    engine.report(EngineEvent::Kind::End);
    while (!engine.states.contains(playlistOpenNoMedia)) {
        const qsizetype opened = engine.opened.size();
        QTRY_COMPARE(engine.opened.size(), opened + 1);
        engine.report(EngineEvent::Kind::Error);
    }
    const qsizetype opened = engine.opened.size();
    QTRY_COMPARE(engine.opened.size(), opened + 1); // an unseen try
    if (action == u"stop")
        machine.stop();
    else
        machine.open(action);
    QCOMPARE(machine.status(), status);
    QTest::qWait(3 * 100); // three intervals
    QCOMPARE(engine.opened.size(), opened + (action == u"stop" ? 1 : 2));
    QCOMPARE(machine.status(), status);
}

void OpenStateMachineTest::neverPlayedIsNotRetried() {
    OpenStateMachine machine(10s, quickReconnect);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    engine.report(EngineEvent::Kind::Opening);
    engine.stream(EngineEvent::Stream::Video);
    engine.report(EngineEvent::Kind::End);
    QCOMPARE(engine.states.last(), playlistOpenNoMedia);
    QCOMPARE(machine.status(), QStringLiteral("Connection not found"));
    QTest::qWait(2 * 100); // two intervals
    QCOMPARE(engine.opened.size(), 1);
    machine.play(); // only the user opens it again
    QCOMPARE(engine.opened.size(), 2);
}

void OpenStateMachineTest::silentEntriesGiveWayToTheNext() {
    OpenStateMachine machine(200ms);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/list.asx"));
    engine.playlist(
        {QStringLiteral("mms://127.0.0.1:1/first"), QStringLiteral("http://127.0.0.1:1/second")});
    QCOMPARE(engine.opened.last(), QStringLiteral("mms://127.0.0.1:1/first"));
    engine.report(EngineEvent::Kind::Opening); // then nothing, as from a silent server
    QTRY_COMPARE(engine.opened.last(), QStringLiteral("http://127.0.0.1:1/second"));
    QTRY_COMPARE(engine.states.last(), playlistOpenNoMedia);
    QCOMPARE(machine.status(), QStringLiteral("Connection not found"));
    QCOMPARE(engine.opened.size(), 3);
}

// The address's time limit holds for all its entries together; one that never answers
// gives way to the next sooner.
void OpenStateMachineTest::aPlaylistOfDeadEntriesEndsInTime() {
    OpenStateMachine machine(400ms);
    ScriptedEngine engine(machine);
    machine.open(QStringLiteral("http://127.0.0.1:1/list.asx"));
    QStringList entries;
    for (int i = 0; i < 10; ++i)
        entries.append(QStringLiteral("mms://127.0.0.1:1/dead%1").arg(i));
    engine.playlist(entries);
    QTRY_COMPARE(engine.states.last(), playlistOpenNoMedia);
    QCOMPARE(machine.status(), QStringLiteral("Connection not found"));
    QCOMPARE(engine.stoppedAt.size(), 1);
    QVERIFY(engine.stoppedAt.last() >= 400);
    // An entry waited a quarter of the limit: four or five were tried, not all ten.
    QVERIFY2(engine.opened.size() >= 1 + 4 && engine.opened.size() <= 1 + 5,
             qPrintable(QString::number(engine.opened.size())));
}

void OpenStateMachineTest::aHandlerMayPutAnotherAddress() {
    OpenStateMachine machine(10s);
    ScriptedEngine engine(machine);
    QObject::connect(&machine, &OpenStateMachine::openStateChanged, &machine,
                     [&](std::int32_t state) {
                         if (state == mediaLocating && machine.url().endsWith(u"/a"))
                             machine.open(QStringLiteral("http://127.0.0.1:1/b"));
                     });
    machine.open(QStringLiteral("http://127.0.0.1:1/a"));
    QCOMPARE(engine.opened, QStringList{QStringLiteral("http://127.0.0.1:1/b")});
    QCOMPARE(engine.states, (States{mediaChanging, mediaLocating, mediaChanging, mediaLocating}));
}

QTEST_GUILESS_MAIN(OpenStateMachineTest)
#include "tst_openstatemachine.moc"
