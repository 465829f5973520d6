// The picture filling a screen: a frameless top-level window that paints what the
// component paints. Esc or a double-click asks to leave.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace player {

class FullScreenWindow : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenWindow(std::function<QImage()> picture);

    // Covers the screen that shows the given widget.
    void showOver(const QWidget& widget);

signals:
    void leaveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<QImage()> m_picture;
};

} // namespace player
