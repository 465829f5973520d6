// How the component shows a picture: kept at its aspect ratio, centred, black around it.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace player {

enum class Fit {
    shrinkOnly, // a smaller picture keeps its own size; a larger one is scaled down
    fill,       // scaled up or down until it meets the area's edges (full screen)
};

// Where the picture goes in the area.
QRect pictureRect(const QRect& area, QSize picture, Fit fit);
void paintPicture(QPainter& painter, const QRect& area, const QImage& picture, Fit fit);

} // namespace player
