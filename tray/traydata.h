// trayData: the main window's notification-icon record, laid out byte for byte as the shell
// reads it, and the two calls that add and delete the icon with it.
#pragma once

#include "platform/desktop/notifyicon.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tray {

struct NotifyIconData {
    std::uint32_t cbSize = 0;
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t hIcon = 0;
    std::array<char, platform::notifyIconRecord::tipLength> szTip{};
};

static_assert(std::endian::native == std::endian::little,
              "the record's integers are little-endian");
static_assert(sizeof(NotifyIconData) == platform::notifyIconRecord::size);
static_assert(offsetof(NotifyIconData, cbSize) == platform::notifyIconRecord::cbSize);
static_assert(offsetof(NotifyIconData, hWnd) == platform::notifyIconRecord::hWnd);
static_assert(offsetof(NotifyIconData, uID) == platform::notifyIconRecord::uID);
static_assert(offsetof(NotifyIconData, uFlags) == platform::notifyIconRecord::uFlags);
static_assert(offsetof(NotifyIconData, uCallbackMessage) ==
              platform::notifyIconRecord::uCallbackMessage);
static_assert(offsetof(NotifyIconData, hIcon) == platform::notifyIconRecord::hIcon);
static_assert(offsetof(NotifyIconData, szTip) == platform::notifyIconRecord::szTip);

// The values start-up writes.
inline constexpr std::uint32_t recordSize = platform::notifyIconRecord::size;
inline constexpr std::uint32_t iconId = 1;
inline constexpr std::uint32_t iconFlags =
    platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
inline constexpr std::uint32_t callbackMessage = platform::mouseMessage::WM_MOUSEMOVE;
// The shell shows the tip up to its NUL: "Open menu".
inline constexpr std::string_view tipText{"Open menu\0", 10};

// A left-aligned assignment to the fixed tip field: the text, then spaces to the end.
void assignTip(NotifyIconData& record, std::string_view text);

// Adds the icon the record describes. The answer is not looked at.
void addIcon(const NotifyIconData& record);

// Deletes the icon: the record's size, window (`messageWindow`, read again by the caller)
// and number are written afresh, the rest stays as start-up left it.
void deleteIcon(NotifyIconData& record, std::uint32_t messageWindow);

} // namespace tray
