// libVLC's messages on the terminal, on a machine with no sound card: libVLC's ALSA output
// then fails at each block of sound, and ALSA's library and libVLC say so each time. The
// engine shows each distinct error once, and everything only when AMBRIO_VLC_LOG asks.
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>

using testing::StreamServer;

namespace {

constexpr int playLimitMs = 20000;
constexpr int playedMs = 3000; // some 60 tries of the sound output

// In a child process: plays the address through libVLC's ALSA output for a while after it
// plays, and says so; ends in 1 when it does not play.
int playChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    player::MediaOptions options = testing::testOptions();
    options.engineArguments = {QStringLiteral("--aout=alsa")};
    player::Media media(nullptr, options);
    media.setURL(QString::fromLocal8Bit(argv[2]));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (media.status() != QStringLiteral("Playing"))
            return;
        poll.stop();
        std::printf("PLAYING\n");
        QTimer::singleShot(playedMs, &app, [] { QApplication::exit(0); });
    });
    poll.start(20);
    QTimer::singleShot(playLimitMs, &app, [] { QApplication::exit(1); });
    return app.exec();
}

} // namespace

class EngineLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void errorsShowOnceEach();
    void everythingWhenAsked();

private:
    // The child's lines on the standard error stream; none when it did not play.
    QList<QByteArray> playWithoutSoundCard(bool everything);

    StreamServer m_server{{QStringLiteral("/clip.asf=file:clip")}};
    QTemporaryDir m_scratch;
};

void EngineLogTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    // ALSA's default device on a card that no machine has, whatever this one has.
    QFile config(m_scratch.filePath(QStringLiteral("asound.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("pcm.!default { type hw card \"NoSuchCard\" }\n"
                 "ctl.!default { type hw card \"NoSuchCard\" }\n");
}

QList<QByteArray> EngineLogTest::playWithoutSoundCard(bool everything) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALSA_CONFIG_PATH"),
                       m_scratch.filePath(QStringLiteral("asound.conf")));
    environment.remove(QStringLiteral("AMBRIO_VLC_LOG"));
    if (everything)
        environment.insert(QStringLiteral("AMBRIO_VLC_LOG"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--play"), m_server.url(QStringLiteral("/clip.asf"))});
    if (!child.waitForFinished(60000) || child.exitCode() != 0 ||
        child.readAllStandardOutput() != "PLAYING\n")
        return {};
    QList<QByteArray> lines = child.readAllStandardError().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

void EngineLogTest::errorsShowOnceEach() {
    const QList<QByteArray> lines = playWithoutSoundCard(false);
    QVERIFY(!lines.isEmpty());
    qInfo("%lld lines", qlonglong(lines.size()));
    QVERIFY2(lines.size() <= 20, lines.join('\n').constData());
    QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()).size(), lines.size());
    QCOMPARE(lines.count("libVLC alsa error: cannot open ALSA device \"default\": No such device"),
             1);
}

void EngineLogTest::everythingWhenAsked() {
    const QList<QByteArray> lines = playWithoutSoundCard(true);
    const auto count = [&lines](const char* part) {
        return std::count_if(lines.begin(), lines.end(),
                             [part](const QByteArray& line) { return line.contains(part); });
    };
    QVERIFY2(count("(snd_config_get_card) Cannot get card index for NoSuchCard") >= 10,
             lines.join('\n').constData());
    QVERIFY(count("libVLC alsa error: cannot open ALSA device \"default\"") >= 10);
    QVERIFY(count("libVLC main debug: ") > 0);
}

int main(int argc, char* argv[]) {
    if (argc > 2 && std::strcmp(argv[1], "--play") == 0)
        return playChild(argc, argv);
    QApplication app(argc, argv);
    EngineLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginelog.moc"
