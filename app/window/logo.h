// logo: the farewell splash of the exit sequence. No border, no taskbar entry, centred; the
// author's logo drawn at its natural size from the top-left corner, on the button face.
#pragma once

#include <QPixmap>
#include <QWidget>

class Logo : public QWidget {
    Q_OBJECT
public:
    Logo();
    bool hasBeenPainted() const { return m_painted; }

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_painted = false;
};
