/*
 * Shows a channel's description before giving its address to the player, so the text is already
 * there if setURL throws.
 */
#include "app/handlers/tuning.h"

#include "platform/window/label.h"
#include "player/contract/mediaplayer.h"

namespace app {

void tune(const channels::ChannelEntry& entry, platform::Label& status2,
          player::MediaPlayer& media) {
    status2.setCaption(entry.description);
    media.setURL(channels::streamAddress(entry));
}

} // namespace app
