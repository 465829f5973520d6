// A long run: one live stream played for AMBRIO_LONGRUN_SECONDS (90 by default), its 10 s
// file looped with its times starting again each round, as a server looping a file sends
// it. The resident memory is sampled every 10 s and printed as a curve. Once the buffers
// have filled, after AMBRIO_LONGRUN_BASELINE_SECONDS (20 by default), no sample may be more
// than AMBRIO_LONGRUN_GROWTH_KIB (5 MiB by default) above the first one.
#include "player/media.h"
#include "tests/support/mediatesting.h"
#include "tests/support/processprobes.h"
#include "tests/support/streamserverfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace player::openState;

namespace {

constexpr int sampleSeconds = 10;
constexpr int playLimitMs = 20000;

int positiveFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class LongRunTest : public QObject {
    Q_OBJECT

private slots:
    void memoryStaysLevel();
};

void LongRunTest::memoryStaysLevel() {
    const int seconds = positiveFromEnvironment("AMBRIO_LONGRUN_SECONDS", 90);
    const int baselineSeconds = positiveFromEnvironment("AMBRIO_LONGRUN_BASELINE_SECONDS", 20);
    const qint64 allowedGrowth =
        qint64(positiveFromEnvironment("AMBRIO_LONGRUN_GROWTH_KIB", 5120)) * 1024;
    QVERIFY(baselineSeconds < seconds);
    testing::StreamServer server({QStringLiteral("/live=loop:clip")});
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
    testing::ResidentCurve curve(baselineSeconds, sampleSeconds);
    for (int second = sampleSeconds; second <= seconds; second += sampleSeconds) {
        QTest::qWait(int(second * 1000 - clock.elapsed())); // the next sample is due
        const qint64 resident = curve.sample(second);
        qInfo("minute %6.2f: %lld KiB resident", second / 60.0, qlonglong(resident / 1024));
        QCOMPARE(media.status(), QStringLiteral("Playing"));
        QVERIFY(!media.picture().isNull());
    }
    QVERIFY2(curve.spansBaseline(), "no sample at the baseline second or after it");
    QCOMPARE(log.states, opened); // played all along: no reconnect, no other state
    QVERIFY(testing::hasPictureContent(media.picture()));
    qInfo("at most %lld KiB above the level after %d s", qlonglong(curve.growth() / 1024),
          baselineSeconds);
    QVERIFY2(curve.growth() <= allowedGrowth, "resident memory kept growing");
}

QTEST_MAIN(LongRunTest)
#include "tst_longrun.moc"
