#include "picture.h"

#include <QPainter>

namespace player {
namespace {

// A picture that fits at its own size, and would grow by no more than this, is shown as
// it is: smooth scaling for a few pixels more would cost more than decoding the picture.
constexpr double nativeSizeSlack = 1.05;

bool showsAtItsOwnSize(QSize picture, QSize scaled) {
    return scaled.width() >= picture.width() &&
           scaled.width() <= picture.width() * nativeSizeSlack;
}

} // namespace

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture) {
    painter.fillRect(area, Qt::black);
    if (picture.isNull() || area.isEmpty())
        return;
    const QSize scaled = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), showsAtItsOwnSize(picture.size(), scaled) ? picture.size() : scaled);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

} // namespace player
