// The level that plays follows the player's volume through the transport keys, channel
// clicks, stop and play, full screen and a reconnect, on the two sound outputs people use:
// libVLC's PulseAudio output to a real server started here (private folders, a null sink,
// its stream restore), and libVLC's ALSA output, whose default device in the test's own
// ~/.asoundrc is ALSA's PulseAudio plugin to that server, so that the level is measured
// the same way. The channels play a steady 440 Hz tone at -24.1 dBFS (RMS); the volume is
// cubic, so the level is -24.1 + 60 log10(volume / 100) dBFS.
#include "app/handlers/transport.h"
#include "platform/window/label.h"
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

namespace transport = app::transport;
using testing::StreamServer;

namespace {

constexpr int soundLimitMs = 20000;
constexpr int rate = 44100;
constexpr int frameBytes = 4; // 16-bit stereo
constexpr int windowMs = 400;
constexpr double silence = -70.0; // dBFS; the tone is far above, a stopped output far below
constexpr double tolerance = 1.0; // dB
constexpr double steady = 0.5;    // dB between two windows

// RMS level in dBFS of 16-bit stereo samples, and that of its quietest 50 ms, which shows
// whether the sound lasted through the whole window.
struct Level {
    double whole = -200;
    double quietest = -200;
};

double dbfs(double sumOfSquares, qsizetype samples) {
    return samples == 0 || sumOfSquares == 0
               ? -200.0
               : 10 * std::log10(sumOfSquares / double(samples) / (32768.0 * 32768.0));
}

Level levelOf(const QByteArray& pcm) {
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    const qsizetype block = rate / 20 * 2;
    Level level;
    double total = 0;
    if (count >= block)
        level.quietest = 0;
    for (qsizetype start = 0; start + block <= count; start += block) {
        double sum = 0;
        for (qsizetype i = start; i < start + block; ++i)
            sum += double(samples[i]) * samples[i];
        total += sum;
        level.quietest = std::min(level.quietest, dbfs(sum, block));
    }
    level.whole = dbfs(total, count - count % block);
    return level;
}

// The state of the program's own PulseAudio stream, as pactl shows it.
struct StreamState {
    QList<int> percents; // per channel
    bool muted = false;
};

// A PulseAudio server of the test's own, with a null sink, stream restore and another
// program's stream (silent) whose volume must not move.
class Pulse {
public:
    explicit Pulse(const QString& folder)
        : m_socket(folder + QStringLiteral("/native")) {}
    ~Pulse() {
        for (QProcess* process : {&m_other, &m_daemon}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    bool start() {
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Off the session bus: there a second server finds its bus name taken, and quits.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers rate=44100"),
             QStringLiteral("-L"), QStringLiteral("module-stream-restore"), QStringLiteral("-L"),
             QStringLiteral("module-always-sink")});
        const QDeadlineTimer deadline(soundLimitMs);
        while (!pactl({QStringLiteral("info")}))
            if (deadline.hasExpired() || m_daemon.waitForFinished(100))
                return false;
        // Another program, playing silence at a volume of its own.
        m_other.start(QStringLiteral("pacat"),
                      {QStringLiteral("--playback"), QStringLiteral("--raw"),
                       QStringLiteral("--device=speakers"), QStringLiteral("--volume=30000"),
                       QStringLiteral("--property=application.name=other"),
                       QStringLiteral("/dev/zero")});
        QDeadlineTimer otherDeadline(soundLimitMs);
        while (!otherVolume())
            if (otherDeadline.hasExpired())
                return false;
        return keepForVideo();
    }

    // As a desktop's stream restore does after another video player was muted, turned to
    // the left and up to 100 %: what it gives a new video stream that states no volume.
    bool keepForVideo() {
        QProcess player;
        const std::optional<int> index = startVideoPlayer(player);
        if (!index)
            return false;
        const QString input = QString::number(*index);
        const bool kept =
            pactl({QStringLiteral("set-sink-input-volume"), input, QStringLiteral("100%"),
                   QStringLiteral("30%")}) &&
            pactl({QStringLiteral("set-sink-input-mute"), input, QStringLiteral("1")});
        player.kill();
        player.waitForFinished();
        return kept;
    }

    // What the next video player to start is given: what stream restore keeps for video.
    std::optional<StreamState> nextVideoPlayer() {
        QProcess player;
        std::optional<StreamState> state;
        if (startVideoPlayer(player))
            state = stateOf(sinkInput(isVideoPlayer));
        player.kill();
        player.waitForFinished();
        return state;
    }

    QByteArray record(int milliseconds) {
        QProcess parec;
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("--device=speakers.monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--channels=2"),
                     QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=20")});
        const qsizetype wanted = qsizetype(rate) * frameBytes * milliseconds / 1000;
        QByteArray pcm;
        const QDeadlineTimer deadline(milliseconds + 5000);
        while (pcm.size() < wanted && !deadline.hasExpired()) {
            parec.waitForReadyRead(20);
            QCoreApplication::processEvents(); // the window's thread goes on, as in the program
            pcm += parec.readAllStandardOutput();
        }
        parec.kill();
        parec.waitForFinished();
        return pcm.left(wanted);
    }

    // The test's own stream: libVLC's, or ALSA's plugin's.
    std::optional<StreamState> stream() const {
        const QJsonObject input = sinkInput([](const QJsonObject& properties) {
            return properties.value(QLatin1String("application.process.id")).toString() ==
                   QString::number(QCoreApplication::applicationPid());
        });
        if (input.isEmpty())
            return std::nullopt;
        return stateOf(input);
    }
    static StreamState stateOf(const QJsonObject& input) {
        StreamState state;
        state.muted = input.value(QLatin1String("mute")).toBool();
        const QJsonObject volume = input.value(QLatin1String("volume")).toObject();
        for (const QString& channel : volume.keys())
            state.percents.append(volume.value(channel)
                                      .toObject()
                                      .value(QLatin1String("value_percent"))
                                      .toString()
                                      .chopped(1)
                                      .toInt());
        return state;
    }
    static bool isVideoPlayer(const QJsonObject& properties) {
        return properties.value(QLatin1String("media.role")).toString() == QLatin1String("video");
    }
    // Another video player, playing silence; the index of its stream.
    std::optional<int> startVideoPlayer(QProcess& player) const {
        player.start(QStringLiteral("pacat"),
                     {QStringLiteral("--playback"), QStringLiteral("--raw"),
                      QStringLiteral("--device=speakers"),
                      QStringLiteral("--property=media.role=video"), QStringLiteral("/dev/zero")});
        std::optional<int> index;
        const QDeadlineTimer deadline(soundLimitMs);
        while (!(index = inputIndex(isVideoPlayer)))
            if (deadline.hasExpired())
                return std::nullopt;
        return index;
    }
    std::optional<int> inputIndex(const std::function<bool(const QJsonObject&)>& matches) const {
        const QJsonObject input = sinkInput(matches);
        return input.isEmpty() ? std::nullopt
                               : std::optional<int>(input.value(QLatin1String("index")).toInt());
    }

    // The other program's volume and the sink's, which the player must leave alone.
    std::optional<int> otherVolume() const {
        const QJsonObject input = sinkInput([](const QJsonObject& properties) {
            return properties.value(QLatin1String("application.name")).toString() ==
                   QLatin1String("other");
        });
        if (input.isEmpty())
            return std::nullopt;
        return input.value(QLatin1String("volume"))
            .toObject()
            .value(QLatin1String("front-left"))
            .toObject()
            .value(QLatin1String("value"))
            .toInt();
    }
    int sinkVolume() const {
        const QJsonArray sinks =
            QJsonDocument::fromJson(
                pactl({QStringLiteral("list"), QStringLiteral("sinks")}).value_or(""))
                .array();
        return sinks.isEmpty() ? -1
                               : sinks.first()
                                     .toObject()
                                     .value(QLatin1String("volume"))
                                     .toObject()
                                     .value(QLatin1String("front-left"))
                                     .toObject()
                                     .value(QLatin1String("value"))
                                     .toInt();
    }

private:
    // Its output; nothing when it failed.
    static std::optional<QByteArray> pactl(QStringList arguments) {
        QProcess process;
        process.start(QStringLiteral("pactl"),
                      QStringList{QStringLiteral("--format=json")} + arguments);
        if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }
    static QJsonObject sinkInput(const std::function<bool(const QJsonObject&)>& matches) {
        const QJsonArray inputs =
            QJsonDocument::fromJson(
                pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).value_or(""))
                .array();
        for (const QJsonValue& input : inputs)
            if (matches(input.toObject().value(QLatin1String("properties")).toObject()))
                return input.toObject();
        return {};
    }

    QString m_socket;
    QProcess m_daemon;
    QProcess m_other;
};

// ALSA's default device in ~/.asoundrc: its PulseAudio plugin, to the server above.
bool useAlsaPulsePlugin(const QString& home) {
    QFile config(home + QStringLiteral("/.asoundrc"));
    return config.open(QIODevice::WriteOnly) &&
           config.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n") > 0;
}

} // namespace

class SoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Everything a sound library reads from the user's folders is the test's own.
        qputenv("HOME", m_home.path().toUtf8());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void levelFollowsTheVolume_data() {
        QTest::addColumn<QString>("output");
        QTest::newRow("PulseAudio") << "pulse";
        QTest::newRow("ALSA") << "alsa";
    }

    void levelFollowsTheVolume() {
        QFETCH(QString, output);
        Pulse pulse(m_home.filePath(QStringLiteral("runtime")));
        QVERIFY2(pulse.start(), "the PulseAudio server did not start");
        const std::optional<int> otherBefore = pulse.otherVolume();
        const int sinkBefore = pulse.sinkVolume();
        const bool throughAlsa = output == QLatin1String("alsa");
        QVERIFY(!throughAlsa || useAlsaPulsePlugin(m_home.path()));

        player::MediaOptions options = testing::testOptions();
        // None is the program's own choice: PulseAudio, when a server answers.
        options.engineArguments =
            throughAlsa ? QStringList{QStringLiteral("--aout=alsa")} : QStringList{};
        options.reconnect.interval = std::chrono::milliseconds(300);
        player::Media media(nullptr, options);
        platform::Label status;

        struct Step {
            const char* name;
            std::function<void()> action;
            int volume;   // what the status line shows and the stream's volume
            double level; // dBFS of the tone; below `silence` when nothing plays
        };
        const auto tune = [&](const QString& path) { media.setURL(m_server.url(path)); };
        const Step steps[] = {
            {"first channel at 50", [&] { tune(QStringLiteral("/tv")); }, 50, -42.2},
            {"cong", [&] { transport::volumeUp(media, status); }, 60, -37.4},
            {"tru twice",
             [&] {
                 transport::volumeDown(media, status);
                 transport::volumeDown(media, status);
             },
             40, -48.0},
            {"radio channel", [&] { tune(QStringLiteral("/radio")); }, 40, -48.0},
            {"cong on radio", [&] { transport::volumeUp(media, status); }, 50, -42.2},
            {"stop", [&] { transport::stop(media, status); }, 50, -200},
            {"play", [&] { transport::play(media, status); }, 50, -42.2},
            {"back to television", [&] { tune(QStringLiteral("/tv")); }, 50, -42.2},
            {"full screen", [&] { transport::fullScreen(media); }, 50, -42.2},
            {"tru to 30",
             [&] {
                 transport::volumeDown(media, status);
                 transport::volumeDown(media, status);
             },
             30, -55.5},
            {"a channel that drops", [&] { tune(QStringLiteral("/drops")); }, 30, -55.5},
            {"after its reconnect",
             [&] {
                 QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/drops")) >= 2,
                                          soundLimitMs);
             },
             30, -55.5},
        };

        for (const Step& step : steps) {
            step.action();
            if (QTest::currentTestFailed())
                return;
            const QDeadlineTimer deadline(soundLimitMs);
            Level level;
            if (step.level < silence) { // the output falls silent once its buffer has played
                do
                    level = levelOf(pulse.record(windowMs));
                while (level.whole >= silence && !deadline.hasExpired());
                QVERIFY2(level.whole < silence, step.name);
                continue;
            }
            if (status.caption().startsWith(QLatin1String("Volume")))
                QCOMPARE(status.caption(), QStringLiteral("Volume : %1").arg(step.volume));
            QCOMPARE(media.settings().volume(), step.volume);
            // Sound throughout two windows in a row at the same level: a new level reaches
            // the server once the output's buffer has played out.
            Level previous;
            level = levelOf(pulse.record(windowMs));
            do {
                previous = level;
                level = levelOf(pulse.record(windowMs));
            } while ((previous.quietest < silence || level.quietest < silence ||
                      std::abs(level.whole - previous.whole) > steady) &&
                     !deadline.hasExpired());
            qInfo("%-22s volume %3d: %6.1f dBFS", step.name, step.volume, level.whole);
            QVERIFY2(std::abs(level.whole - step.level) <= tolerance,
                     qPrintable(QStringLiteral("%1: %2 dBFS, expected %3")
                                    .arg(QLatin1String(step.name))
                                    .arg(level.whole, 0, 'f', 1)
                                    .arg(step.level)));
            // The volume is the stream's own on PulseAudio; ALSA's is in the samples.
            const int percent = throughAlsa ? 100 : step.volume;
            const std::optional<StreamState> stream = pulse.stream();
            QVERIFY2(stream, step.name);
            QCOMPARE(stream->percents, (QList<int>{percent, percent}));
            QVERIFY2(!stream->muted, step.name);
            QCOMPARE(pulse.otherVolume(), otherBefore);
            QCOMPARE(pulse.sinkVolume(), sinkBefore);
        }
        // What the player's volume keys did stays the player's own: another video player
        // starts at what was kept for video before.
        if (!throughAlsa) {
            const std::optional<StreamState> next = pulse.nextVideoPlayer();
            QVERIFY(next);
            QCOMPARE(next->percents, (QList<int>{100, 30}));
            QVERIFY(next->muted);
        }
    }

private:
    QTemporaryDir m_home;
    StreamServer m_server{{QStringLiteral("/tv=live:tone"), QStringLiteral("/radio=radio:tone"),
                           QStringLiteral("/drops=drop:tone:5")}};
};

QTEST_MAIN(SoundTest)
#include "tst_sound.moc"
