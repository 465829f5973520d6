// How the component shows a picture: kept at its aspect ratio, centred, black around it;
// at its own size when the area is only a little larger.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace player {

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture);

} // namespace player
