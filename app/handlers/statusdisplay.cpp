/*
 * Turns a change of the player's open state into text and colour, writing the usual case first and
 * overwriting it for the exception.
 */
#include "app/handlers/statusdisplay.h"

#include "platform/window/label.h"
#include "player/contract/mediaplayer.h"

namespace app {

using player::MediaPlayer;
namespace openState = player::openState;

constexpr char connectionWarning[] = "Co the khong tim thay ket noi ...";

void showOpenState(std::int32_t newState, platform::Label& status, const MediaPlayer& media) {
    // Set on each call, or the red of an earlier warning would stay.
    status.setForeColour(platform::colour::black);
    status.setCaption(media.status());
    if (newState == openState::playlistOpenNoMedia) {
        status.setForeColour(platform::colour::red);
        status.setCaption(QString::fromLatin1(connectionWarning));
    }
}

} // namespace app
