// The names of the main window's own controls, as the product names them: each is the
// object name of the control the layout builds. The channels' buttons take theirs from the
// catalogue, and their frames from its groups.
#pragma once

#include <QString>

namespace app::controlName {

inline constexpr QLatin1StringView media{"Media"};
inline constexpr QLatin1StringView panel{"Picture1"};      // the television set
inline constexpr QLatin1StringView status{"status"};       // the player's line on the screen
inline constexpr QLatin1StringView channelLine{"status2"}; // the chosen channel's description

// The keys on the set's bezel.
inline constexpr QLatin1StringView playKey{"play"};
inline constexpr QLatin1StringView stopKey{"stop"};
inline constexpr QLatin1StringView fullScreenKey{"fullcreen"};
inline constexpr QLatin1StringView volumeUpKey{"cong"};
inline constexpr QLatin1StringView volumeDownKey{"tru"};
inline constexpr QLatin1StringView pictureKey{"turnoff"};

// The links: two click areas on the set's screen, two buttons below the left column.
inline constexpr QLatin1StringView siteArea{"pelwick"};
inline constexpr QLatin1StringView aboutArea{"orvenda"};
inline constexpr QLatin1StringView siteInFileBrowserButton{"pelwick3"};
inline constexpr QLatin1StringView aboutButton{"abouts"};

// Never shown: the tray's message window and the tray icon's picture.
inline constexpr QLatin1StringView trayHook{"picHook"};
inline constexpr QLatin1StringView trayPicture{"imgPlay"};

} // namespace app::controlName
