// Every kind of channel the catalogue holds, played by the component from real stream
// servers of the system (VLC's stream output, icecast2, nginx) on the channels' own ports
// and paths: TV shows the served file's own moving pictures, radio its sound, both with
// "Playing" in the status.
#include "tests/support/mediatesting.h"
#include "tests/support/realserversfixture.h"
#include "tests/support/soundcard.h"

#include <QElapsedTimer>
#include <QTest>

using testing::RealServers;

namespace {

constexpr int playLimitMs = 20000;
constexpr int movingLimitMs = 5000;
constexpr int listenLimitMs = 15000;
// A whole picture is ffmpeg's own decode of the same frame to the byte (measured 0), and
// another conversion to RGB would round it by far less than this; a picture decoded
// without its key frame is grey, more than 100 off every frame.
constexpr double wholePictureLimit = 2.0;

// The served tone (ffmpeg's sine source) at the component's volume of 50 has an RMS of
// about 1950 on the sink; its silence is 0.
constexpr double soundLevel = 100;

enum class Kind { tv, radio };

} // namespace

Q_DECLARE_METATYPE(Kind)

class RealServersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void plays_data();
    void plays();

private:
    void showsMovingPicture(player::Media& media);
    void playsSound(player::Media& media);

    RealServers m_servers;
    testing::SoundCard m_soundCard;
};

void RealServersTest::initTestCase() {
    QVERIFY2(m_soundCard.start(), qPrintable(m_soundCard.errorString()));
    QVERIFY2(m_servers.start(), qPrintable(m_servers.errorString()));
}

void RealServersTest::plays_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("mms, MMS over HTTP") << "vtv1" << Kind::tv;
    QTest::newRow("mms with a port") << "vtc1" << Kind::tv;
    QTest::newRow("asx naming mms, video/x-ms-asf") << "sgtv" << Kind::tv;
    QTest::newRow("asx naming http, application/octet-stream") << "fashtiontv" << Kind::tv;
    QTest::newRow("PlayList.aspx page naming mms") << "tvo" << Kind::tv;
    QTest::newRow("plain http, ASF") << "cartoon" << Kind::tv;
    QTest::newRow("plain http, MMS framing") << "smtv" << Kind::tv;
    QTest::newRow("icecast2, MP3") << "pop" << Kind::radio;
    QTest::newRow("icecast2, Ogg Vorbis") << "rock" << Kind::radio;
    QTest::newRow("icecast2, AAC in ADTS") << "aac" << Kind::radio;
    QTest::newRow("asx naming MP3, text/plain") << "age" << Kind::radio;
}

void RealServersTest::plays() {
    QFETCH(QString, button);
    QFETCH(Kind, kind);
    const QString address = m_servers.address(button);
    QVERIFY2(!address.isEmpty(), qPrintable(button));
    player::MediaOptions options = testing::testOptions();
    options.engineArguments = {QStringLiteral("--aout=pulse")};
    player::Media media(nullptr, options);
    QElapsedTimer clock;
    clock.start();
    media.setURL(address);
    if (kind == Kind::tv)
        showsMovingPicture(media);
    else
        playsSound(media);
    if (QTest::currentTestFailed())
        return;
    qInfo("%s played after %lld ms", qPrintable(address), qlonglong(clock.elapsed()));
}

// Whole pictures of the file come and move on, and the first one shown with "Playing"
// was one of them already.
void RealServersTest::showsMovingPicture(player::Media& media) {
    QTRY_VERIFY2_WITH_TIMEOUT(
        testing::showsPicture(media),
        qPrintable(QStringLiteral("status \"%1\", %2")
                       .arg(media.status(), media.currentFrame().isNull()
                                                ? QStringLiteral("no picture")
                                                : QStringLiteral("a picture"))),
        playLimitMs);
    const RealServers::Match atPlaying = m_servers.closestFrame(media.currentFrame());
    QElapsedTimer sincePlaying;
    sincePlaying.start();

    RealServers::Match whole;
    QTRY_VERIFY_WITH_TIMEOUT((whole = m_servers.closestFrame(media.currentFrame())).difference <
                                 wholePictureLimit,
                             playLimitMs);
    const qint64 wholeAfter = sincePlaying.elapsed();
    RealServers::Match later;
    QTRY_VERIFY_WITH_TIMEOUT(
        sincePlaying.elapsed() >= wholeAfter + 1000 &&
            (later = m_servers.closestFrame(media.currentFrame()),
             later.difference < wholePictureLimit && later.frame != whole.frame),
        movingLimitMs);
    QCOMPARE(media.status(), QStringLiteral("Playing"));

    QVERIFY2(atPlaying.difference < wholePictureLimit,
             qPrintable(QStringLiteral("\"Playing\" came with a picture %1 off the file's frame "
                                       "%2; a whole one came %3 ms later")
                            .arg(atPlaying.difference)
                            .arg(atPlaying.frame)
                            .arg(wholeAfter)));
}

// "Playing", and the tone coming out of the sound card, unbroken over its first twelve
// seconds (the server's first burst, and libVLC's clock settling, gapped them at 8 and 11 s).
void RealServersTest::playsSound(player::Media& media) {
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_soundCard.level() > soundLevel, playLimitMs);
    const qint64 heard = m_soundCard.recordedMs();
    QTRY_VERIFY_WITH_TIMEOUT(m_soundCard.recordedMs() >= heard + 12000, listenLimitMs);
    const qint64 gap = m_soundCard.longestQuietMs(heard, soundLevel);
    QVERIFY2(gap < 50, qPrintable(QStringLiteral("a gap of %1 ms in the sound").arg(gap)));
    QCOMPARE(media.status(), QStringLiteral("Playing"));
}

QTEST_MAIN(RealServersTest)
#include "tst_realservers.moc"
