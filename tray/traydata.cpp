/*
 * Fills the record's tip and passes the record to the shell to add or delete the icon.
 */
#include "tray/traydata.h"

#include <algorithm>

namespace tray {

void assignTip(NotifyIconData& record, std::string_view text) {
    // Longer text is cut to the field. No NUL is added here: tipText brings its own as its tenth
    // character, ahead of the spaces.
    const std::size_t length = std::min(text.size(), record.szTip.size());
    const auto end = std::copy_n(text.begin(), length, record.szTip.begin());
    std::fill(end, record.szTip.end(), ' ');
}

void addIcon(const NotifyIconData& record) {
    platform::Shell_NotifyIconA(platform::NIM_ADD, &record);
}

void deleteIcon(NotifyIconData& record, std::uint32_t messageWindow) {
    record.cbSize = recordSize;
    record.hWnd = messageWindow;
    record.uID = iconId;
    platform::Shell_NotifyIconA(platform::NIM_DELETE, &record);
}

} // namespace tray
