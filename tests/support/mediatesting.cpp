/*
 * Observes the player component from outside, by its signals, its paint events and the pixels of
 * its picture.
 */
#include "tests/support/mediatesting.h"

#include <QApplication>
#include <QEvent>
#include <QSet>

namespace testing {

// The connection lasts as long as media and holds this, so the log has to stay in place while
// media reports.
StateLog::StateLog(player::Media& media) {
    QObject::connect(&media, &player::Media::OpenStateChange, &media,
                     [this](std::int32_t state) { states.append(state); });
}

QWidget* fullScreenWindow(const QWidget& except) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &except && widget->isVisible())
            return widget;
    return nullptr;
}

bool hasPictureContent(const QImage& picture) {
    QSet<QRgb> colours;
    // Every eighth pixel, cut to the top three bits per channel: 0x10 and 0x1f count as one shade.
    // A null picture gives no colours, hence false.
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            colours.insert(picture.pixel(x, y) & 0xe0e0e0);
    return colours.size() >= 8;
}

bool showsPicture(const player::Media& media) {
    return media.status() == QStringLiteral("Playing") && !media.picture().isNull();
}

PaintWatcher::PaintWatcher(QWidget& widget, std::function<void()> onPaint)
    : m_onPaint(std::move(onPaint)) {
    widget.installEventFilter(this);
}

bool PaintWatcher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint)
        m_onPaint();
    // Lets the paint go on to the widget.
    return false;
}

} // namespace testing
