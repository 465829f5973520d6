// mnpopup, the main window's only menu: never shown as a menu bar, opened by the tray
// handler as a popup menu at the mouse pointer.
#pragma once

class QAction;
class QMenu;
class QWidget;

namespace tray {

struct PopupMenu {
    QMenu* mnpopup;
    QAction* mnopen;  // "Open"
    QAction* mnabout; // "About"
    QAction* mnexit;  // "Exit"
};

// Builds the menu, owned by `owner`; the items' commands are the owner's to connect.
PopupMenu buildPopupMenu(QWidget& owner);

// Opens the menu at the pointer and returns when it has closed; a chosen item's command
// has run by then.
void openPopup(QMenu& menu);

} // namespace tray
