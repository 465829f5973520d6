// The component plays through steady bad network weather (delay with jitter, loss, a rate
// a little above the stream's; tests/servers/weather.py in the test's own namespace) with
// no more sound gaps and picture freezes than cvlc and mpv have under it: VLC's stream
// output over MMS over HTTP and icecast2, its sound to a PulseAudio null sink recorded as
// it plays, its pictures watched as they change.
#include "tests/support/mediatesting.h"
#include "tests/support/realserversfixture.h"
#include "tests/support/soundcard.h"
#include "tests/support/streamserverfixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int startLimitMs = 30000;
// RMS of 10 ms of 16-bit sound at or under which it is a gap: the tone's is some 2,000.
constexpr double quietLevel = 100;
// Shorter quiet runs are not gaps: the served file has 16 ms of silence where its clip
// repeats, every 10 s.
constexpr qint64 shortestGapMs = 50;
// What cvlc and mpv meet under each of this weather (bench.py --only weather): no sound gap,
// and the picture never still for longer than this.
constexpr qint64 maxGapsMs = 0;
constexpr qint64 maxStillMs = 120;
// How long each row plays once its sound is heard; longer under the label long.
qint64 playedMs() {
    return qEnvironmentVariableIntValue("AMBRIO_WEATHER_SECONDS") * 1000 ?: 12000;
}

struct Weather {
    int delayMs = 0; // each way
    int jitterMs = 0;
    double lossPercent = 0;
    int rateKbit = 0; // what the server sends, at most; 0: unlimited
};

// What the weather did to the packets so far.
struct Touched {
    qint64 delayed = -1;
    qint64 dropped = -1;
    qint64 shaped = -1;
};

// tests/servers/weather.py on the port, for the life of the object.
class NetworkWeather {
public:
    ~NetworkWeather() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // it puts loopback and the firewall back
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool start(quint16 port, const Weather& weather) {
        const QString ready = m_scratch.filePath(QStringLiteral("ready"));
        const QStringList arguments = {testing::sourceDir() +
                                           QStringLiteral("/tests/servers/weather.py"),
                                       QStringLiteral("--port"),
                                       QString::number(port),
                                       QStringLiteral("--delay"),
                                       QString::number(weather.delayMs),
                                       QStringLiteral("--jitter"),
                                       QString::number(weather.jitterMs),
                                       QStringLiteral("--loss"),
                                       QString::number(weather.lossPercent),
                                       QStringLiteral("--rate"),
                                       QString::number(weather.rateKbit),
                                       QStringLiteral("--ready-file"),
                                       ready,
                                       QStringLiteral("--stats-file"),
                                       m_scratch.filePath(QStringLiteral("stats"))};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        return testing::startScript(m_process, arguments, ready, m_error).has_value();
    }
    QString errorString() const { return m_error; }

    Touched touched() const {
        QFile stats(m_scratch.filePath(QStringLiteral("stats")));
        if (!stats.open(QIODevice::ReadOnly))
            return {};
        // "delayed N dropped N shaped N"
        const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
        if (fields.size() != 6)
            return {};
        return {fields[1].toLongLong(), fields[3].toLongLong(), fields[5].toLongLong()};
    }

private:
    QTemporaryDir m_scratch;
    QProcess m_process;
    QString m_error;
};

// When the component's picture last changed, polled often: the longest time it stayed.
class PictureWatch : public QObject {
public:
    explicit PictureWatch(const player::Media& media)
        : m_media(media) {
        m_clock.start();
        connect(&m_poll, &QTimer::timeout, this, &PictureWatch::look);
        m_poll.start(5ms);
    }
    bool shown() const { return m_changes > 0; }
    // The longest the picture stood still from the second picture on, up to now.
    qint64 longestStillMs() const { return std::max(m_longestMs, m_clock.elapsed() - m_changedMs); }

private:
    void look() {
        const QImage picture = m_media.picture();
        if (picture.isNull())
            return;
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(picture.constBits(), picture.sizeInBytes()), QCryptographicHash::Md5);
        if (digest == m_digest)
            return;
        m_digest = digest;
        const qint64 now = m_clock.elapsed();
        if (m_changes > 1) // the first picture shows at once, ahead of its time
            m_longestMs = std::max(m_longestMs, now - m_changedMs);
        m_changedMs = now;
        ++m_changes;
    }

    const player::Media& m_media;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QByteArray m_digest;
    qint64 m_changedMs = 0;
    qint64 m_longestMs = 0;
    int m_changes = 0;
};

} // namespace

Q_DECLARE_METATYPE(Weather)

class WeatherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(m_card.start(), qPrintable(m_card.errorString()));
        QVERIFY2(m_servers.start({QStringLiteral("vlc"), QStringLiteral("icecast")}),
                 qPrintable(m_servers.errorString()));
    }

    void playsThroughTheWeather_data() {
        QTest::addColumn<QString>("channel"); // its button: TV over MMS, or an MP3 mount
        QTest::addColumn<bool>("picture");
        QTest::addColumn<Weather>("weather");
        // The TV stream is some 400 kbit/s with its framing, the radio one 128.
        QTest::newRow("TV, clear") << "vtv1" << true << Weather{};
        QTest::newRow("TV, 200 ± 50 ms each way") << "vtv1" << true << Weather{200, 50, 0, 0};
        QTest::newRow("TV, 2 % loss") << "vtv1" << true << Weather{0, 0, 2, 0};
        QTest::newRow("TV, 1.2 × its rate") << "vtv1" << true << Weather{0, 0, 0, 480};
        QTest::newRow("radio, 200 ± 50 ms each way") << "pop" << false << Weather{200, 50, 0, 0};
        QTest::newRow("radio, 2 % loss") << "pop" << false << Weather{0, 0, 2, 0};
        QTest::newRow("radio, 1.2 × its rate") << "pop" << false << Weather{0, 0, 0, 154};
    }

    void playsThroughTheWeather() {
        QFETCH(QString, channel);
        QFETCH(bool, picture);
        QFETCH(Weather, weather);
        const QString address = m_servers.address(channel);
        QVERIFY2(!address.isEmpty(), qPrintable(channel));
        NetworkWeather network;
        QVERIFY2(network.start(quint16(QUrl(address).port(80)), weather),
                 qPrintable(network.errorString()));

        player::MediaOptions options = testing::testOptions();
        options.engineArguments = {QStringLiteral("--aout=pulse")};
        player::Media media(nullptr, options);
        PictureWatch pictures(media);
        QTRY_VERIFY_WITH_TIMEOUT(m_card.level() <= quietLevel, startLimitMs); // the row before
        QElapsedTimer started;
        started.start();
        media.setURL(address);
        QTRY_VERIFY_WITH_TIMEOUT(m_card.level() > quietLevel, startLimitMs);
        const qint64 heardAtMs = m_card.recordedMs();
        const qint64 firstSoundMs = started.elapsed();
        if (picture)
            QTRY_VERIFY_WITH_TIMEOUT(pictures.shown(), startLimitMs);
        const qint64 firstPictureMs = picture ? started.elapsed() : 0;
        QElapsedTimer played;
        played.start();
        int buffering = 0; // polls that found the status saying so
        while (played.elapsed() < playedMs()) {
            QTest::qWait(50);
            buffering += media.status().startsWith(u"Buffering") ? 1 : 0;
        }
        const QList<testing::SoundCard::Quiet> gaps = m_card.quietRuns(heardAtMs, quietLevel);
        qint64 gapsMs = 0;
        int counted = 0;
        QString where;
        for (const testing::SoundCard::Quiet& gap : gaps) {
            if (gap.lengthMs < shortestGapMs)
                continue;
            ++counted;
            gapsMs += gap.lengthMs;
            where += QStringLiteral(" %1 ms at %2 s;").arg(gap.lengthMs).arg(gap.atMs / 1000.0);
        }
        const qint64 stillMs = picture ? pictures.longestStillMs() : 0;
        const Touched touched = network.touched();
        qInfo("first sound %lld ms, first picture %lld ms", firstSoundMs, firstPictureMs);
        qInfo("%lld s: %d sound gaps, %lld ms in all:%s picture still for %lld ms at most; "
              "status buffering %d times; packets delayed %lld, dropped %lld, shaped %lld",
              playedMs() / 1000, counted, gapsMs, qPrintable(where), stillMs, buffering,
              touched.delayed, touched.dropped, touched.shaped);
        QVERIFY2(touched.delayed > 0 || weather.delayMs == 0, "the delay touched no packet");
        QVERIFY2(touched.dropped > 0 || weather.lossPercent == 0, "the loss touched no packet");
        QVERIFY2(touched.shaped > 0 || weather.rateKbit == 0, "the rate touched no packet");
        QVERIFY2(gapsMs <= maxGapsMs,
                 qPrintable(QStringLiteral("sound gaps of %1 ms in all").arg(gapsMs)));
        QVERIFY2(stillMs <= maxStillMs,
                 qPrintable(QStringLiteral("the picture stood still for %1 ms").arg(stillMs)));
    }

private:
    testing::SoundCard m_card;
    testing::RealServers m_servers;
};

QTEST_MAIN(WeatherTest)
#include "tst_weather.moc"
