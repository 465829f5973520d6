// Timing probes on the user-interface thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

namespace player {
class Media;
}

namespace bench {

// A timer that should fire every millisecond: the longest gap between two of its ticks is
// the longest time the user-interface thread was busy with something else.
class StallProbe : public QObject {
    Q_OBJECT
public:
    StallProbe();
    void start();
    void stop();
    double longestGapMs() const { return m_longestNs / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// The first picture of the next open, painted on the player's area: the player reports
// its first picture (open state 13), then the next paint of its widget has shown it.
class FirstPicture : public QObject {
    Q_OBJECT
public:
    explicit FirstPicture(player::Media& media);
    // Starts the clock; call just before the click or the address change.
    void arm();
    // Milliseconds from arm() to the painted picture, or nothing within the deadline.
    std::optional<double> wait(int deadlineMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    player::Media& m_media;
    QElapsedTimer m_clock;
    bool m_reported = false;
    std::optional<double> m_paintedMs;
};

} // namespace bench
