/*
 * A frameless splash that draws one picture and reports its first paint, which the exit sequence
 * waits for before it pauses.
 */
#include "app/window/logo.h"

#include "platform/window/colour.h"
#include "platform/window/widgets.h"
#include "platform/window/window.h"

#include <QPainter>

Logo::Logo()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_picture(QStringLiteral(":/logo.jpg")) {
    setObjectName(QStringLiteral("logo"));
    setWindowTitle(QStringLiteral("Form2"));
    // 181 x 92 pixels: the picture's lowest rows and the rightmost column stay background.
    setFixedSize(platform::twipsRect(0, 0, 2715, 1380).size());
    setAutoFillBackground(true);
    platform::applyColour(*this, QPalette::Window, platform::colour::buttonFace);
    // Comes after the fixed size, on which the centred position depends.
    platform::centreOnScreen(*this);
}

void Logo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::drawPicture(painter, m_picture);
    // The flag is set before the signal goes out, so later repaints emit nothing.
    if (!m_painted) {
        m_painted = true;
        emit painted();
    }
}
