// The transport keys on the set's bezel. None of them touches a colour: their texts
// take the colour the status line already has.
#pragma once

namespace platform {
class Label;
}

namespace player {

class MediaPlayer;

namespace transport {

void play(MediaPlayer& media, platform::Label& status);
void stop(MediaPlayer& media, platform::Label& status);
// Failures are ignored.
void fullScreen(MediaPlayer& media) noexcept;
void volumeUp(MediaPlayer& media, platform::Label& status);
void volumeDown(MediaPlayer& media, platform::Label& status);
// "none" and "invisible" in turn.
void pictureOnOff(MediaPlayer& media);

} // namespace transport
} // namespace player
