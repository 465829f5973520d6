/*
 * Passes key presses on to the player, then asks the player for its state, so that the status line
 * shows what it reports and not what was requested.
 */
#include "app/handlers/transport.h"

#include "platform/window/label.h"
#include "platform/window/runtime.h"
#include "player/contract/mediaplayer.h"

namespace app::transport {

using player::MediaPlayer;
using player::Settings;

namespace {

void changeVolume(MediaPlayer& media, platform::Label& status, std::int32_t step) {
    Settings& target = media.settings();
    const std::int32_t volume = platform::checkedAdd(media.settings().volume(), step);
    target.setVolume(volume); // not clamped here: the player keeps its own bounds
    // Reads the volume again after setting it: from 95, a step of +10 asks for 105, and the
    // caption shows whatever the player then holds.
    status.setCaption(QStringLiteral("Volume : ") + QString::number(media.settings().volume()));
}

} // namespace

void play(MediaPlayer& media, platform::Label& status) {
    media.controls().play();
    status.setCaption(media.status());
}

void stop(MediaPlayer& media, platform::Label& status) {
    media.controls().stop();
    status.setCaption(media.status());
}

void fullScreen(MediaPlayer& media) noexcept {
    // An exception leaving a noexcept function would end the program, so the call is wrapped.
    platform::skipOnFailure([&] { media.setFullScreen(true); });
}

void volumeUp(MediaPlayer& media, platform::Label& status) {
    changeVolume(media, status, +10);
}

void volumeDown(MediaPlayer& media, platform::Label& status) {
    changeVolume(media, status, -10);
}

void pictureOnOff(MediaPlayer& media) {
    // Any mode other than "none" leads to "none", not just "invisible".
    const bool none = media.uiMode() == QLatin1String("none");
    media.setUiMode(none ? QStringLiteral("invisible") : QStringLiteral("none"));
}

} // namespace app::transport
