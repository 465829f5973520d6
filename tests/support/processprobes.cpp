/*
 * Measures the process from within: its resident memory, and how long its event loop went without
 * answering a timer.
 */
#include "tests/support/processprobes.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>

namespace testing {

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // size resident shared text lib data dt, in pages
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

StallProbe::StallProbe(std::chrono::milliseconds interval) {
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    start();
}

void StallProbe::start() {
    m_longestNs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

// The last tick counts the time since the previous one, so a stall still under way is not lost.
void StallProbe::stop() {
    m_timer.stop();
    tick();
}

// Ticks at 10, 20 and 170 ms give a longest gap of 150 ms.
void StallProbe::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_lastNs);
    m_lastNs = now;
}

} // namespace testing
