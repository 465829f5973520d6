/*
 * Shows the entry's description first and then gives the player the address that streamAddress()
 * composes, so the caption is already in place when opening begins.
 */
#include "tuning.h"

#include "label.h"
#include "mediaplayer.h"

namespace channels {

void tune(const ChannelEntry& entry, platform::Label& status2, player::MediaPlayer& media) {
    status2.setCaption(
        QString::fromLatin1(entry.description.data(), qsizetype(entry.description.size())));
    media.setURL(streamAddress(entry));
}

} // namespace channels
