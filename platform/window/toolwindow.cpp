#include "platform/window/toolwindow.h"

#include "platform/window/x11hints.h"

#include <QShowEvent>

namespace platform {

ToolWindow::ToolWindow(const QString& caption, QSize clientSize)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setFixedSize(clientSize);
    x11hints::dropMenuBox(*this);
}

void ToolWindow::showEvent(QShowEvent* event) {
    // What Windows gives a tool window by itself, X11 window managers learn from hints on
    // the still unmapped window. The platform's own show events (a restore, for example)
    // find the window mapped.
    if (!event->spontaneous()) {
        x11hints::keepOffTaskbar(*this);
        x11hints::leadOwnGroup(*this);
    }
    QWidget::showEvent(event);
}

} // namespace platform
