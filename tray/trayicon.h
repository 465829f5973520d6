// The main window's notification-area icon in one object: the record trayData, the message
// handler at picHook (trayMsg, trayBusy) and the menu mnpopup. It fills the record and adds
// the icon at start-up, deletes it at exit, and tells the window what the user chose through
// its signals, which run inside the handler's guard (connect them directly).
#pragma once

#include "platform/window/runtime.h"
#include "tray/messagehandler.h"
#include "tray/popupmenu.h"
#include "tray/traydata.h"

#include <QObject>

#include <vector>

class QWidget;

namespace platform {
class PictureBox;
}

namespace tray {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `picHook` receives the icon's messages, `imgPlay`'s picture is the icon; the menu is a
    // child of `window`.
    TrayIcon(QWidget& window, QWidget& picHook, const platform::PictureBox& imgPlay);

    // Start-up's first step: the record's seven fields in their order, then the add call,
    // each an action of its own.
    std::vector<platform::NamedAction> addIconActions();
    // The exit's delete: three fields written afresh, picHook's window read again.
    void deleteIcon();
    // Whether the icon is in a notification area now.
    bool isShown() const;

    const NotifyIconData& trayData() const { return m_trayData; }
    const MessageHandler& messageHandler() const { return m_handler; }

signals:
    void openRequested(); // a left double-click, or the menu's Open
    void showRequested(); // a right double-click
    void aboutRequested();
    void exitRequested();

private:
    void connectMenu();

    QWidget& m_picHook;
    const platform::PictureBox& m_imgPlay;
    NotifyIconData m_trayData;
    MessageHandler m_handler;
    PopupMenu m_popup;
};

} // namespace tray
