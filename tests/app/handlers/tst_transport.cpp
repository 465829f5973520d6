// The transport keys against the real player component; a fake player only where no
// real one can report the value (a volume at the top of the 32-bit range, odd modes).
#include "app/handlers/statusdisplay.h"
#include "app/handlers/transport.h"
#include "platform/window/label.h"
#include "platform/window/runtime.h"
#include "player/media.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/mediatesting.h"

#include <QApplication>
#include <QTest>

#include <climits>

namespace transport = app::transport;
namespace colour = platform::colour;

namespace {

// Forwards to the real component and records the volumes put on it.
class RecordingPlayer : public player::MediaPlayer, public player::Settings {
public:
    // Keeps only a reference, so the media must outlive the recorder.
    explicit RecordingPlayer(player::Media& media)
        : m_media(media) {}
    QList<std::int32_t> puts;

    void setURL(const QString& url) override { m_media.setURL(url); }
    player::Controls& controls() override { return m_media.controls(); }
    // Hands out the recorder itself rather than the real settings; without this, volume changes
    // would go straight to the component and puts would stay empty.
    player::Settings& settings() override { return *this; }
    QString status() const override { return m_media.status(); }
    void setFullScreen(bool on) override { m_media.setFullScreen(on); }
    QString uiMode() const override { return m_media.uiMode(); }
    void setUiMode(const QString& mode) override { m_media.setUiMode(mode); }
    std::int32_t volume() const override { return m_media.settings().volume(); }
    // Records the value as it was passed, before the component can limit it. That is how a put of
    // 110 can be seen although the volume then reads 100.
    void setVolume(std::int32_t v) override {
        puts << v;
        m_media.settings().setVolume(v);
    }

private:
    player::Media& m_media;
};

} // namespace

class TestTransport : public QObject {
    Q_OBJECT
private slots:
    // Each row counts clicks from the starting volume of 50 in steps of 10, so five clicks down
    // give 50 - 5 * 10 = 0.
    void volumeSteps_data() {
        QTest::addColumn<int>("clicksUp");
        QTest::addColumn<int>("clicksDown");
        QTest::addColumn<QString>("caption");
        QTest::newRow("50 -> 60") << 1 << 0 << "Volume : 60";
        QTest::newRow("50 -> 40") << 0 << 1 << "Volume : 40";
        QTest::newRow("down to 0") << 0 << 5 << "Volume : 0";
    }
    void volumeSteps() {
        QFETCH(int, clicksUp);
        QFETCH(int, clicksDown);
        QFETCH(QString, caption);
        player::Media media(nullptr, testing::testOptions());
        platform::Label status;
        // The captions in the rows hold only if a new component starts at 50, so this is checked
        // before the first click.
        QCOMPARE(media.settings().volume(), 50);
        for (int i = 0; i < clicksUp; ++i)
            transport::volumeUp(media, status);
        for (int i = 0; i < clicksDown; ++i)
            transport::volumeDown(media, status);
        QCOMPARE(status.caption(), caption);
    }

    // At the top the key still puts the volume plus 10; the line shows the read-back.
    void volumeAtTheTopAndBottom() {
        player::Media media(nullptr, testing::testOptions());
        RecordingPlayer recorder(media);
        platform::Label status;
        // Six steps from 50 put 60, 70, 80, 90, 100 and then 110. The last put goes past the top,
        // and the caption shows the 100 that is read back.
        for (int i = 0; i < 6; ++i)
            transport::volumeUp(recorder, status);
        QCOMPARE(recorder.puts, (QList<std::int32_t>{60, 70, 80, 90, 100, 110}));
        QCOMPARE(status.caption(), QStringLiteral("Volume : 100"));
        // Clearing the list leaves only the next put in it. The volume is then set to 0 on the
        // component directly, which the recorder does not see, so the one entry is 0 - 10 = -10.
        recorder.puts.clear();
        media.settings().setVolume(0);
        transport::volumeDown(recorder, status);
        QCOMPARE(recorder.puts, (QList<std::int32_t>{-10}));
        QCOMPARE(status.caption(), QStringLiteral("Volume : 0"));
    }

    // Pins the order of calls: settings are fetched to read the volume, fetched again to put the
    // new one, and a third time to read back the value for the caption. Keeping the settings
    // object in a variable would shorten the list and fail here.
    void volumeGetsSettingsThreeTimes() {
        FakePlayer media;
        platform::Label status;
        transport::volumeUp(media, status);
        QCOMPARE(media.calls,
                 (QStringList{QStringLiteral("settings"), QStringLiteral("settings"),
                              QStringLiteral("volume=60"), QStringLiteral("settings")}));
    }

    // INT_MAX + 10 does not fit in 32 bits. The error has to come before the put and before the
    // caption is written, so the label still reads "before" afterwards.
    void overflowRaisesTheRunTimeError() {
        FakePlayer media;
        media.reportedVolume = INT_MAX;
        platform::Label status;
        status.setCaption(QStringLiteral("before"));
        try {
            transport::volumeUp(media, status);
            QFAIL("no error raised");
        } catch (const platform::RuntimeError& e) {
            QCOMPARE(e.number(), platform::error::overflow);
        }
        // -2147483639 is INT_MAX + 10 wrapped round to 32 bits, the value an unchecked addition
        // would typically have put.
        QVERIFY(!media.calls.contains(QStringLiteral("volume=-2147483639")));
        QCOMPARE(status.caption(), QStringLiteral("before"));
        // The same limit at the other end: INT_MIN - 10 does not fit either.
        media.reportedVolume = INT_MIN;
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, transport::volumeDown(media, status));
    }

    void pictureOnOff() {
        player::Media media(nullptr, testing::testOptions());
        QCOMPARE(media.uiMode(), QStringLiteral("none"));
        transport::pictureOnOff(media);
        QCOMPARE(media.uiMode(), QStringLiteral("invisible"));
        transport::pictureOnOff(media);
        QCOMPARE(media.uiMode(), QStringLiteral("none"));
    }

    // Only the exact text "none" switches the picture off. Other case, added spaces, another mode
    // or an empty text all count as not "none", so the key puts "none".
    void pictureOnOffWithOtherModes_data() {
        QTest::addColumn<QString>("reported");
        QTest::newRow("upper case") << "None";
        QTest::newRow("padded") << "none ";
        QTest::newRow("other mode") << "full";
        QTest::newRow("empty") << "";
    }
    void pictureOnOffWithOtherModes() {
        QFETCH(QString, reported);
        FakePlayer media;
        media.mode = reported;
        transport::pictureOnOff(media);
        QCOMPARE(media.calls, (QStringList{QStringLiteral("uiMode=none")}));
    }

    // Texts written after a warning keep its colour; stop and play report the status.
    void keysKeepTheLinesColour() {
        player::Media media(nullptr, testing::testOptions());
        platform::Label status;
        // The warning is raised through a separate fake, so the real media keeps its own status
        // for the key presses that follow.
        FakePlayer warned;
        app::showOpenState(6, status, warned);
        transport::volumeUp(media, status);
        QCOMPARE(status.caption(), QStringLiteral("Volume : 60"));
        QCOMPARE(status.foreColour(), colour::red);
        transport::stop(media, status);
        QCOMPARE(status.caption(), QStringLiteral("Stopped"));
        QCOMPARE(status.foreColour(), colour::red);
        transport::play(media, status); // nothing to play: does nothing
        // Compared with the player's own status rather than a fixed text, as the key is expected
        // to copy whatever the player reports.
        QCOMPARE(status.caption(), media.status());
    }

    void fullScreenIgnoresFailures() {
        // Raises a run-time error on every full-screen request; the key has to swallow it, since
        // an exception leaving the call would fail the test.
        struct Refusing : FakePlayer {
            void setFullScreen(bool) override {
                platform::throwError(5, QStringLiteral("refused"));
            }
        } media;
        transport::fullScreen(media); // returns normally
        FakePlayer ordinary;
        transport::fullScreen(ordinary);
        transport::fullScreen(ordinary);
        // Two presses put 1 twice: the key always asks for full screen and does not toggle.
        QCOMPARE(ordinary.calls,
                 (QStringList{QStringLiteral("fullScreen=1"), QStringLiteral("fullScreen=1")}));
    }
};

QTEST_MAIN(TestTransport)
#include "tst_transport.moc"
