/*
 * Works out where a picture goes in an area and paints it there, covering the whole area, as the
 * opaque widgets that call it need.
 */
#include "player/picture.h"

#include <QPainter>
#include <QRegion>

namespace player {

QRect pictureRect(const QRect& area, QSize picture, Fit fit) {
    const bool fits = picture.width() <= area.width() && picture.height() <= area.height();
    // In an 800x600 area, 1920x1080 becomes 800x450 with 75 black rows above and below; 352x288
    // keeps its size, or becomes 733x600 with Fit::fill.
    QRect target(QPoint(), fit == Fit::shrinkOnly && fits
                               ? picture
                               : picture.scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
    return target;
}

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture, Fit fit) {
    if (picture.isNull() || area.isEmpty()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    const QRect target = pictureRect(area, picture.size(), fit);
    // Black only around the picture: each pixel is written once a frame.
    for (const QRect& band : QRegion(area).subtracted(target))
        painter.fillRect(band, Qt::black);
    if (target.size() != picture.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

} // namespace player
