/*
 * Builds the tray icon's menu with its named items and runs it at the pointer; exec blocks until
 * the menu closes, so the message handler stays guarded meanwhile.
 */
#include "tray/popupmenu.h"

#include "platform/window/widgets.h"

#include <QCursor>

namespace tray {

namespace {

QAction* addItem(QMenu& menu, const char* name, const QString& caption) {
    QAction* item = menu.addAction(caption);
    // The tests find the items by this name.
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

PopupMenu buildPopupMenu(QWidget& owner) {
    auto* menu = new platform::Menu(QStringLiteral("popup"), &owner);
    menu->setObjectName(QStringLiteral("mnpopup"));
    return {menu, addItem(*menu, "mnopen", QStringLiteral("Open")),
            addItem(*menu, "mnabout", QStringLiteral("About")),
            addItem(*menu, "mnexit", QStringLiteral("Exit"))};
}

void openPopup(QMenu& menu) {
    menu.exec(QCursor::pos());
}

} // namespace tray
