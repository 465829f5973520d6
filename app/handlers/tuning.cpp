#include "app/handlers/tuning.h"

#include "platform/window/label.h"
#include "player/contract/mediaplayer.h"

namespace app {

void tune(const channels::ChannelEntry& entry, platform::Label& status2,
          player::MediaPlayer& media) {
    status2.setCaption(
        QString::fromLatin1(entry.description.data(), qsizetype(entry.description.size())));
    media.setURL(channels::streamAddress(entry));
}

} // namespace app
