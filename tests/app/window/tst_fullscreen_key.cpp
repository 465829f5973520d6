// The full-screen key in the main window, on a real display with a window manager.
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// Plays a clip from a test server, turns full screen on with the key and leaves it with Esc,
// checking the status text on the way. otherVisibleWindow finds the picture's window as a visible,
// full-screen top-level widget other than the main one, or gives null. The window manager acts in
// its own time, so the window changes are waited for.
QWidget* otherVisibleWindow(const QWidget& main) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &main && widget->isVisible() && widget->isFullScreen())
            return widget;
    return nullptr;
}

} // namespace

class TestFullScreenKey : public QObject {
    Q_OBJECT
private slots:
    void fillsTheScreenAndEscBringsItBack() {
        testing::StreamServer server({QStringLiteral("/clip.asf=file:clip")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Kovi kovi(testing::testOptions());
        kovi.load();
        kovi.show();
        QVERIFY(QTest::qWaitForWindowActive(&kovi));
        kovi.media().setURL(server.url(QStringLiteral("/clip.asf")));
        QTRY_VERIFY_WITH_TIMEOUT(!kovi.media().picture().isNull(), 20000);

        QTRY_COMPARE(kovi.status().caption(), QStringLiteral("Playing"));
        auto* key = kovi.findChild<platform::PictureButton*>(QStringLiteral("fullcreen"));
        QTest::mouseClick(key, Qt::LeftButton);
        QTRY_VERIFY(otherVisibleWindow(kovi));
        QWidget* full = otherVisibleWindow(kovi);
        QTRY_COMPARE(full->geometry(), kovi.screen()->geometry());
        QCOMPARE(kovi.status().caption(), QStringLiteral("Playing")); // the key writes no text

        QTest::mouseClick(key, Qt::LeftButton); // a second click is harmless
        // The first click already turned full screen on, so true here means the key does not
        // toggle it off.
        QVERIFY(kovi.media().isFullScreen());
        // A real key press goes to the window in focus, so the focus must have moved to the
        // picture before Esc is sent.
        QTRY_COMPARE(QGuiApplication::focusWindow(), full->windowHandle());

        QTest::keyClick(full->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!kovi.media().isFullScreen());
        QTRY_VERIFY(!otherVisibleWindow(kovi));
        QTRY_VERIFY(kovi.isActiveWindow());
        QCOMPARE(kovi.media().status(), QStringLiteral("Playing"));
    }
};

QTEST_MAIN(TestFullScreenKey)
#include "tst_fullscreen_key.moc"
