// Measurements the reliability tests take of their own process.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace testing {

// The process's resident memory in bytes.
qint64 residentBytes();

// Ticks on the user-interface thread and keeps the longest time between two ticks: how
// long the window could not have answered.
class StallProbe {
public:
    StallProbe();
    qint64 longestGapMs() const { return m_longest; }
    void reset();

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

} // namespace testing
