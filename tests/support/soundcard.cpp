/*
 * Runs a private PulseAudio daemon with a null sink, records the sink's monitor into a raw file
 * and measures sound and silence from that file. start() brings up the daemon, then the recorder,
 * and last points PULSE_SERVER at the daemon, so it has to run before the program under test
 * connects to a sound server. The measurements read the file afresh on each call, while the
 * recorder may still be adding to it.
 */
#include "tests/support/soundcard.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace testing {
namespace {

constexpr int startLimitMs = 20000;
// 176400 bytes, so one stereo frame is 4 bytes and 10 ms are 1764.
constexpr qint64 bytesPerSecond = 44100 * 2 * 2; // 16-bit stereo, 44.1 kHz

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// waitForFinished(50) is both the pause between two looks at ready() and the check that the
// process has not ended early.
bool waitFor(QProcess& process, const std::function<bool()>& ready, QString& error) {
    const QDeadlineTimer deadline(startLimitMs);
    while (!ready()) {
        if (process.waitForFinished(50)) {
            error = QStringLiteral("%1 ended: %2")
                        .arg(process.program(), QString::fromUtf8(process.readAll()));
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("%1 did not get ready").arg(process.program());
            return false;
        }
    }
    return true;
}

} // namespace

SoundCard::~SoundCard() {
    // The recorder is a client of the daemon, so it goes first.
    stop(m_recorder);
    stop(m_daemon);
}

bool SoundCard::start() {
    if (!m_scratch.isValid()) {
        m_error = QStringLiteral("no scratch folder");
        return false;
    }
    const QString socket = m_scratch.filePath(QStringLiteral("native"));
    const QString server = QStringLiteral("unix:") + socket;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the daemon's own files in the scratch folder, apart from the user's.
    environment.insert(QStringLiteral("HOME"), m_scratch.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_scratch.path());
    // Off the session bus: there a second server finds its bus name taken, and quits.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default start-up script is not read, so the modules come from the -L options.
    // The idle time of -1 keeps the daemon up while no client is connected.
    m_daemon.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("-L"),
         QStringLiteral("module-null-sink sink_name=recorded rate=44100 channels=2"),
         QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!waitFor(
            m_daemon, [&] { return QFileInfo::exists(socket); }, m_error))
        return false;

    const QString recording = m_scratch.filePath(QStringLiteral("recorded.raw"));
    m_recorder.setStandardOutputFile(recording);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=") + server,
                      QStringLiteral("--device=recorded.monitor"), QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                      QStringLiteral("--latency-msec=20")});
    // The monitor sends silence while nothing plays: the recording grows at once.
    if (!waitFor(
            m_recorder, [&] { return QFileInfo(recording).size() > 0; }, m_error))
        return false;
    qputenv("PULSE_SERVER", server.toUtf8());
    return true;
}

namespace {

// Both channels count together, on the scale of 16-bit samples; no data gives 0. Reading the
// recorder's s16le samples directly relies on a little-endian machine.
double rms(QByteArrayView data) {
    const auto* samples = reinterpret_cast<const qint16*>(data.data());
    const qsizetype count = data.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count == 0 ? 0 : std::sqrt(sum / double(count));
}

} // namespace

// A negative fromByte counts back from the end. The recorder may be in the middle of a frame, so
// sizes round down to 4: of 1003 bytes 1000 count, and -400 starts at 600.
QByteArray SoundCard::recording(qint64 fromByte) const {
    QFile file(m_scratch.filePath(QStringLiteral("recorded.raw")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size() & ~qint64(3); // whole stereo frames
    if (fromByte < 0)
        fromByte = std::max<qint64>(0, size + fromByte);
    file.seek(fromByte & ~qint64(3));
    return file.read(size - (fromByte & ~qint64(3)));
}

double SoundCard::level() const {
    // The last quarter of a second: 44100 bytes, or 11025 frames.
    return rms(recording(-bytesPerSecond / 4));
}

qint64 SoundCard::recordedMs() const {
    return QFileInfo(m_scratch.filePath(QStringLiteral("recorded.raw"))).size() * 1000 /
           bytesPerSecond;
}

qint64 SoundCard::longestQuietMs(qint64 sinceMs, double level) const {
    const QList<Quiet> runs = quietRuns(sinceMs, level);
    // std::ranges::max must not be given an empty range.
    return runs.isEmpty() ? 0 : std::ranges::max(runs, {}, &Quiet::lengthMs).lengthMs;
}

// Goes through the data in blocks of 10 ms and joins neighbouring quiet ones, those whose rms is
// at or below level. Blocks quiet, quiet, loud, quiet give two runs: 20 ms at 0 and 10 ms at 30.
// atMs counts from the start of the data read, not of the recording.
QList<SoundCard::Quiet> SoundCard::quietRuns(qint64 sinceMs, double level) const {
    const QByteArray data = recording(sinceMs * bytesPerSecond / 1000);
    const qsizetype block = bytesPerSecond / 100;
    QList<Quiet> runs;
    Quiet run;
    // A last piece shorter than a block is not measured.
    for (qsizetype at = 0; at + block <= data.size(); at += block) {
        if (rms(QByteArrayView(data).sliced(at, block)) > level) {
            // A length of 0 means that no run is under way; the exchange stores the ended run and
            // sets that state again.
            if (run.lengthMs > 0)
                runs.append(std::exchange(run, {}));
            continue;
        }
        if (run.lengthMs == 0)
            run.atMs = at * 1000 / bytesPerSecond;
        run.lengthMs += 10;
    }
    // A quiet run that reaches the end of the data has no loud block to close it.
    if (run.lengthMs > 0)
        runs.append(run);
    return runs;
}

} // namespace testing
