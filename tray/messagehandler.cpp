#include "tray/messagehandler.h"

#include "platform/window/runtime.h"

#include <cmath>
#include <utility>

namespace tray {

std::int32_t decodeMessage(float x, float twipsPerPixel) {
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const float number = std::nearbyint(x / twipsPerPixel);
    if (!(number >= -2147483648.0f && number < 2147483648.0f))
        platform::throwError(platform::error::overflow, QStringLiteral("Overflow"));
    return std::int32_t(number);
}

MessageHandler::MessageHandler(TrayActions actions, std::function<float()> twipsPerPixel)
    : m_actions(std::move(actions))
    , m_twipsPerPixel(std::move(twipsPerPixel)) {}

void MessageHandler::mouseMove(float x, float) {
    using namespace platform::mouseMessage;
    // Recorded on every call, also by a nested one that is then dropped; the outer call
    // has read its own number already.
    m_trayMsg = decodeMessage(x, m_twipsPerPixel());
    if (m_trayBusy)
        return;
    m_trayBusy = yes;
    switch (m_trayMsg) {
    case WM_LBUTTONDBLCLK:
        m_actions.restore();
        break;
    case WM_RBUTTONUP:
        m_popupOpen = true;
        m_actions.popup();
        m_popupOpen = false;
        break;
    case WM_RBUTTONDBLCLK:
        m_actions.show();
        break;
    default:
        break;
    }
    m_trayBusy = no;
}

void MessageHandler::runMenuCommand(const std::function<void()>& command) {
    if (std::exchange(m_popupOpen, false)) {
        command();
        return;
    }
    if (m_trayBusy)
        return;
    m_trayBusy = yes;
    command();
    m_trayBusy = no;
}

} // namespace tray
