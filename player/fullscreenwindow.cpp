/*
 * Shows the latest picture over a whole screen. The window keeps no picture itself: each paint
 * calls the function given to the constructor, so its owner has to call update() when a new
 * picture comes.
 */
#include "player/fullscreenwindow.h"

#include "player/picture.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace player {

FullScreenWindow::FullScreenWindow(std::function<QImage()> picture)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_picture(std::move(picture)) {
    // Qt erases nothing before a paint, so paintEvent() has to cover every pixel; paintPicture()
    // does, with black around the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void FullScreenWindow::showOver(const QWidget& widget) {
    if (QScreen* screen = widget.screen()) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

void FullScreenWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, rect(), m_picture(), Fit::fill);
}

void FullScreenWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        emit leaveRequested();
    else
        QWidget::keyPressEvent(event);
}

void FullScreenWindow::mouseDoubleClickEvent(QMouseEvent*) {
    emit leaveRequested();
}

} // namespace player
