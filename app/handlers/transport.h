// The transport keys on the set's bezel. None of them touches a colour: their texts
// take the colour the status line already has.
#pragma once

namespace platform {
class Label;
}

namespace player {
class MediaPlayer;
}

namespace app {

namespace transport {

void play(player::MediaPlayer& media, platform::Label& status);
void stop(player::MediaPlayer& media, platform::Label& status);
// Failures are ignored.
void fullScreen(player::MediaPlayer& media) noexcept;
void volumeUp(player::MediaPlayer& media, platform::Label& status);
void volumeDown(player::MediaPlayer& media, platform::Label& status);
// "none" and "invisible" in turn.
void pictureOnOff(player::MediaPlayer& media);

} // namespace transport
} // namespace app
