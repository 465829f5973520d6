// The shell's notification-area icon, on Qt's QSystemTrayIcon. A program hands the shell a
// notification-icon record: the window that receives the icon's messages, the icon's number,
// its picture and its tip. Each mouse event on the icon then reaches that window as the
// record's callback message, with the number of the mouse message as its second parameter.
// Handles name windows and pictures in the record, as the platform gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class QMenu;
class QPixmap;
class QWidget;

namespace platform {

// The notification-icon record in its first, single-byte form. Integers are 32-bit
// little-endian; the tip is a fixed field of single-byte characters, read up to its NUL.
namespace notifyIconRecord {
inline constexpr std::size_t size = 88;
inline constexpr std::size_t cbSize = 0;
inline constexpr std::size_t hWnd = 4;
inline constexpr std::size_t uID = 8;
inline constexpr std::size_t uFlags = 12;
inline constexpr std::size_t uCallbackMessage = 16;
inline constexpr std::size_t hIcon = 20;
inline constexpr std::size_t szTip = 24;
inline constexpr std::size_t tipLength = 64;
} // namespace notifyIconRecord

inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// Mouse message numbers; the runtime understands only WM_MOUSEMOVE as a callback message.
namespace mouseMessage {
inline constexpr std::uint32_t WM_MOUSEMOVE = 512;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 513;
inline constexpr std::uint32_t WM_LBUTTONUP = 514;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 516;
inline constexpr std::uint32_t WM_RBUTTONUP = 517;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 518;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 519;
inline constexpr std::uint32_t WM_MBUTTONUP = 520;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 521;
} // namespace mouseMessage

// Adds (NIM_ADD) or deletes (NIM_DELETE) the icon named by the record's window and number.
// `record` points at the record's bytes. Returns 1 when done, 0 when refused: an add of an
// icon that exists, a delete of one that does not, an unknown window, a short record.
std::int32_t Shell_NotifyIconA(std::uint32_t message, const void* record);

// Whether the icon is in a notification area at this moment: added, and a notification
// area (an XEmbed tray or a StatusNotifierItem host) is there to show it.
bool isNotifyIconShown(std::uint32_t hWnd, std::uint32_t uID);

// The handle of a window, for the record's hWnd: the same window gives the same handle.
std::uint32_t windowHandle(QWidget& window);
// The icon handle of a picture, for the record's hIcon. Raises an error for no picture.
std::uint32_t iconHandle(const QPixmap& picture);

// The menu that hosts which draw an icon's menu themselves show for the icons whose
// messages go to `window` (StatusNotifierItem hosts only; elsewhere the program opens
// its menu itself). Its items' commands then run straight from the host's menu.
void setHostMenu(QWidget& window, QMenu* menu);

// The screen's twips per pixel in X: 1440 over its logical dots per inch, 15 at 96.
float twipsPerPixelX();

// Calls `handler` with X and Y in twips for each mouse move over `box`, a window of twips
// scale; the icon's messages arrive here as moves at X = message number x twips per pixel.
void onMouseMove(QWidget& box, std::function<void(float x, float y)> handler);

} // namespace platform
