// Tuning: what a channel click does with the status line and the player.
#pragma once

#include "channels/catalogue.h"

namespace platform {
class Label;
}
namespace player {
class MediaPlayer;
}

namespace app {

// A channel click: the description into status2, then the address into the player.
void tune(const channels::ChannelEntry& entry, platform::Label& status2,
          player::MediaPlayer& media);

} // namespace app
