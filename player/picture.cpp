#include "picture.h"

#include <QPainter>

namespace player {

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture) {
    painter.fillRect(area, Qt::black);
    if (picture.isNull() || area.isEmpty())
        return;
    QRect target(QPoint(), picture.size().scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

} // namespace player
