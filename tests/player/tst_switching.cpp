// Rapid switching: channel clicks 5 to 50 ms apart across loopback channels. Nothing
// crashes or locks up, the window keeps answering, and the channel clicked last is the
// one that plays, its stream the only one the engine still holds. The resident memory is
// printed every 10 clicks; given AMBRIO_SWITCHES_BASELINE, the lowest of each later 100
// clicks may be no more than 2 MiB above the lowest of the 100 after that many clicks.
#include "player/media.h"
#include "tests/support/loopbackchannels.h"
#include "tests/support/mediatesting.h"
#include "tests/support/processprobes.h"

#include <QTest>

#include <algorithm>

namespace {

constexpr int defaultSwitches = 200;
constexpr int sampleSwitches = 10;
// Streams half opened or being let go come and go by some MiB between samples: the level
// of a stretch of clicks is its lowest sample.
constexpr int levelSwitches = 100;
constexpr qint64 allowedGrowth = 2 << 20;
constexpr int settleLimitMs = 30000;
constexpr qint64 stallLimitMs = 200;

} // namespace

class SwitchingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lastChannelClickedPlays();

private:
    // The paths still connected, the MMS-over-HTTP ones other than expected left out.
    QStringList connectedStreams(const testing::LoopbackChannel& expected) const;

    testing::LoopbackChannels m_channels;
};

void SwitchingTest::initTestCase() {
    QVERIFY2(m_channels.start(), qPrintable(m_channels.errorString()));
}

QStringList SwitchingTest::connectedStreams(const testing::LoopbackChannel& expected) const {
    QStringList paths = m_channels.server().openPaths();
    for (const testing::LoopbackChannel& channel : m_channels.channels())
        if (channel.mmsh && channel.streamPath != expected.streamPath)
            paths.removeAll(channel.streamPath);
    return paths;
}

void SwitchingTest::lastChannelClickedPlays() {
    QWidget window;
    auto* media = new player::Media(&window, testing::testOptions());
    media->setMinimumSize(320, 240);
    auto* panel = new testing::ChannelPanel(m_channels.channels(), *media, &window);
    panel->move(0, 240);
    window.resize(480, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int switches = testing::switchCount(defaultSwitches);
    const int baselineSwitches = qEnvironmentVariableIntValue("AMBRIO_SWITCHES_BASELINE");
    testing::ResidentCurve curve(baselineSwitches, levelSwitches);
    testing::StallProbe probe;
    int last = 0;
    for (int done = 0; done < switches;) {
        const int round = std::min(sampleSwitches, switches - done);
        last = panel->clickRapidly(round);
        done += round;
        qInfo("switch %5d: %lld KiB resident", done, qlonglong(curve.sample(done) / 1024));
    }
    const qint64 stallWhileClicking = probe.longestGapMs();
    const testing::LoopbackChannel& expected = m_channels.channels()[last];
    QTRY_VERIFY_WITH_TIMEOUT(
        media->status() == QStringLiteral("Playing") && !media->picture().isNull(), settleLimitMs);
    qInfo("%d switches, longest stall %lld ms while clicking, %lld ms in all", switches,
          qlonglong(stallWhileClicking), qlonglong(probe.longestGapMs()));

    QCOMPARE(media->url(), expected.address);
    QVERIFY(testing::hasPictureContent(media->picture()));
    // Every earlier stream was let go; the last channel's alone stays connected. libVLC
    // 3.0's MMS-over-HTTP access, stopped while its stream request is under way, leaves
    // that socket open and unread (seen a few times in 200 switches, never with the other
    // kinds): those are counted, not failed.
    QTRY_COMPARE_WITH_TIMEOUT(connectedStreams(expected).join(u' '), expected.streamPath,
                              settleLimitMs);
    qInfo("MMS-over-HTTP connections libVLC left open: %d",
          int(m_channels.server().openPaths().size() - 1));
    QVERIFY2(probe.longestGapMs() < stallLimitMs, "the window stalled");
    if (baselineSwitches > 0) {
        QVERIFY2(curve.spansBaseline(), "no sample at the baseline switch or after it");
        qInfo("levels at most %lld KiB above the one after switch %d",
              qlonglong(curve.growth() / 1024), baselineSwitches);
        QVERIFY2(curve.growth() <= allowedGrowth, "resident memory kept growing");
    }
}

QTEST_MAIN(SwitchingTest)
#include "tst_switching.moc"
