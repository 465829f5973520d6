// The tray message handler: picHook's mouse-move handler. The icon's mouse messages arrive
// as moves whose X, in twips, carries the message number; the handler decodes it and acts.
// A guard keeps it from acting on messages that arrive while it is still acting (its menu
// and the confirmation box dispatch events while they are open): those are dropped.
#pragma once

#include "platform/desktop/notifyicon.h"

#include <cstdint>
#include <functional>

namespace tray {

// The message number X stands for: X over the twips per pixel, rounded to the nearest
// integer with a half going to the even neighbour. Raises an overflow error outside the
// 32-bit range.
std::int32_t decodeMessage(float x, float twipsPerPixel);

struct TrayActions {
    std::function<void()> restore; // 515, left double-click: normal state, then show
    std::function<void()> popup;   // 517, right button released: the menu, modal
    std::function<void()> show;    // 518, right double-click: show, state unchanged
};

class MessageHandler {
public:
    explicit MessageHandler(TrayActions actions,
                            std::function<float()> twipsPerPixel = platform::twipsPerPixelX);

    // The handler: X and Y in twips; only X is read.
    void mouseMove(float x, float y);

    // Runs a command of the icon's menu. The one chosen from the menu this handler opened
    // runs within that action, under its guard. One chosen from a menu that the
    // notification area draws itself comes from outside the handler: it takes the guard as
    // an icon message does, and is dropped while the guard is held.
    void runMenuCommand(const std::function<void()>& command);

    std::int32_t trayMsg() const { return m_trayMsg; }
    std::int16_t trayBusy() const { return m_trayBusy; }

    static constexpr std::int16_t yes = -1;
    static constexpr std::int16_t no = 0;

private:
    TrayActions m_actions;
    std::function<float()> m_twipsPerPixel;
    std::int32_t m_trayMsg = 0;
    std::int16_t m_trayBusy = no;
    bool m_popupOpen = false;
};

} // namespace tray
