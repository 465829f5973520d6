// Full screen on a real X display with a window manager.
#include "tests/support/mediatesting.h"
#include "tests/support/streamserverfixture.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using testing::StreamServer;

namespace {

// Milliseconds allowed for the waits on picture content. The geometry, focus and visibility waits
// keep Qt Test's five-second default.
constexpr int playLimitMs = 20000;

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, then init() and cleanup() around
// each data row, so each row gets a new window and player while the server is shared.
class MediaFullScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void coversTheScreen();
    void coveredWidgetIsNotPainted_data();
    void coveredWidgetIsNotPainted();
    void leaves_data();
    void leaves();

private:
    void enterFullScreen();

    StreamServer m_server{{QStringLiteral("/clip.asf=file:clip"),
                           QStringLiteral("/screenwide.asf=sized:1280x960:clip")}};
    // Owns the window. m_media is a plain pointer to the player inside it, so it is valid only
    // between init() and cleanup().
    std::unique_ptr<QWidget> m_window;
    player::Media* m_media = nullptr;
};

void MediaFullScreenTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// Returns only once the window is active and a first picture has arrived, so each test starts from
// a playing clip.
void MediaFullScreenTest::init() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_media = new player::Media(m_window.get(), testing::testOptions());
    m_media->setGeometry(40, 30, 320, 240);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_media->setURL(m_server.url(QStringLiteral("/clip.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_media->picture().isNull(), playLimitMs);
}

void MediaFullScreenTest::cleanup() {
    m_window.reset();
}

// The geometry and focus checks are retried because the window manager applies both
// asynchronously.
void MediaFullScreenTest::enterFullScreen() {
    m_media->setFullScreen(true);
    QVERIFY(m_media->isFullScreen());
    QWidget* full = testing::fullScreenWindow(*m_window);
    QVERIFY(full);
    const QRect screen = m_media->screen()->geometry();
    QTRY_COMPARE(full->geometry(), screen);
    // Keys reach it: the window manager gave it the focus.
    QTRY_COMPARE(QGuiApplication::focusWindow(), full->windowHandle());
}

void MediaFullScreenTest::coversTheScreen() {
    enterFullScreen();
    QScreen* screen = m_media->screen();
    const QSize size = screen->geometry().size(); // 1280x1024: the 4:3 picture is 1280x960
    // Height of one black bar: 1280 * 3 / 4 = 960, and (1024 - 960) / 2 = 32. This needs a screen
    // no wider than 4:3, or the result is negative.
    const int bar = (size.height() - size.width() * 3 / 4) / 2;
    QImage shot;
    // Each retry grabs the screen again, and shot keeps the latest grab for the checks below. The
    // 4-pixel margin stays clear of the bar edges: rows 36 to 987 on a 1280x1024 screen.
    QTRY_VERIFY_WITH_TIMEOUT((shot = screen->grabWindow(0).toImage(),
                              testing::hasPictureContent(shot.copy(0, bar + 4, size.width(),
                                                                   size.height() - 2 * bar - 8))),
                             playLimitMs);
    // The picture fills the width, black above and below, and nothing of the window
    // under it shows.
    for (const int x : {0, size.width() / 2, size.width() - 1}) {
        QCOMPARE(QColor(shot.pixel(x, 0)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(x, size.height() - 1)), QColor(Qt::black));
    }
    // The outer quarters are checked separately, since content in the middle alone would satisfy
    // the wait above.
    QVERIFY(testing::hasPictureContent(shot.copy(0, bar + 4, size.width() / 4, size.height() / 2)));
    QVERIFY(testing::hasPictureContent(
        shot.copy(size.width() * 3 / 4, bar + 4, size.width() / 4, size.height() / 2)));
}

// Paint events that reach a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        // False passes the event on, so counting does not alter painting.
        return false;
    }
};

void MediaFullScreenTest::coveredWidgetIsNotPainted_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("scaled to the screen") << "/clip.asf" << QSize(320, 240);
    QTest::newRow("as wide as the screen") << "/screenwide.asf" << QSize(1280, 960);
}

// The moving picture goes on changing on the screen while neither the widget under the
// full-screen window nor, picture after picture, the full-screen window is painted.
void MediaFullScreenTest::coveredWidgetIsNotPainted() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    m_media->setURL(m_server.url(path));
    // init() left a 320x240 picture, so for the wide clip the size shows that the new stream has
    // taken over.
    QTRY_VERIFY_WITH_TIMEOUT(m_media->picture().size() == size, playLimitMs);
    enterFullScreen();
    QScreen* screen = m_media->screen();
    const QRect middle(screen->geometry().center() - QPoint(200, 150), QSize(400, 300));
    const auto shown = [&] { return screen->grabWindow(0).toImage().copy(middle); };
    QTRY_VERIFY_WITH_TIMEOUT(testing::hasPictureContent(shown()), playLimitMs);
    // Counting starts only after the picture is on screen, which leaves out the paints of entering
    // full screen.
    PaintCounter widgetPaints(*m_media);
    PaintCounter fullScreenPaints(*testing::fullScreenWindow(*m_window));
    QImage last = shown();
    int changes = 0;
    // The lambda runs on every retry and compares with the previous grab. The total never falls,
    // so the condition stays true once five changes are seen.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage now = shown();
            changes += now != last;
            last = now;
            return changes >= 5;
        }(),
        playLimitMs);
    QCOMPARE(widgetPaints.count, 0);
    // One stray paint is tolerated; painting for each picture would exceed that over five changes.
    QVERIFY2(fullScreenPaints.count <= 1, qPrintable(QString::number(fullScreenPaints.count)));
}

void MediaFullScreenTest::leaves_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "escape";
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("put false") << "put";
}

void MediaFullScreenTest::leaves() {
    QFETCH(QString, how);
    enterFullScreen();
    // Fetched before leaving because its visibility is checked afterwards, so the widget must
    // outlive full screen.
    QWidget* full = testing::fullScreenWindow(*m_window);
    if (how == u"escape")
        QTest::keyClick(full->windowHandle(), Qt::Key_Escape);
    else if (how == u"double-click")
        QTest::mouseDClick(full->windowHandle(), Qt::LeftButton, {}, full->rect().center());
    else
        m_media->setFullScreen(false);
    QTRY_VERIFY(!m_media->isFullScreen());
    QTRY_VERIFY(!full->isVisible());
    // Leaving by any of the three ways must not stop or pause playback.
    QCOMPARE(m_media->status(), QStringLiteral("Playing"));
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
}

QTEST_MAIN(MediaFullScreenTest)
#include "tst_media_fullscreen.moc"
