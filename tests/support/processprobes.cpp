/*
 * Reads the process's memory figures from /proc and times the gaps between timer ticks.
 * ResidentCurve keeps the lowest sample of each stretch and compares later stretches with the
 * baseline one.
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

ResidentCurve::ResidentCurve(int baselineAt, int window)
    : m_baselineAt(baselineAt)
    , m_window(window) {}

// Points must not go backwards. With a window of 10, points 1 to 10 are stretch 0 and 11 to 20
// stretch 1; a baselineAt of 10 takes its level from stretch 1.
qint64 ResidentCurve::sample(int at) {
    const qint64 resident = residentBytes();
    const int stretch = (at - 1) / m_window;
    if (stretch == m_stretch) {
        m_lowest = std::min(m_lowest, resident);
        return resident;
    }
    // The ended stretch is settled before m_stretch and m_lowest move on, because stretchStart()
    // and highestLaterLevel() read both.
    if (stretchStart() == m_baselineAt)
        m_baseline = m_lowest;
    m_highestLevel = highestLaterLevel();
    m_stretch = stretch;
    m_lowest = resident;
    return resident;
}

qint64 ResidentCurve::highestLaterLevel() const {
    return stretchStart() > m_baselineAt ? std::max(m_highestLevel, m_lowest) : m_highestLevel;
}

bool ResidentCurve::spansBaseline() const {
    // The baseline is set only when a sample falls in a later stretch; until then it is 0.
    return m_baseline > 0 && highestLaterLevel() > 0;
}

qint64 ResidentCurve::growth() const {
    return highestLaterLevel() - m_baseline;
}

qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) // "VmHWM:   123456 kB"
            return line.sliced(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

void resetPeakResident() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5"); // the kernel's code for the peak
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

void StallProbe::stop() {
    m_timer.stop();
    tick();
}

void StallProbe::tick() {
    // The timer's own interval is part of each gap, so an idle loop at 10 ms shows about 10, not
    // 0.
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_lastNs);
    m_lastNs = now;
}

} // namespace testing
