// The component opens a stream that played again by itself when the server closes it or
// goes silent, with the real engine against the loopback stream server; a channel click
// in the real window cancels the try waited for. A server that refuses for a while, or is
// killed and started again, plays within two seconds of its return; so does a stream after
// a blackout of the test's network namespace (an iptables rule), on the connection it had
// when that delivers again first, and a server that takes connections but sends nothing is
// opened afresh, once per stall.
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace player::openState;
using namespace std::chrono_literals;
using testing::StreamServer;

namespace {

constexpr int playLimitMs = 20000;

// Each open state with the status text the component showed when raising it.
struct Raised {
    std::int32_t state;
    QString status;
    bool operator==(const Raised&) const = default;
};

class RaisedLog {
public:
    explicit RaisedLog(player::Media& media) {
        QObject::connect(&media, &player::Media::OpenStateChange, &media,
                         [this, &media](std::int32_t state) {
                             raised.append({state, media.status()});
                         });
    }
    int count(std::int32_t state) const {
        return int(std::ranges::count(raised, state, &Raised::state));
    }
    QList<Raised> raised;
};

// What a reconnect try raises first, with its number in the status text.
QList<Raised> tryStart(int number) {
    const QString text = QStringLiteral("Reconnecting (%1)...").arg(number);
    return {{mediaChanging, text}, {mediaLocating, text}, {mediaConnecting, text}};
}

player::MediaOptions reconnecting(std::chrono::milliseconds interval) {
    player::MediaOptions options = testing::testOptions(5s);
    options.reconnect.interval = interval;
    options.reconnect.warnAfter = 3s;
    options.reconnect.stallLimit = 1500ms;
    return options;
}

// The server's return is "back"; the component plays again within this of it.
constexpr qint64 backLimitMs = 2000;

// Lets the outage last, checking on the way that the status says the player reconnects.
void holdOutage(const player::Media& media, qint64 ms) {
    QElapsedTimer outage;
    outage.start();
    while (outage.elapsed() < ms) {
        QTest::qWait(50);
        QVERIFY2(media.status().startsWith(u"Reconnecting ("), qPrintable(media.status()));
    }
}

// Milliseconds from now until the component says "Playing" (and shows a picture, unless
// the stream is sound alone); -1 when it does not.
qint64 timeToPlay(const player::Media& media, bool picture = true) {
    QElapsedTimer clock;
    clock.start();
    const auto playing = [&] {
        return (!picture || testing::showsPicture(media)) && media.status() == u"Playing";
    };
    if (!QTest::qWaitFor(playing, playLimitMs))
        return -1;
    return clock.elapsed();
}

// iptables rules in the test's own network namespace that drop the packets to and from
// the port (those the match picks; all of them without one) while they live.
class DropRules {
public:
    explicit DropRules(quint16 port, QStringList match = {})
        : m_port(QString::number(port))
        , m_match(std::move(match)) {
        m_made = run(QStringLiteral("-I"), QStringLiteral("--sport")) &&
                 run(QStringLiteral("-I"), QStringLiteral("--dport"));
    }
    ~DropRules() { lift(); }
    bool isMade() const { return m_made; }
    // Packets the rules dropped so far.
    qint64 dropped() const {
        QProcess list;
        list.start(QStringLiteral("iptables"),
                   {QStringLiteral("-L"), QStringLiteral("INPUT"), QStringLiteral("-v"),
                    QStringLiteral("-x"), QStringLiteral("-n")});
        list.waitForFinished();
        qint64 packets = 0;
        for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
            if (line.contains("DROP") && line.contains(m_port.toLatin1()))
                packets += line.simplified().split(' ').value(0).toLongLong();
        return packets;
    }
    void lift() {
        if (std::exchange(m_made, false)) {
            run(QStringLiteral("-D"), QStringLiteral("--sport"));
            run(QStringLiteral("-D"), QStringLiteral("--dport"));
        }
    }

private:
    bool run(const QString& action, const QString& side) const {
        const QStringList rule = QStringList{action,
                                             QStringLiteral("INPUT"),
                                             QStringLiteral("-i"),
                                             QStringLiteral("lo"),
                                             QStringLiteral("-p"),
                                             QStringLiteral("tcp"),
                                             side,
                                             m_port} +
                                 m_match +
                                 QStringList{QStringLiteral("-j"), QStringLiteral("DROP")};
        QProcess iptables;
        iptables.start(QStringLiteral("iptables"), rule);
        return iptables.waitForFinished() && iptables.exitStatus() == QProcess::NormalExit &&
               iptables.exitCode() == 0;
    }

    QString m_port;
    QStringList m_match;
    bool m_made = false;
};

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void streamThatPlayedIsOpenedAgain_data();
    void streamThatPlayedIsOpenedAgain();
    void warnsAfterTryingThenTriesUnseen_data();
    void warnsAfterTryingThenTriesUnseen();
    void refusingServerPlaysOnItsReturn_data();
    void refusingServerPlaysOnItsReturn();
    void restartedServerPlaysOnItsReturn();
    void blackoutPlaysSoonAfterTheNetworkReturns_data();
    void blackoutPlaysSoonAfterTheNetworkReturns();
    void silentReachableServerIsOpenedAfresh();
    void nothingIsProbedThroughAProxy();
    void lossIsRiddenOut();
    void pendingTryIsCancelled_data();
    void pendingTryIsCancelled();
    void channelClickCancelsThePendingTry();
    void streamThatNeverPlayedIsNotRetried();

private:
    // Plays the path, then waits until its stream has ended and a try is waited for.
    void playUntilDropped(player::Media& media, const QString& path);
    // The file that makes a gated route refuse while it exists.
    QString gate(const QString& name) const { return m_gates.filePath(name); }

    QTemporaryDir m_gates;
    StreamServer m_server{{
        QStringLiteral("/closes=drop:clip:2"),
        // A refusal fails one try.
        QStringLiteral("/closes-then-fails-a-try=drop:clip:2:after=1"),
        QStringLiteral("/closes-for-good=drop:clip:2:after=1000"),
        // Silent once it has played, the connection kept open.
        QStringLiteral("/goes-silent=stall:clip:2"),
        QStringLiteral("/other=live:clip"),
        QStringLiteral("/refuses=close"),
        QStringLiteral("/gated-503=gated:503:clip:3:%1").arg(gate(QStringLiteral("503"))),
        QStringLiteral("/gated-503retry=gated:503retry:clip:3:%1")
            .arg(gate(QStringLiteral("503retry"))),
        QStringLiteral("/gated-close=gated:close:clip:3:%1").arg(gate(QStringLiteral("close"))),
        QStringLiteral("/radio=sound:mp3"),
    }};
};

void ReconnectTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// A row that failed may have left its server refusing: the next row finds it answering.
void ReconnectTest::cleanup() {
    for (const QString& name : QDir(m_gates.path()).entryList(QDir::Files))
        QFile::remove(m_gates.filePath(name));
}

void ReconnectTest::playUntilDropped(player::Media& media, const QString& path) {
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Reconnecting (1)..."), playLimitMs);
}

void ReconnectTest::streamThatPlayedIsOpenedAgain_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tries");
    QTest::newRow("server closes") << "/closes" << 1;
    QTest::newRow("server closes, then fails a try") << "/closes-then-fails-a-try" << 2;
    QTest::newRow("no data for the silence limit") << "/goes-silent" << 1;
}

void ReconnectTest::streamThatPlayedIsOpenedAgain() {
    QFETCH(QString, path);
    QFETCH(int, tries);
    player::Media media(nullptr, reconnecting(5s)); // the first try is waited for
    RaisedLog log(media);
    playUntilDropped(media, path);
    QCOMPARE(log.count(mediaOpen), 1);
    QCOMPARE(m_server.openConnections(path), 0); // the engine let go of the dead stream
    log.raised.clear();

    QTRY_VERIFY_WITH_TIMEOUT(log.count(mediaOpen) == 1, playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QCOMPARE(log.count(mediaChanging), tries);
    QCOMPARE(log.count(playlistOpenNoMedia), 0);
    for (int number = 1; number <= tries; ++number) {
        const qsizetype at = log.raised.indexOf(tryStart(number).first());
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("try %1 not raised").arg(number)));
        QCOMPARE(log.raised.mid(at, 3), tryStart(number));
    }
    QCOMPARE(log.raised.last(), (Raised{mediaOpen, QStringLiteral("Playing")}));
    QVERIFY(m_server.requestCount(path) >= 1 + tries);
}

void ReconnectTest::warnsAfterTryingThenTriesUnseen_data() {
    QTest::addColumn<bool>("programs"); // the program's own times, or scaled down
    QTest::addColumn<int>("warnMs");    // from the loss to the warning, at least
    QTest::addColumn<int>("minTries");  // shown before it
    QTest::addColumn<int>("maxTries");
    // Three seconds of tries 0.3 s apart.
    QTest::newRow("scaled down") << false << 3000 << 8 << 12;
    // A minute of tries a second apart; under the label long.
    QTest::newRow("the program's own") << true << 60000 << 55 << 62;
}

// Refused for longer than the warning takes: the warning shows once, the tries go on
// unseen, and the stream plays as the server answers again.
void ReconnectTest::warnsAfterTryingThenTriesUnseen() {
    QFETCH(bool, programs);
    QFETCH(int, warnMs);
    QFETCH(int, minTries);
    QFETCH(int, maxTries);
    if (programs && !qEnvironmentVariableIsSet("AMBRIO_RECONNECT_MINUTE"))
        QSKIP("a minute of tries: tst_reconnect_minute, under the label long");
    player::Media media(nullptr, programs ? testing::testOptions(5s) : reconnecting(300ms));
    RaisedLog log(media);
    const QString path = QStringLiteral("/gated-503");
    const QString gated = gate(QStringLiteral("503"));
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QVERIFY(QFile(gated).open(QIODevice::WriteOnly));
    // As raised: the first try is refused at once, and its number shows only that long.
    const Raised firstTry{mediaChanging, QStringLiteral("Reconnecting (1)...")};
    QTRY_VERIFY_WITH_TIMEOUT(log.raised.contains(firstTry), playLimitMs);
    QElapsedTimer lost;
    lost.start();
    log.raised.clear();
    QTRY_VERIFY_WITH_TIMEOUT(log.count(playlistOpenNoMedia) == 1, warnMs + playLimitMs);
    qInfo("warned after %lld ms", lost.elapsed());
    QVERIFY(lost.elapsed() >= warnMs - 1000); // counted from the loss, a moment earlier
    QCOMPARE(log.count(mediaOpen), 0);
    QList<int> numbers; // of the tries shown
    for (const Raised& raised : log.raised)
        if (raised.state == mediaChanging)
            numbers.append(raised.status.sliced(14).chopped(4).toInt()); // "Reconnecting (N)..."
    QVERIFY2(numbers.size() >= minTries && numbers.size() <= maxTries,
             qPrintable(QString::number(numbers.size())));
    for (qsizetype i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], numbers[i - 1] + 1);
    QCOMPARE(log.raised.last(),
             (Raised{playlistOpenNoMedia, QStringLiteral("Connection not found")}));
    QVERIFY(media.picture().isNull());

    const int requests = m_server.requestCount(path);
    log.raised.clear();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(path) >= requests + 3, playLimitMs);
    QCOMPARE(log.raised, QList<Raised>{}); // the warning stays on the status line
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
    QVERIFY(QFile::remove(gated));
    const qint64 back = timeToPlay(media);
    qInfo("back after %lld ms", back);
    QVERIFY2(back >= 0 && back < backLimitMs, qPrintable(QString::number(back)));
    QCOMPARE(log.raised.last(), (Raised{mediaOpen, QStringLiteral("Playing")}));
    QCOMPARE(log.count(mediaChanging), 0);
}

// The program's own reconnect times: each refusal that costs the server nothing is tried
// again soon enough to play within two seconds of the server's return.
void ReconnectTest::refusingServerPlaysOnItsReturn_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("outageMs");
    QTest::newRow("503 for 20 s") << "503" << 20000;
    QTest::newRow("503 with Retry-After for 5 s") << "503retry" << 5000;
    QTest::newRow("closed without a byte for 5 s") << "close" << 5000;
}

void ReconnectTest::refusingServerPlaysOnItsReturn() {
    QFETCH(QString, refusal);
    QFETCH(int, outageMs);
    player::Media media(nullptr, testing::testOptions(5s));
    const QString path = QStringLiteral("/gated-") + refusal;
    const QString gated = gate(refusal);
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QVERIFY(QFile(gated).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(media.status().startsWith(u"Reconnecting ("), playLimitMs);
    const int requests = m_server.requestCount(path);
    holdOutage(media, outageMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_server.requestCount(path) >= requests + outageMs / 2000); // tried on and on
    QVERIFY(QFile::remove(gated));
    const qint64 back = timeToPlay(media);
    qInfo("%s: back after %lld ms", qPrintable(refusal), back);
    QVERIFY2(back >= 0 && back < backLimitMs, qPrintable(QString::number(back)));
}

// Killed, the server's connections close and every try is refused until it listens again.
void ReconnectTest::restartedServerPlaysOnItsReturn() {
    StreamServer server{{QStringLiteral("/tv=live:clip")}};
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    player::Media media(nullptr, testing::testOptions(5s));
    media.setURL(server.url(QStringLiteral("/tv")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(media.status().startsWith(u"Reconnecting ("), playLimitMs);
    holdOutage(media, 15000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const qint64 back = timeToPlay(media);
    qInfo("back after %lld ms", back);
    QVERIFY2(back >= 0 && back < backLimitMs, qPrintable(QString::number(back)));
}

void ReconnectTest::blackoutPlaysSoonAfterTheNetworkReturns_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("blackoutMs");
    QTest::addColumn<bool>("kept"); // TCP brings the connection back before a probe gets through
    QTest::newRow("television") << "/other" << 10000 << false;
    QTest::newRow("radio") << "/radio" << 10000 << false;
    QTest::newRow("television, a second") << "/other" << 1000 << true;
}

// No packet either way for a while: the status says the player waits for data within a
// second of what it shows stopping, and "Playing" within two seconds of the network's
// return: on the same connection when it delivers again first, else after one fresh open,
// for TCP's retransmission back-off holds the stalled one seconds longer.
void ReconnectTest::blackoutPlaysSoonAfterTheNetworkReturns() {
    QFETCH(QString, path);
    QFETCH(int, blackoutMs);
    QFETCH(bool, kept);
    player::Media media(nullptr, testing::testOptions(5s));
    RaisedLog log(media);
    const int requests = m_server.requestCount(path);
    media.setURL(m_server.url(path));
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    log.raised.clear();
    QElapsedTimer clock;
    clock.start();
    DropRules blackout(m_server.port());
    QVERIFY2(blackout.isMade(), "iptables made no rule (tools/setup.sh --tests installs it)");
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Buffering (0%)"), 10000);
    const qint64 waiting = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= blackoutMs, blackoutMs + 5000); // the blackout
    QCOMPARE(media.status(), QStringLiteral("Buffering (0%)"));
    const qint64 dropped = blackout.dropped();
    blackout.lift();
    const qint64 back = timeToPlay(media, false);
    qInfo("%s, %d ms: waiting after %lld ms, %lld packets dropped, back after %lld ms",
          qPrintable(path), blackoutMs, waiting, dropped, back);
    QVERIFY2(dropped > 0, "the blackout touched no packet");
    QVERIFY2(back >= 0, "never played again");
    QVERIFY2(back < backLimitMs, qPrintable(QString::number(back)));
    const Raised waited{mediaLoading, QStringLiteral("Buffering (0%)")};
    const Raised playing{mediaOpen, QStringLiteral("Playing")};
    if (kept) {
        QCOMPARE(log.raised, (QList<Raised>{waited, playing}));
        QCOMPARE(m_server.requestCount(path), requests + 1); // the one connection all along
    } else {
        QCOMPARE(log.raised.first(), waited);
        QCOMPARE(log.raised.mid(1, 3), tryStart(1));
        QCOMPARE(log.raised.last(), playing);
        QCOMPARE(log.count(mediaChanging), 1);
        QCOMPARE(m_server.requestCount(path), requests + 2); // one fresh open
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server.openConnections(path), 1, playLimitMs);
}

// The server takes connections but sends nothing after the first two seconds of each: once
// the stall has lasted about two seconds, a fresh open, which plays; then the same again, a
// fresh open for each stall and none between, long before the stall limit (15 s).
void ReconnectTest::silentReachableServerIsOpenedAfresh() {
    const QString path = QStringLiteral("/goes-silent");
    player::Media media(nullptr, testing::testOptions(5s));
    RaisedLog log(media);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> changedAt; // a new open began
    connect(&media, &player::Media::OpenStateChange, this,
            [&changedAt, &clock](std::int32_t state) {
                if (state == mediaChanging)
                    changedAt.append(clock.elapsed());
            });
    const int requests = m_server.requestCount(path);
    media.setURL(m_server.url(path));
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Buffering (0%)"), playLimitMs);
    const qint64 waiting = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(path) == requests + 3, 3 * playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QStringList opens;
    for (qint64 at : changedAt)
        opens.append(QString::number(at));
    qInfo("waiting after %lld ms, opens at %s ms", waiting, qPrintable(opens.join(u", ")));
    QCOMPARE(changedAt.size(), 3);
    // Not at once: the probe waits for 2 s without bytes, the first of them still showing
    // the pictures libVLC held.
    QVERIFY2(changedAt[1] - waiting >= 500 && changedAt[1] - waiting < 3000,
             qPrintable(QString::number(changedAt[1] - waiting)));
    QVERIFY2(changedAt[2] - changedAt[1] >= 3000, qPrintable(QString::number(changedAt[2])));
    QCOMPARE(log.count(mediaOpen), 3); // each fresh open played before the next
    QCOMPARE(log.count(playlistOpenNoMedia), 0);
    QCOMPARE(m_server.openConnections(path), 1);
}

// A proxy takes connections whatever the server does, and its server is not the one the
// stream's connection went to: nothing is probed, and the stall limit (4 s here) ends the
// stall. A second stream server stands in for the proxy, answering the absolute address it
// is asked for; a probe of that address's own server would be answered.
void ReconnectTest::nothingIsProbedThroughAProxy() {
    const QString path = QStringLiteral("/goes-silent");
    const QString address = m_server.url(path);
    StreamServer proxy{{address + QStringLiteral("=stall:clip:2")}};
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    const QByteArray named = qgetenv("http_proxy");
    qputenv("http_proxy", proxy.url({}).toUtf8());
    const auto restore = qScopeGuard([&named] { qputenv("http_proxy", named); });
    player::MediaOptions options = testing::testOptions(5s);
    options.reconnect.stallLimit = 4s;
    player::Media media(nullptr, options);
    const int requests = m_server.requestCount(path);
    media.setURL(address);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Buffering (0%)"), playLimitMs);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(proxy.requestCount(address) == 2, playLimitMs);
    qInfo("opened afresh %lld ms after waiting", clock.elapsed());
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server.requestCount(path), requests); // every request went to the proxy
}

// One packet in fifty lost either way for ten seconds: TCP's own recovery, which the
// player rides out on the connection it has.
void ReconnectTest::lossIsRiddenOut() {
    const QString path = QStringLiteral("/other");
    player::Media media(nullptr, testing::testOptions(5s));
    RaisedLog log(media);
    const int requests = m_server.requestCount(path);
    media.setURL(m_server.url(path));
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    log.raised.clear();
    DropRules loss(m_server.port(), {QStringLiteral("-m"), QStringLiteral("statistic"),
                                     QStringLiteral("--mode"), QStringLiteral("random"),
                                     QStringLiteral("--probability"), QStringLiteral("0.02")});
    QVERIFY2(loss.isMade(), "iptables made no rule (tools/setup.sh --tests installs it)");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QTest::qWait(100);
        QVERIFY2(!media.status().startsWith(u"Reconnecting"), qPrintable(media.status()));
    }
    const qint64 dropped = loss.dropped();
    loss.lift();
    qInfo("%lld packets dropped, %d waits for data", dropped, log.count(mediaLoading));
    QVERIFY2(dropped > 0, "the loss touched no packet");
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media) && media.status() == u"Playing",
                             playLimitMs);
    QCOMPARE(log.count(mediaChanging), 0);
    QCOMPARE(m_server.requestCount(path), requests + 1);
}

void ReconnectTest::pendingTryIsCancelled_data() {
    QTest::addColumn<QString>("next"); // "stop", or the path put next
    QTest::addColumn<QString>("status");
    QTest::newRow("stop") << "stop"
                          << "Stopped";
    QTest::newRow("a new address") << "/other"
                                   << "Playing";
    QTest::newRow("no address") << ""
                                << "Ready";
}

void ReconnectTest::pendingTryIsCancelled() {
    QFETCH(QString, next);
    QFETCH(QString, status);
    player::Media media(nullptr, reconnecting(4s));
    RaisedLog log(media);
    const QString dropped = QStringLiteral("/closes");
    playUntilDropped(media, dropped);
    const int requests = m_server.requestCount(dropped);
    log.raised.clear();
    if (next == u"stop")
        media.controls().stop();
    else
        media.setURL(next.isEmpty() ? QString() : m_server.url(next));

    QTest::qWait(4000); // past the interval: no try may come
    QCOMPARE(m_server.requestCount(dropped), requests);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), status, playLimitMs);
    for (const Raised& raised : log.raised)
        QVERIFY(!raised.status.startsWith(u"Reconnecting"));
    QCOMPARE(m_server.openPaths(), next.startsWith(u'/') ? QStringList{next} : QStringList{});
}

// The real window: a channel button's click puts the channel's address (a host under
// .invalid in this build, which fails at once in the private network).
void ReconnectTest::channelClickCancelsThePendingTry() {
    Kovi window(reconnecting(4s));
    window.show();
    player::Media& media = window.media();
    RaisedLog log(media);
    const QString dropped = QStringLiteral("/closes");
    playUntilDropped(media, dropped);
    const int requests = m_server.requestCount(dropped);
    auto* channel = window.findChild<platform::PictureButton*>(QStringLiteral("vtv1"));
    QVERIFY(channel);
    QTest::mouseClick(channel, Qt::LeftButton);
    QCOMPARE(media.url().contains(u"/vtv1"), true);

    QTRY_VERIFY_WITH_TIMEOUT(log.count(playlistOpenNoMedia) == 1, playLimitMs);
    QTest::qWait(4000); // past the interval
    QCOMPARE(m_server.requestCount(dropped), requests);
    for (const Raised& raised : log.raised)
        QVERIFY(!raised.status.startsWith(u"Reconnecting"));
    QCOMPARE(window.status().caption(), QStringLiteral("Co the khong tim thay ket noi ..."));
}

void ReconnectTest::streamThatNeverPlayedIsNotRetried() {
    player::Media media(nullptr, reconnecting(300ms));
    RaisedLog log(media);
    const QString path = QStringLiteral("/refuses");
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(playlistOpenNoMedia) == 1, playLimitMs);
    const int requests = m_server.requestCount(path);
    QTest::qWait(1500); // five intervals
    QCOMPARE(m_server.requestCount(path), requests);
    QCOMPARE(log.count(mediaChanging), 1);
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
}

QTEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
