#include "platform/window/colour.h"

#include <QApplication>

namespace platform {

namespace {

QColor systemColour(int number, const QPalette& palette) {
    switch (number) {
    case 9: // the active caption's text: Qt has no role for it; white in the standard scheme
        return Qt::white;
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Button);
    case 16: // the shaded side of a raised edge
        return palette.color(QPalette::Dark);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20: // the lit side of a raised edge
        return palette.color(QPalette::Light);
    default:
        return palette.color(QPalette::WindowText);
    }
}

} // namespace

QColor resolve(ColourWord word, const QPalette& palette) {
    if (word & 0x80000000u)
        return systemColour(int(word & 0xFF), palette);
    return QColor(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
}

QColor resolveFor(ColourWord word, const QWidget& widget) {
    return resolve(word, QApplication::palette(&widget));
}

void applyColour(QWidget& widget, QPalette::ColorRole role, ColourWord word) {
    QPalette p = widget.palette();
    const QColor c = resolveFor(word, widget);
    if (p.color(role) == c)
        return;
    p.setColor(role, c);
    widget.setPalette(p);
}

} // namespace platform
