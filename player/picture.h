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
// Into a 32-bit RGB picture of half the size (rounded down) of the 32-bit RGB one from:
// each of its pixels the mean of the two by two it stands for, channel by channel (the
// mean of each column's two, then of those two, each rounded up).
void halve(const QImage& from, QImage& into);

} // namespace player
