// Controls of the window runtime: picture boxes, picture buttons and captioned frames,
// placed in twips.
#pragma once

#include "platform/window/colour.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QList>
#include <QMenu>
#include <QPixmap>

#include <optional>
#include <string_view>

class QPainter;

namespace platform {

inline constexpr int twipsPerPixel = 15;

// A rectangle given in twips, in device-independent pixels.
QRect twipsRect(int left, int top, int width, int height);

// Names a control and puts it at its place (twipsRect): the control itself.
template <class W> W* place(W* widget, QAnyStringView objectName, QRect rect) {
    widget->setObjectName(objectName);
    widget->setGeometry(rect);
    return widget;
}

// The one custom hand cursor, with the hotspot its file gives.
const QCursor& handCursor();

// Draws a picture at its natural size from the painter's origin, scaled with the screen's
// density.
void drawPicture(QPainter& painter, const QPixmap& picture);

// A borderless box that draws its picture at natural size from its top-left corner.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(const QPixmap& picture, QWidget* parent = nullptr);
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// A borderless picture that acts on a click, with the hand cursor. Its background, the
// button face unless set, shows only where the picture is transparent. Without a picture
// it is an invisible click area with no background. It is a pressable button for the
// keyboard (Tab, then Space or Enter) and for the accessibility bridge.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(const QPixmap& picture, QWidget* parent = nullptr);
    const QPixmap& picture() const { return m_picture; }
    std::optional<ColourWord> backColour() const { return m_backColour; }
    void setBackColour(ColourWord word);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_picture;
    std::optional<ColourWord> m_backColour;
};

// A captioned group box drawn as the classic frame, filled with its background colour.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(const QString& caption, ColourWord backColour, QWidget* parent = nullptr);
    ColourWord backColour() const { return m_backColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourWord m_backColour;
};

// A menu opened as a popup menu. Its items are chosen with the left button only, as the
// platform's popup menus choose them; a press of another button outside it still closes it.
class Menu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// While `cover` is shown, the mouse cannot reach the controls under it; this keeps them
// out of reach of the keyboard and the accessibility bridge too (they are disabled), and
// gives them back whenever the cover is hidden.
void keepOutOfReachUnder(QWidget& cover, const QList<QWidget*>& underneath);

} // namespace platform
