#include "platform/window/widgets.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtEndian>

#include <cmath>

namespace platform {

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

void drawPicture(QPainter& painter, const QPixmap& picture) {
    // At a whole scale factor each pixel becomes a square of pixels and stays sharp; at a
    // fraction pixels cannot be whole squares, so the picture is scaled smoothly instead.
    const qreal ratio = painter.device()->devicePixelRatio();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
    painter.drawPixmap(0, 0, picture);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPicture(painter, m_picture);
}

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent)
    , m_picture(picture) {
    setCursor(handCursor());
    setFocusPolicy(Qt::TabFocus);
    if (!m_picture.isNull()) {
        m_backColour = colour::buttonFace;
        resize(m_picture.deviceIndependentSize().toSize());
    }
}

void PictureButton::setBackColour(ColourWord word) {
    m_backColour = word;
    update();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_backColour)
        painter.fillRect(rect(), resolveFor(*m_backColour, *this));
    drawPicture(painter, m_picture);
    // The focus cue, once the keyboard has moved the focus in this window.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

Frame::Frame(const QString& caption, ColourWord backColour, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_backColour(backColour) {}

// The classic frame: an etched border, a dark line with a light one inside it, whose top
// line runs through the middle of the caption. The caption interrupts it, in the frame's
// font and text colour on its background. Buttons in the frame, being its children, are
// drawn over the line where they reach above it.
void Frame::paintEvent(QPaintEvent*) {
    constexpr int captionIndent = 8;
    constexpr int captionGap = 2;
    QPainter painter(this);
    const QColor back = resolveFor(m_backColour, *this);
    painter.fillRect(rect(), back);

    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height() / 2;
    painter.setPen(resolveFor(colour::buttonShadow, *this));
    painter.drawRect(QRect(0, line, width() - 2, height() - line - 2));
    painter.setPen(resolveFor(colour::buttonHighlight, *this));
    painter.drawRect(QRect(1, line + 1, width() - 2, height() - line - 2));

    const int captionWidth = metrics.horizontalAdvance(title());
    painter.fillRect(captionIndent - captionGap, 0, captionWidth + 2 * captionGap, metrics.height(),
                     back);
    painter.setPen(resolveFor(colour::buttonText, *this));
    painter.drawText(captionIndent, metrics.ascent(), title());
}

void Menu::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || !rect().contains(event->position().toPoint()))
        QMenu::mousePressEvent(event);
}

void Menu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        QMenu::mouseReleaseEvent(event);
}

namespace {

// Follows the cover's own show and hide, not those of the window around it.
class CoverWatch : public QObject {
public:
    CoverWatch(QWidget& cover, const QList<QWidget*>& underneath)
        : QObject(&cover)
        , m_cover(cover) {
        for (QWidget* widget : underneath)
            m_underneath.append(widget);
        cover.installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            follow();
        return false;
    }

private:
    void follow() {
        for (const QPointer<QWidget>& widget : std::as_const(m_underneath))
            if (widget)
                widget->setEnabled(m_cover.isHidden());
    }

    QWidget& m_cover;
    QList<QPointer<QWidget>> m_underneath;
};

} // namespace

void keepOutOfReachUnder(QWidget& cover, const QList<QWidget*>& underneath) {
    new CoverWatch(cover, underneath);
}

} // namespace platform
