// Helpers shared by the tests of the player component. testOptions() plays through libVLC:
// a test that calls it links ambrio_vlcengine.
#pragma once

#include "player/media.h"
#include "player/vlc/vlcengine.h"

#include <QImage>
#include <QList>

#include <chrono>
#include <cstdint>
#include <functional>

namespace testing {

// The component on libVLC with a silent audio output, as the tests that play run it.
inline player::MediaOptions
testOptions(std::chrono::milliseconds watchdog = std::chrono::seconds(10)) {
    player::MediaOptions options;
    options.watchdog = watchdog;
    options.engine = player::VlcEngine::create;
    options.engineArguments = {QStringLiteral("--aout=adummy")};
    return options;
}

// Every open state the component reports, in order.
class StateLog {
public:
    explicit StateLog(player::Media& media);
    QList<std::int32_t> states;
    bool contains(std::int32_t state) const { return states.contains(state); }
};

// Runs a callback at each paint of a widget, for the life of the object.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget& widget, std::function<void()> onPaint);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onPaint;
};

// True when the component reports playing and has a picture.
bool showsPicture(const player::Media& media);

// The component's own full-screen window, when it shows: the visible top-level window that
// is not the one given.
QWidget* fullScreenWindow(const QWidget& except);

// True when the picture shows the test picture rather than one colour (black, green...).
bool hasPictureContent(const QImage& picture);

} // namespace testing
