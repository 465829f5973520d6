// A fixed tool window: a small title bar with a close box only, a client area of fixed
// size, no taskbar button and no icon of its own. It has no owner: it stays when the
// program's other windows are minimised.
#pragma once

#include <QWidget>

namespace platform {

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    ToolWindow(const QString& caption, QSize clientSize);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace platform
