// The time to a picture painted, on the user-interface thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <optional>

namespace player {
class Media;
}

namespace bench {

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
