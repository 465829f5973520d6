// The component's pictures on a real X display: while it shows them one to one they go
// straight into its window, where it would paint them, with no paint of its own; around
// the full-screen window and after a stop it paints as before.
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"
#include "tests/support/x11window.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cstdlib>

using testing::StreamServer;

namespace {

constexpr int playLimitMs = 20000;

// Mean difference per colour channel, 0 to 255.
double difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

} // namespace

class MediaWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void picturesGoStraightToTheWindow();
    void straightAgainAfterFullScreen();
    void blackAfterStop();
    void widePixelsGoStraightAtTheirDisplaySize();
    void largePictureGoesStraightHalved();

private:
    // Waits for this many new pictures, and returns the component's paints meanwhile; -1
    // when the pictures do not come.
    int paintsOver(int pictures);
    // Where the 320 x 240 picture shows in the component's 360 x 280.
    // Scaled to the target where it differs.
    void checkShownPicture(const QRect& target = QRect(20, 20, 320, 240));

    StreamServer m_server{{QStringLiteral("/clip.asf=file:clip"),
                           QStringLiteral("/wide.asf=aspect:2/1:clip"),
                           QStringLiteral("/large.asf=sized:1280x960:clip")}};
    std::unique_ptr<QWidget> m_window;
    player::Media* m_media = nullptr;
};

void MediaWindowTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void MediaWindowTest::init() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(440, 340);
    m_media = new player::Media(m_window.get(), testing::testOptions());
    m_media->setGeometry(40, 30, 360, 280); // larger than the 320 x 240 picture
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_media->setURL(m_server.url(QStringLiteral("/clip.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(*m_media), playLimitMs);
}

void MediaWindowTest::cleanup() {
    m_window.reset();
}

int MediaWindowTest::paintsOver(int pictures) {
    int paints = 0;
    const testing::PaintWatcher watcher(*m_media, [&paints] { ++paints; });
    QImage last = m_media->picture().copy();
    const QDeadlineTimer deadline(playLimitMs);
    for (int seen = 0; seen < pictures; QTest::qWait(5)) {
        if (deadline.hasExpired())
            return -1;
        const QImage now = m_media->picture();
        if (!now.isNull() && now != last) {
            last = now.copy();
            ++seen;
        }
    }
    return paints;
}

// The window shows the current picture at target, black around it.
void MediaWindowTest::checkShownPicture(const QRect& target) {
    QImage shown;
    double off = 255;
    // The picture may move on between the two reads: a close match, within a few tries.
    for (int attempt = 0; attempt < 10 && off >= 8; ++attempt) {
        shown = x11::shownPixels(*m_media);
        const QImage picture = m_media->picture().convertToFormat(QImage::Format_RGB32);
        off = difference(shown.copy(target), picture.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation));
    }
    QVERIFY2(off < 8, qPrintable(QString::number(off)));
    QVERIFY(testing::hasPictureContent(shown.copy(target)));
    const QPoint centre = target.center();
    for (const QPoint band :
         {QPoint(0, 0), QPoint(target.left() - 1, centre.y()),
          QPoint(target.right() + 1, centre.y()), QPoint(centre.x(), shown.height() - 1)})
        if (shown.rect().contains(band)) // a picture that fills the width has no band beside
            QCOMPARE(QColor(shown.pixel(band)), QColor(Qt::black));
}

void MediaWindowTest::picturesGoStraightToTheWindow() {
    // 25 new pictures, one second of the clip: painted one by one, that would be 25 paints.
    const int paints = paintsOver(25);
    QVERIFY2(paints >= 0 && paints <= 2, qPrintable(QString::number(paints)));
    checkShownPicture();
}

void MediaWindowTest::straightAgainAfterFullScreen() {
    m_media->setFullScreen(true);
    QTRY_VERIFY(m_media->isFullScreen());
    // Meanwhile the pictures go straight to the full-screen window, scaled by the display:
    // neither it nor the component under it paints them.
    QWidget* full = testing::fullScreenWindow(*m_window);
    QVERIFY(full);
    int fullPaints = 0;
    {
        const testing::PaintWatcher watcher(*full, [&fullPaints] { ++fullPaints; });
        QCOMPARE(paintsOver(10), 0);
    }
    QVERIFY2(fullPaints <= 2, qPrintable(QString::number(fullPaints))); // as it is shown
    m_media->setFullScreen(false);
    QTRY_VERIFY(!full->isVisible());
    const int paints = paintsOver(25);
    QVERIFY2(paints >= 0 && paints <= 3, qPrintable(QString::number(paints)));
    checkShownPicture();
}

void MediaWindowTest::blackAfterStop() {
    m_media->controls().stop();
    QTRY_VERIFY(m_media->picture().isNull());
    QImage black(m_media->size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    QTRY_COMPARE(x11::shownPixels(*m_media), black);
    // No picture on its way at the stop lands after it.
    QTest::qWait(200);
    QCOMPARE(x11::shownPixels(*m_media), black);
}

// Pixels twice as wide as high: the 320 x 240 stored picture shows as 640 x 240, and still
// goes straight to the window where that fits.
void MediaWindowTest::widePixelsGoStraightAtTheirDisplaySize() {
    m_window->resize(760, 340);
    m_media->setGeometry(40, 30, 680, 280);
    m_media->setURL(m_server.url(QStringLiteral("/wide.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(m_media->picture().size() == QSize(640, 240), playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(*m_media), playLimitMs);
    const int paints = paintsOver(25);
    QVERIFY2(paints >= 0 && paints <= 2, qPrintable(QString::number(paints)));
    checkShownPicture(QRect(20, 20, 640, 240));
}

// A picture of more than twice the component's size is halved before the display scales
// it: it goes straight to the window too, as the toolkit's smooth scaling would paint it.
void MediaWindowTest::largePictureGoesStraightHalved() {
    m_media->setURL(m_server.url(QStringLiteral("/large.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(m_media->picture().size() == QSize(1280, 960), playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(*m_media), playLimitMs);
    const int paints = paintsOver(25);
    QVERIFY2(paints >= 0 && paints <= 2, qPrintable(QString::number(paints)));
    checkShownPicture(QRect(0, 5, 360, 270));
}

QTEST_MAIN(MediaWindowTest)
#include "tst_media_window.moc"
