#include "tray/trayicon.h"

#include "platform/window/widgets.h"

#include <QAction>
#include <QMenu>

namespace tray {

// The actions read m_popup only when called, so m_handler can be built before it.
TrayIcon::TrayIcon(QWidget& window, QWidget& picHook, const platform::PictureBox& imgPlay)
    : QObject(&window)
    , m_picHook(picHook)
    , m_imgPlay(imgPlay)
    , m_handler(TrayActions{
          [this] { emit openRequested(); },
          [this] { openPopup(*m_popup.mnpopup); },
          [this] { emit showRequested(); },
      })
    , m_popup(buildPopupMenu(window)) {
    platform::onMouseMove(m_picHook, [this](float x, float y) {
        platform::runHandler([&] { m_handler.mouseMove(x, y); });
    });
    connectMenu();
}

void TrayIcon::connectMenu() {
    const auto menuCommand = [this](void (TrayIcon::*request)()) {
        return platform::handlerSlot(
            [this, request] { m_handler.runMenuCommand([this, request] { (this->*request)(); }); });
    };
    connect(m_popup.mnopen, &QAction::triggered, this, menuCommand(&TrayIcon::openRequested));
    connect(m_popup.mnabout, &QAction::triggered, this, menuCommand(&TrayIcon::aboutRequested));
    connect(m_popup.mnexit, &QAction::triggered, this, menuCommand(&TrayIcon::exitRequested));
    // Hosts that draw the icon's menu themselves run these commands straight from their
    // menu, outside picHook's handler: runMenuCommand gives them its guard.
    platform::setHostMenu(m_picHook, m_popup.mnpopup);
}

std::vector<platform::NamedAction> TrayIcon::addIconActions() {
    return {
        {"trayData.cbSize", [this] { m_trayData.cbSize = recordSize; }},
        {"trayData.hWnd", [this] { m_trayData.hWnd = platform::windowHandle(m_picHook); }},
        {"trayData.uID", [this] { m_trayData.uID = iconId; }},
        {"trayData.uFlags", [this] { m_trayData.uFlags = iconFlags; }},
        {"trayData.uCallbackMessage", [this] { m_trayData.uCallbackMessage = callbackMessage; }},
        {"trayData.hIcon",
         [this] { m_trayData.hIcon = platform::iconHandle(m_imgPlay.picture()); }},
        {"trayData.szTip", [this] { assignTip(m_trayData, tipText); }},
        {"trayAdd", [this] { addIcon(m_trayData); }},
    };
}

void TrayIcon::deleteIcon() {
    tray::deleteIcon(m_trayData, platform::windowHandle(m_picHook));
}

// Asks by the window and number last written to the record; both are 0 until then.
bool TrayIcon::isShown() const {
    return platform::isNotifyIconShown(m_trayData.hWnd, m_trayData.uID);
}

} // namespace tray
