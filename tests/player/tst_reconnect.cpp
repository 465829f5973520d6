// The component opens a stream that played again by itself when the server closes it or
// goes silent, with the real engine against the loopback stream server; a channel click
// in the real window cancels the try waited for.
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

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
    const QString text = QStringLiteral("Reconnecting (%1/5)...").arg(number);
    return {{mediaChanging, text}, {mediaLocating, text}, {mediaConnecting, text}};
}

player::MediaOptions reconnecting(std::chrono::milliseconds firstDelay) {
    player::MediaOptions options = testing::testOptions(5s);
    options.reconnect.delays = {firstDelay, 300ms, 300ms, 300ms, 300ms};
    options.reconnect.stallLimit = 1500ms;
    return options;
}

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void streamThatPlayedIsOpenedAgain_data();
    void streamThatPlayedIsOpenedAgain();
    void givesUpAfterTheFifthTry();
    void pendingTryIsCancelled_data();
    void pendingTryIsCancelled();
    void channelClickCancelsThePendingTry();
    void streamThatNeverPlayedIsNotRetried();

private:
    // Plays the path, then waits until its stream has ended and a try is waited for.
    void playUntilDropped(player::Media& media, const QString& path);

    StreamServer m_server{{
        QStringLiteral("/closes=drop:clip:2"),
        // A refusal fails one try.
        QStringLiteral("/closes-then-fails-a-try=drop:clip:2:after=1"),
        QStringLiteral("/closes-for-good=drop:clip:2:after=1000"),
        // Silent once it has played, the connection kept open.
        QStringLiteral("/goes-silent=stall:clip:2"),
        QStringLiteral("/other=live:clip"),
        QStringLiteral("/refuses=close"),
    }};
};

void ReconnectTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void ReconnectTest::playUntilDropped(player::Media& media, const QString& path) {
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Reconnecting (1/5)..."), playLimitMs);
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
    player::Media media(nullptr, reconnecting(300ms));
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

void ReconnectTest::givesUpAfterTheFifthTry() {
    player::Media media(nullptr, reconnecting(300ms));
    RaisedLog log(media);
    playUntilDropped(media, QStringLiteral("/closes-for-good"));
    log.raised.clear();
    QTRY_VERIFY_WITH_TIMEOUT(log.count(playlistOpenNoMedia) == 1, playLimitMs);
    QCOMPARE(log.count(mediaChanging), 5);
    QCOMPARE(log.count(mediaOpen), 0);
    for (int number = 1; number <= 5; ++number)
        QVERIFY(log.raised.contains(tryStart(number).first()));
    QCOMPARE(log.raised.last().state, playlistOpenNoMedia);
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
    QVERIFY(media.picture().isNull());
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
    player::Media media(nullptr, reconnecting(2s));
    RaisedLog log(media);
    const QString dropped = QStringLiteral("/closes");
    playUntilDropped(media, dropped);
    const int requests = m_server.requestCount(dropped);
    log.raised.clear();
    if (next == u"stop")
        media.controls().stop();
    else
        media.setURL(next.isEmpty() ? QString() : m_server.url(next));

    QTest::qWait(2500); // past the first delay: no try may come
    QCOMPARE(m_server.requestCount(dropped), requests);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), status, playLimitMs);
    for (const Raised& raised : log.raised)
        QVERIFY(!raised.status.startsWith(u"Reconnecting"));
    QCOMPARE(m_server.openPaths(), next.startsWith(u'/') ? QStringList{next} : QStringList{});
}

// The real window: a channel button's click puts the channel's address (a host under
// .invalid in this build, which fails at once in the private network).
void ReconnectTest::channelClickCancelsThePendingTry() {
    Kovi window(reconnecting(2s));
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
    QTest::qWait(2500);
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
    QTest::qWait(1500); // all five delays
    QCOMPARE(m_server.requestCount(path), requests);
    QCOMPARE(log.count(mediaChanging), 1);
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
}

QTEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
