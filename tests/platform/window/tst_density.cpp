// Pictures on a dense screen, read back from the X server: at a whole scale factor every
// pixel of the picture becomes a square of identical pixels; at a fractional one the
// picture is scaled smoothly, so blended colours appear. Run once per scale factor
// (QT_SCALE_FACTOR), on a private X display.
#include "platform/window/widgets.h"

#include "tests/support/x11window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace platform;

Q_DECLARE_METATYPE(std::function<QWidget*(const QPixmap&)>)

namespace {

using Maker = std::function<QWidget*(const QPixmap&)>;

bool replicates(const QImage& shown, const QImage& source, int scale) {
    if (shown.size() != source.size() * scale)
        return false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != source.pixel(x / scale, y / scale))
                return false;
    return true;
}

// The share of shown pixels whose colour the picture does not have.
double blendedShare(const QImage& shown, const QImage& source) {
    QSet<QRgb> colours;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            colours.insert(source.pixel(x, y));
    qint64 blended = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            blended += !colours.contains(shown.pixel(x, y));
    return double(blended) / (qint64(shown.width()) * shown.height());
}

} // namespace

class TestDensity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const qreal requested = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        QVERIFY2(requested > 1, "run with QT_SCALE_FACTOR above 1");
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), requested);
    }

    void picturesFollowTheScale_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Maker>("make");
        const Maker box = [](const QPixmap& p) { return new PictureBox(p); };
        const Maker button = [](const QPixmap& p) { return new PictureButton(p); };
        QTest::newRow("channel logo") << ":/channels/combat.gif" << button;
        QTest::newRow("transport key") << ":/play.gif" << button;
        QTest::newRow("television panel") << ":/panel.gif" << box;
    }

    void picturesFollowTheScale() {
        QFETCH(QString, path);
        QFETCH(Maker, make);
        const QImage source = QImage(path).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!source.isNull());
        const std::unique_ptr<QWidget> window(make(QPixmap::fromImage(source)));
        window->move(0, 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The window may be grabbed before its first paint, so each check waits for it.
        const qreal ratio = window->devicePixelRatio();
        QImage shown;
        if (ratio == std::floor(ratio)) {
            const int scale = int(ratio);
            QTRY_VERIFY2_WITH_TIMEOUT(
                (shown = x11::shownPixels(*window), replicates(shown, source, scale)),
                "a pixel of the picture is not a square of its colour", 10000);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(
                (shown = x11::shownPixels(*window), blendedShare(shown, source) > 0.05),
                "the picture is not scaled smoothly", 10000);
            const QSize scaled = (QSizeF(source.size()) * ratio).toSize();
            QVERIFY(qAbs(shown.width() - scaled.width()) <= 1);
            QVERIFY(qAbs(shown.height() - scaled.height()) <= 1);
        }
    }
};

QTEST_MAIN(TestDensity)
#include "tst_density.moc"
