// A label that acts on a click, like a link: the look of a plain label, and a pressable
// button for the keyboard (Tab, then Space or Enter) and for the accessibility bridge,
// named by its text.
#pragma once

#include "platform/window/label.h"

namespace about {

class LinkLabel : public platform::Label {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    void click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
    bool m_focusFrame = false; // shown once the keyboard brought the focus here
};

} // namespace about
