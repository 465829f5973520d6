/*
 * Times the way from a click to a painted picture. arm() clears the last result and starts the
 * clock, the mediaOpen state sets m_reported, and the next paint event on the player's widget
 * queues the clock reading that wait() polls for. wait() must keep the event loop turning, since
 * both the paint and the queued reading are delivered by it.
 */
#include "bench/probes.h"

#include "player/media.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>

namespace bench {

FirstPicture::FirstPicture(player::Media& media)
    : m_media(media) {
    connect(&media, &player::Media::OpenStateChange, this, [this](std::int32_t state) {
        if (state == player::openState::mediaOpen)
            m_reported = true;
    });
    media.installEventFilter(this);
}

void FirstPicture::arm() {
    m_reported = false;
    m_paintedMs.reset();
    m_clock.start();
}

std::optional<double> FirstPicture::wait(int deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    while (!m_paintedMs && !deadline.hasExpired())
        QTest::qWait(1);
    return m_paintedMs;
}

bool FirstPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_media && event->type() == QEvent::Paint && m_reported && !m_paintedMs) {
        // Read the clock once the widget has painted and the window has been flushed.
        QMetaObject::invokeMethod(
            this, [this] { m_paintedMs = m_clock.nsecsElapsed() / 1e6; }, Qt::QueuedConnection);
        // Cleared at once, so that a second paint arriving before the queued reading has run does
        // not queue another, later one.
        m_reported = false;
    }
    return false;
}

} // namespace bench
