#include "player/picture.h"

#include <QPainter>

namespace player {
namespace {

QRect pictureRect(const QRect& area, QSize picture, Fit fit) {
    const bool fits = picture.width() <= area.width() && picture.height() <= area.height();
    QRect target(QPoint(), fit == Fit::shrinkOnly && fits
                               ? picture
                               : picture.scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
    return target;
}

} // namespace

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture, Fit fit) {
    painter.fillRect(area, Qt::black);
    if (picture.isNull() || area.isEmpty())
        return;
    const QRect target = pictureRect(area, picture.size(), fit);
    if (target.size() != picture.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

} // namespace player
