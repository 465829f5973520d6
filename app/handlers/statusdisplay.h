// The status line over the player's open states, as the main window shows them.
#pragma once

#include <cstdint>

namespace platform {
class Label;
}

namespace player {
class MediaPlayer;
}

namespace app {

// The player's open-state notification: the player's status text in black, or the red
// connection warning when a playlist holds no media.
void showOpenState(std::int32_t newState, platform::Label& status,
                   const player::MediaPlayer& media);

} // namespace app
