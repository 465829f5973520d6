/*
 * Keeps a label's text colour and size in step with its colour word, text and font. The font
 * setters rely on Qt's change event to reach fitToText, while caption and mode call it directly.
 * Sizes are worked out from m_place, so repeated fits do not drift.
 */
#include "platform/window/label.h"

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
}

void Label::setUnderline(bool underline) {
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void Label::setAutoSize(AutoSize mode) {
    m_autoSize = mode;
    fitToText();
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColour();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitToText();
}

// Painting may set the palette here, but platform::applyColour does nothing once the colour
// matches, so this does not keep asking for repaints.
void Label::paintEvent(QPaintEvent* event) {
    applyColour(); // a system colour follows the palette in force when drawn
    QLabel::paintEvent(event);
}

void Label::applyColour() {
    platform::applyColour(*this, QPalette::WindowText, m_foreColour);
}

void Label::fitToText() {
    if (m_autoSize == AutoSize::Off)
        return;
    // A geometry this function did not choose was given from outside: the new place.
    if (geometry() != m_fitted)
        m_place = geometry();
    QRect r = m_place;
    if (!text().isEmpty()) {
        const QSize size = sizeHint();
        // A place at (100, 50) of 80 by 20 has its centre at (140, 60); text of 30 by 10 then goes
        // to (125, 55).
        const QPointF centre = QRectF(m_place).center();
        const QPoint topLeft = m_autoSize == AutoSize::KeepLeft
                                   ? m_place.topLeft()
                                   : QPoint(qRound(centre.x() - size.width() / 2.0),
                                            qRound(centre.y() - size.height() / 2.0));
        r = QRect(topLeft, size);
    }
    // Stored before setGeometry, whose events could lead back here, where this geometry must not
    // pass for one given from outside.
    m_fitted = r;
    setGeometry(r);
}

} // namespace platform
