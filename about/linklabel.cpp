/*
 * Makes a plain label pressable: a left click, a key or the accessibility press all end in the
 * same clicked signal, so one connection serves them all. Two flags carry state between events,
 * one from a press to its release and one for whether the focus frame is drawn.
 */
#include "about/linklabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace about {

namespace {

// What the accessibility bridge sees: a button named by the label's text, with a press.
class AccessibleLinkLabel : public QAccessibleWidget {
public:
    explicit AccessibleLinkLabel(LinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // Read from the caption at each query, so a caption set after construction is the name
        // reported. The cast holds because the factory wraps only a LinkLabel.
        if (t == QAccessible::Name)
            return static_cast<LinkLabel*>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->click();
    }
};

QAccessibleInterface* accessibleLinkLabel(const QString&, QObject* object) {
    if (auto* label = qobject_cast<LinkLabel*>(object))
        return new AccessibleLinkLabel(label);
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(QWidget* parent)
    : platform::Label(parent) {
    [[maybe_unused]] static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleLinkLabel);
        return true;
    }();
    // Tab reaches the label, but a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

// A click is a press and a release of the left button over the label.
void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return platform::Label::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return platform::Label::mouseReleaseEvent(event);
    // Qt sends the release to the label that took the press, even when the pointer has left it, so
    // the position is tested: dragging off before letting go cancels the click.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit clicked();
        return;
    default:
        platform::Label::keyPressEvent(event);
    }
}

// The window's activation gives the first link the focus unseen; Tab shows where it is.
void LinkLabel::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_focusFrame = true;
    platform::Label::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
    // When another window becomes active the flag is kept, so a frame brought by Tab is there
    // again on return. Any other loss of focus clears it.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        m_focusFrame = false;
    platform::Label::focusOutEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    platform::Label::paintEvent(event);
    if (!hasFocus() || !m_focusFrame)
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges just past the rectangle's size: at a width
    // of 40 the edge would fall on x = 40, outside the label, and is drawn at 39 instead.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace about
