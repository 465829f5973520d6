// How the component shows a picture: kept at its aspect ratio, centred, black around it.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace player {

void paintPicture(QPainter& painter, const QRect& area, const QImage& picture);

} // namespace player
