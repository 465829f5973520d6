/*
 * Reads resident pages from procfs, and times the gaps between timer ticks, which grow while the
 * event loop is blocked.
 */
#include "probes.h"

#include <QFile>

#include <unistd.h>

namespace testing {

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // size resident shared text lib data dt, in pages
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

StallProbe::StallProbe() {
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    // The clock must run before the first tick, whose handler restarts and reads it.
    reset();
    m_timer.start();
}

void StallProbe::reset() {
    m_sinceTick.start();
    m_longest = 0;
}

} // namespace testing
