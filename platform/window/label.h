// A label of the window runtime: plain text only, one line per line break, never
// wrapped, with a text colour given as a colour word.
#pragma once

#include "platform/window/colour.h"

#include <QLabel>

namespace platform {

class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);
    ColourWord foreColour() const { return m_foreColour; }
    void setForeColour(ColourWord word);
    bool bold() const { return font().bold(); }
    void setBold(bool bold);
    void setUnderline(bool underline);
    // A label that sizes itself takes the size of its text and keeps the top-left corner
    // (KeepLeft) or the centre (KeepCentre) of the place it was given; without text it
    // takes that place again.
    enum class AutoSize { Off, KeepLeft, KeepCentre };
    void setAutoSize(AutoSize mode);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColour();
    void fitToText();

    ColourWord m_foreColour = colour::buttonText;
    AutoSize m_autoSize = AutoSize::Off;
    QRect m_place;  // the place given from outside
    QRect m_fitted; // the place fitToText chose last
};

} // namespace platform
