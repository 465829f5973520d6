/*
 * Keeps a plain-text label's colour and size in step with what it is given. Changes of caption,
 * font or sizing mode end in fitToText, while a colour word goes through applyColour, which runs
 * again on a palette or style change.
 */
#include "label.h"

#include <QEvent>

namespace platform {

Label::Label(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyColour();
}

void Label::setCaption(const QString& caption) {
    setText(caption);
    fitToText();
}

void Label::setForeColour(ColourWord word) {
    m_foreColour = word;
    applyColour();
}

void Label::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    fitToText();
}

void Label::setUnderline(bool underline) {
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    fitToText();
}

void Label::setAutoSize(AutoSize mode) {
    m_autoSize = mode;
    fitToText();
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColour();
}

void Label::applyColour() { platform::applyColour(*this, QPalette::WindowText, m_foreColour); }

void Label::fitToText() {
    if (m_autoSize == AutoSize::Off || text().isEmpty())
        return;
    const QSize hint = sizeHint();
    QRect r = geometry();
    // The centre stays put: at x 100, width 50 and a hint 30 wide, it is 125 and the left edge
    // goes to 110. setX leaves the right edge where it was, so setSize must follow.
    if (m_autoSize == AutoSize::KeepCentre) {
        const int centre = r.x() + r.width() / 2;
        r.setX(centre - hint.width() / 2);
    }
    r.setSize(QSize(hint.width(), r.height() > 0 ? std::max(r.height(), hint.height()) : hint.height()));
    setGeometry(r);
}

} // namespace platform
