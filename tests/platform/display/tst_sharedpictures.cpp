// Pictures in memory the X server shares, put into a native window and read back from the
// server: where they land, what is refused, and that the server lets go of the memory.
#include "platform/display/sharedpictures.h"

#include "tests/support/x11window.h"

#include <QFile>
#include <QTest>
#include <QWidget>

#include <unistd.h>

using platform::SharedPictures;

namespace {

// The shared memory segments this process made that still exist.
int ownSegments() {
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    table.readLine(); // the column names
    int count = 0;
    const QByteArray self = QByteArray::number(getpid());
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        count += fields.size() > 4 && fields[4] == self;
    }
    return count;
}

// A white native window, painted and shown.
std::unique_ptr<QWidget> whiteWindow() {
    auto window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_NativeWindow);
    window->setAutoFillBackground(true);
    window->setPalette(QPalette(Qt::white));
    window->setFixedSize(60, 40);
    window->show();
    return window;
}

} // namespace

class TestSharedPictures : public QObject {
    Q_OBJECT
private slots:
    void showsInPlace() {
        const auto pictures = SharedPictures::open();
        QVERIFY(pictures);
        const auto window = whiteWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(x11::shownPixels(*window).pixel(30, 20), qRgb(255, 255, 255));

        QImage picture = pictures->make(QSize(16, 8));
        QCOMPARE(picture.size(), QSize(16, 8));
        QCOMPARE(picture.format(), QImage::Format_RGB32);
        picture.fill(qRgb(200, 40, 10));
        picture.setPixel(15, 7, qRgb(0, 0, 250));
        QVERIFY(pictures->show(picture, window->winId(), QRect(10, 20, 16, 8)));

        const QImage shown = x11::shownPixels(*window);
        QCOMPARE(shown.pixel(10, 20), qRgb(200, 40, 10));
        QCOMPARE(shown.pixel(24, 27), qRgb(200, 40, 10));
        QCOMPARE(shown.pixel(25, 27), qRgb(0, 0, 250));
        for (const QPoint outside : {QPoint(9, 20), QPoint(10, 19), QPoint(26, 27), QPoint(10, 28)})
            QCOMPARE(shown.pixel(outside), qRgb(255, 255, 255));
    }

    // A picture of another size than its rectangle fills it, scaled, and nothing else.
    void scalesIntoItsRectangle() {
        const auto pictures = SharedPictures::open();
        QVERIFY(pictures);
        const auto window = whiteWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(x11::shownPixels(*window).pixel(30, 20), qRgb(255, 255, 255));

        QImage picture = pictures->make(QSize(4, 2)); // left half red, right half blue
        picture.fill(qRgb(200, 40, 10));
        for (const QPoint right : {QPoint(2, 0), QPoint(3, 0), QPoint(2, 1), QPoint(3, 1)})
            picture.setPixel(right, qRgb(0, 0, 250));
        QVERIFY(pictures->show(picture, window->winId(), QRect(10, 5, 40, 20)));

        const QImage shown = x11::shownPixels(*window);
        for (const QPoint left : {QPoint(10, 5), QPoint(20, 15), QPoint(10, 24)})
            QCOMPARE(shown.pixel(left), qRgb(200, 40, 10));
        for (const QPoint right : {QPoint(49, 5), QPoint(40, 15), QPoint(49, 24)})
            QCOMPARE(shown.pixel(right), qRgb(0, 0, 250));
        for (const QPoint outside : {QPoint(9, 15), QPoint(50, 15), QPoint(30, 4), QPoint(30, 25)})
            QCOMPARE(shown.pixel(outside), qRgb(255, 255, 255));
        // Shrunk as well, and again into another rectangle; not to half its size or less,
        // which bilinear sampling would show as every other pixel.
        QVERIFY(pictures->show(picture, window->winId(), QRect(0, 0, 3, 2)));
        QVERIFY(!pictures->show(picture, window->winId(), QRect(0, 0, 2, 2)));
        QVERIFY(!pictures->show(picture, window->winId(), QRect(0, 0, 4, 1)));
        QVERIFY(pictures->show(picture, window->winId(), QRect(0, 30, 8, 4)));
        const QImage again = x11::shownPixels(*window);
        QCOMPARE(again.pixel(0, 30), qRgb(200, 40, 10));
        QCOMPARE(again.pixel(7, 33), qRgb(0, 0, 250));
        QCOMPARE(again.pixel(8, 33), qRgb(255, 255, 255));
    }

    void refusesWhatItCannotShow() {
        const auto pictures = SharedPictures::open();
        QVERIFY(pictures);
        const auto window = whiteWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QImage plain(16, 8, QImage::Format_RGB32);
        plain.fill(Qt::red);
        QVERIFY(!pictures->show(plain, window->winId(), QRect(0, 0, 16, 8)));

        QImage made = pictures->make(QSize(16, 8));
        const QImage held = made;
        made.fill(Qt::red); // a copy of its own, in memory the server does not share
        QVERIFY(!pictures->show(made, window->winId(), QRect(0, 0, 16, 8)));
        QVERIFY(pictures->show(held, window->winId(), QRect(0, 0, 16, 8)));

        const WId gone = [] {
            QWidget other;
            other.setAttribute(Qt::WA_NativeWindow);
            return other.winId();
        }();
        // Once the server has seen it go.
        QTRY_VERIFY(!pictures->show(held, gone, QRect(0, 0, 16, 8)));
        QVERIFY(!pictures->show(QImage(), window->winId(), QRect(0, 0, 16, 8)));
        QVERIFY(pictures->make(QSize()).isNull());
    }

    // Each picture's memory goes once the last copy of it does, on the server too (a
    // segment lives on while anyone has it attached).
    void memoryGoesWithThePicture() {
        const auto pictures = SharedPictures::open();
        QVERIFY(pictures);
        const int before = ownSegments();
        QVERIFY(before >= 0);
        {
            const QImage first = pictures->make(QSize(32, 32));
            QImage second = pictures->make(QSize(32, 32));
            const QImage copy = second;
            second = QImage();
            QCOMPARE(ownSegments(), before + 2);
        }
        QTRY_COMPARE(ownSegments(), before);
    }
};

QTEST_MAIN(TestSharedPictures)
#include "tst_sharedpictures.moc"
