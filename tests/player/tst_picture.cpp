// How the component fits a picture: halved, each pixel the mean of the two by two it stands
// for, channel by channel, a few pixels at a time or one.
#include "player/picture.h"

#include <QTest>

namespace {

// Pixels are listed row by row from the top left. A new QImage is not initialised, so the list
// needs width * height entries or the rest stay undefined.
QImage picture(int width, int height, const QList<QRgb>& pixels) {
    QImage image(width, height, QImage::Format_RGB32);
    // With a width of 4, entry 5 lands at x = 1, y = 1.
    for (int i = 0; i < pixels.size(); ++i)
        image.setPixel(i % width, i / width, pixels[i]);
    return image;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs halve() once for each row added here.
    void halve_data() {
        QTest::addColumn<QImage>("from");
        QTest::addColumn<QImage>("expected");
        // The right block's red is 255, 255, 255 and 0: its pairs give 255 and 128, and those give
        // 192, where a single division of 765 by 4 would round to 191.
        QTest::newRow("each channel its own mean")
            << picture(4, 2,
                       {qRgb(0, 255, 8), qRgb(4, 255, 8), qRgb(255, 0, 0), qRgb(255, 0, 0),
                        qRgb(8, 255, 8), qRgb(12, 255, 8), qRgb(255, 0, 0), qRgb(0, 255, 255)})
            << picture(2, 1, {qRgb(6, 255, 8), qRgb(192, 64, 64)});
        // Green's lone 1 survives only because each step rounds up: 1 and 0 give 1, then 1 and 0
        // give 1 again.
        QTest::newRow("rounded up at each step")
            << picture(2, 2, {qRgb(0, 1, 2), qRgb(1, 0, 0), qRgb(1, 0, 0), qRgb(0, 0, 0)})
            << picture(1, 1, {qRgb(1, 1, 1)}); // red 2/4, green 1/4, blue 2/4: halves round up
        // The strong red and blue at the edges would tint the grey 40 if they were read.
        QTest::newRow("odd sides: the last column and row left out")
            << picture(3, 3,
                       {qRgb(10, 10, 10), qRgb(30, 30, 30), qRgb(255, 0, 0), qRgb(50, 50, 50),
                        qRgb(70, 70, 70), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255),
                        qRgb(0, 0, 255)})
            << picture(1, 1, {qRgb(40, 40, 40)});
        // Four at a time and one more.
        QTest::newRow("a wide row")
            << picture(10, 2, {qRgb(0, 255, 0),    qRgb(20, 235, 3),   qRgb(40, 215, 6),
                               qRgb(60, 195, 9),   qRgb(80, 175, 12),  qRgb(100, 155, 15),
                               qRgb(120, 135, 18), qRgb(140, 115, 21), qRgb(160, 95, 24),
                               qRgb(180, 75, 27),  qRgb(4, 255, 0),    qRgb(24, 235, 0),
                               qRgb(44, 215, 0),   qRgb(64, 195, 0),   qRgb(84, 175, 0),
                               qRgb(104, 155, 0),  qRgb(124, 135, 0),  qRgb(144, 115, 0),
                               qRgb(164, 95, 0),   qRgb(184, 75, 0)})
            << picture(5, 1,
                       {qRgb(12, 245, 1), qRgb(52, 205, 4), qRgb(92, 165, 7), qRgb(132, 125, 10),
                        qRgb(172, 85, 13)});
    }
    void halve() {
        QFETCH(QImage, from);
        QFETCH(QImage, expected);
        // Integer division drops an odd last column or row, so 3 x 3 gives 1 x 1. The pixels start
        // undefined, so halve() has to write every one to match.
        QImage into(from.width() / 2, from.height() / 2, QImage::Format_RGB32);
        player::halve(from, into);
        QCOMPARE(into, expected);
    }
};

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
