// Controls of the window runtime: picture boxes, picture buttons and captioned frames,
// placed in twips.
#pragma once

#include "colour.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QPixmap>

namespace platform {

inline constexpr int twipsPerPixel = 15;

// A rectangle given in twips, in device-independent pixels.
QRect twipsRect(int left, int top, int width, int height);

// The one custom hand cursor, with the hotspot its file gives.
const QCursor& handCursor();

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

// A borderless picture that acts on a click, with the hand cursor. Without a picture it
// is an invisible click area. It is a pressable button for the keyboard (Tab, then
// Space or Enter) and for the accessibility bridge.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(const QPixmap& picture, QWidget* parent = nullptr);
    const QPixmap& picture() const { return m_picture; }
    void setBackColour(ColourWord word);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_picture;
    std::optional<ColourWord> m_backColour;
};

// A captioned group box with a background colour.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(const QString& caption, ColourWord backColour, QWidget* parent = nullptr);
    ColourWord backColour() const { return m_backColour; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();
    ColourWord m_backColour;
};

} // namespace platform
