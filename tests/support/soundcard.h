// A private PulseAudio daemon with one null sink, its sound recorded from the sink's
// monitor, for the life of the object: what the engine plays can be measured. start()
// points this process's PulseAudio clients at it (PULSE_SERVER).
#pragma once

#include <QProcess>
#include <QTemporaryDir>

namespace testing {

class SoundCard {
public:
    SoundCard() = default;
    ~SoundCard();
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    // False, with errorString(), when the daemon or the recorder did not start.
    bool start();
    QString errorString() const { return m_error; }

    // The RMS of the newest quarter second of the recording, 16-bit samples: 0 is silence.
    double level() const;
    // How far the recording has come, in ms; and the longest run of 10 ms blocks at or
    // under the level, in ms, since that point.
    qint64 recordedMs() const;
    qint64 longestQuietMs(qint64 sinceMs, double level) const;
    // Each run of 10 ms blocks at or under the level since that point, in order.
    struct Quiet {
        qint64 atMs = 0; // from that point
        qint64 lengthMs = 0;
    };
    QList<Quiet> quietRuns(qint64 sinceMs, double level) const;

private:
    QByteArray recording(qint64 fromByte) const;

    QTemporaryDir m_scratch;
    QProcess m_daemon;
    QProcess m_recorder;
    QString m_error;
};

} // namespace testing
