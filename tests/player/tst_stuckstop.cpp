// A libVLC stop that does not return costs one player instance, not the component: the
// next channel plays on a fresh one, a few instances at most are left to stuck calls
// (then opens fail in open state 6), and all plays again once the calls return.
#include "player/media.h"
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int playLimitMs = 20000;

} // namespace

class StuckStopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aStuckStopLeavesTheNextChannelPlaying();

private:
    QString channel(int index) const;
    void setStuck(bool stuck);

    testing::StreamServer m_server{{
        QStringLiteral("/a=live:clip"),
        QStringLiteral("/b=live:clip"),
    }};
    QString m_trigger;
};

QString StuckStopTest::channel(int index) const {
    return QStringLiteral("http://127.0.0.1:%1/%2")
        .arg(m_server.port())
        .arg(index % 2 == 0 ? QStringLiteral("a") : QStringLiteral("b"));
}

void StuckStopTest::setStuck(bool stuck) {
    QFile trigger(m_trigger);
    QVERIFY(stuck ? trigger.open(QIODevice::WriteOnly) : trigger.remove());
}

void StuckStopTest::initTestCase() {
    m_trigger = qEnvironmentVariable("AMBRIO_STUCK_STOP");
    QVERIFY2(!m_trigger.isEmpty(), "run with the stuck stop preloaded");
    QFile::remove(m_trigger);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void StuckStopTest::aStuckStopLeavesTheNextChannelPlaying() {
    player::Media media(nullptr, testing::testOptions());
    media.setURL(channel(0));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);

    setStuck(true);
    // Each switch leaves one more instance in a stop that never returns.
    for (int left = 1; left <= 3; ++left) {
        QElapsedTimer clock;
        clock.start();
        media.setURL(channel(left));
        QTRY_VERIFY_WITH_TIMEOUT(media.status() != QStringLiteral("Playing"), playLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
        qInfo("instances left: %d, next channel playing after %lld ms", left,
              qlonglong(clock.elapsed()));
    }
    // No more are left behind: the open fails.
    media.setURL(channel(4));
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Connection not found"), playLimitMs);

    setStuck(false); // the stuck calls return, and their instances go
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (media.status() == QStringLiteral("Connection not found"))
                media.setURL(channel(5));
            return testing::showsPicture(media);
        }(),
        playLimitMs);
}

QTEST_MAIN(StuckStopTest)
#include "tst_stuckstop.moc"
