// Measurements the tests and the benchmarks take of their own process.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace testing {

// The process's resident memory in bytes.
qint64 residentBytes();
// The most resident memory the process had since resetPeakResident() (or its start), in
// bytes: memory taken and given back in between counts too.
qint64 peakResidentBytes();
void resetPeakResident();

// The resident memory along a run, sampled at points the caller counts (seconds, switches)
// from 1 on. The points fall into stretches of window points each ((0, window], ...), and a
// stretch's level is its lowest sample, so that a passing peak does not count. The baseline
// is the level of the first stretch after baselineAt (a multiple of window): the run's own
// once it has warmed up.
class ResidentCurve {
public:
    ResidentCurve(int baselineAt, int window);
    // The resident bytes now, kept as the sample at that point.
    qint64 sample(int at);
    // Sampled in the baseline's stretch and after it.
    bool spansBaseline() const;
    // How far the highest level after the baseline lies above it.
    qint64 growth() const;

private:
    // The level of every stretch after the baseline's, the one under way included.
    qint64 highestLaterLevel() const;
    int stretchStart() const { return m_stretch * m_window; }

    const int m_baselineAt;
    const int m_window;
    int m_stretch = -1;  // under way
    qint64 m_lowest = 0; // in the stretch under way
    qint64 m_baseline = 0;
    qint64 m_highestLevel = 0; // of the stretches after the baseline's that ended
};

// Ticks on the user-interface thread and keeps the longest time between two ticks: how
// long the window could not have answered. It measures from its construction, and again
// from each start().
class StallProbe {
public:
    explicit StallProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    void start();
    // Stops ticking; a stall still going on counts up to now.
    void stop();
    double longestGapMs() const { return double(m_longestNs) / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

} // namespace testing
