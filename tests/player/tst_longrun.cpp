// A long run: one live stream played for AMBRIO_LONGRUN_SECONDS (90 by default), the
// resident memory sampled every 10 s. At the end it may be no more than 5 MB above its
// level at AMBRIO_LONGRUN_BASELINE_SECONDS (20 by default), once the buffers have filled.
#include "player/media.h"
#include "tests/support/mediatesting.h"
#include "tests/support/processprobes.h"
#include "tests/support/streamserverfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace player::openState;

namespace {

constexpr int sampleSeconds = 10;
constexpr qint64 allowedGrowth = 5 << 20;
constexpr int playLimitMs = 20000;

int secondsFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(name, &ok);
    return ok && seconds > 0 ? seconds : fallback;
}

} // namespace

class LongRunTest : public QObject {
    Q_OBJECT

private slots:
    void memoryStaysLevel();
};

void LongRunTest::memoryStaysLevel() {
    const int seconds = secondsFromEnvironment("AMBRIO_LONGRUN_SECONDS", 90);
    const int baselineSeconds = secondsFromEnvironment("AMBRIO_LONGRUN_BASELINE_SECONDS", 20);
    QVERIFY(baselineSeconds < seconds);
    testing::StreamServer server({QStringLiteral("/live=live:clip")});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    player::Media media(nullptr, testing::testOptions());
    media.resize(320, 240);
    media.show();
    QVERIFY(QTest::qWaitForWindowExposed(&media));
    testing::StateLog log(media);
    media.setURL(server.url(QStringLiteral("/live")));
    QTRY_VERIFY_WITH_TIMEOUT(
        media.status() == QStringLiteral("Playing") && !media.picture().isNull(), playLimitMs);
    const QList<std::int32_t> opened = log.states;

    QElapsedTimer clock;
    clock.start();
    qint64 baseline = 0;
    qint64 resident = 0;
    for (int second = sampleSeconds; second <= seconds; second += sampleSeconds) {
        QTest::qWait(int(second * 1000 - clock.elapsed())); // the next sample is due
        resident = testing::residentBytes();
        if (second == baselineSeconds)
            baseline = resident;
        qInfo("%4d s: %lld KiB resident", second, qlonglong(resident / 1024));
        QCOMPARE(media.status(), QStringLiteral("Playing"));
        QVERIFY(!media.picture().isNull());
    }
    QVERIFY2(baseline > 0, "no sample at the baseline second");
    QCOMPARE(log.states, opened); // played all along: no reconnect, no other state
    QVERIFY(testing::hasPictureContent(media.picture()));
    qInfo("grew %lld KiB after %d s", qlonglong((resident - baseline) / 1024), baselineSeconds);
    QVERIFY2(resident <= baseline + allowedGrowth, "resident memory kept growing");
}

QTEST_MAIN(LongRunTest)
#include "tst_longrun.moc"
