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
