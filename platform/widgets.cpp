/*
 * Converts twips to pixels and draws the picture and frame controls. A control with a picture
 * takes its natural size at construction and paints from the stored pixmap; a frame carries its
 * colour in its palette instead, renewed on palette or style changes. The buttons share one
 * cursor, loaded at the first call.
 */
#include "widgets.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QtEndian>

namespace platform {

// Each division drops the fraction towards zero: 100 twips become 6 pixels, -20 become -1.
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(left / twipsPerPixel, top / twipsPerPixel, width / twipsPerPixel,
                 height / twipsPerPixel);
}

const QCursor& handCursor() {
    static const QCursor cursor = [] {
        QFile file(QStringLiteral(":/hand.cur"));
        if (!file.open(QIODevice::ReadOnly))
            return QCursor(Qt::PointingHandCursor);
        const QByteArray bytes = file.readAll();
        const QImage image = QImage::fromData(bytes, "ico");
        // The hotspot is two 16-bit numbers at bytes 10 and 12, so the reads below need 14 bytes;
        // a shorter file gets the standard hand.
        if (image.isNull() || bytes.size() < 14)
            return QCursor(Qt::PointingHandCursor);
        // Qt's reader drops the hotspot: it sits in the first directory entry.
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        return QCursor(QPixmap::fromImage(image), qFromLittleEndian<quint16>(data + 10),
                       qFromLittleEndian<quint16>(data + 12));
    }();
    return cursor;
}

PictureBox::PictureBox(const QPixmap& picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture) {
    if (!m_picture.isNull())
        resize(m_picture.deviceIndependentSize().toSize());
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent)
    , m_picture(picture) {
    setCursor(handCursor());
    setFocusPolicy(Qt::TabFocus);
    if (!m_picture.isNull())
        resize(m_picture.deviceIndependentSize().toSize());
}

void PictureButton::setBackColour(ColourWord word) {
    m_backColour = word;
    update();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_backColour)
        painter.fillRect(rect(), resolve(*m_backColour, palette()));
    painter.drawPixmap(0, 0, m_picture);
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so
        // without the adjustment its right and bottom sides would be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    // Enter clicks as the key goes down and stops here; other keys, Space among them, go to the
    // base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

Frame::Frame(const QString& caption, ColourWord backColour, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_backColour(backColour) {
    // Without this Qt would not fill the frame with the Window role that applyColour sets.
    setAutoFillBackground(true);
    applyColour();
}

void Frame::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColour();
}

void Frame::applyColour() { platform::applyColour(*this, QPalette::Window, m_backColour); }

} // namespace platform
