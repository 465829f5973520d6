// The icon in a real XEmbed tray (trayer) under a window manager (openbox), clicked by
// xdotool as a user would: minimising hides the window, a left double-click brings it back
// in the normal state, a right click opens the menu on the release, About shows the about
// window, and Exit, No leaves the program running with a working icon. The icon's mouse messages
// reach picHook exactly.
#include "app/window/kovi.h"
#include "platform/window/window.h"
#include "tests/support/desktop.h"
#include "tests/support/mediatesting.h"
#include "tests/support/nestedloop.h"
#include "tests/support/silentengine.h"
#include "tray/trayicon.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace {

// The mouse messages that reach picHook, moves (512) left out.
class MessageRecorder : public QObject {
public:
    // Grows through the whole run, so a test that compares it clears it first.
    QList<int> clicks;

protected:
    // X in pixels is the message number. How many 512s arrive depends on the pointer's path, so
    // they could not be compared exactly. Returning false leaves the event to picHook.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            const int message = int(static_cast<QMouseEvent*>(event)->position().x());
            if (message != 512)
                clicks << message;
        }
        return false;
    }
};

QString number(int n) {
    return QString::number(n);
}

} // namespace

// The tests share one Kovi and run in the order they are declared: minimiseHides leaves the window
// hidden, which leftDoubleClickRestoresInNormalState needs, and that one leaves it visible for
// those that follow.
class TestTrayXEmbed : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_kovi = std::make_unique<Kovi>(testing::silentOptions());
        m_kovi->load();
        platform::centreOnScreen(*m_kovi);
        m_kovi->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kovi.get()));
        m_kovi->findChild<QWidget*>(QStringLiteral("picHook"))->installEventFilter(&m_recorder);
        // The tray is another process and takes the icon in its own time, so the icon's window is
        // polled for. Later tests dereference iconCentre() relying on this.
        QTRY_VERIFY_WITH_TIMEOUT(iconCentre().has_value(), 20000);
        QVERIFY(platform::isNotifyIconShown(m_kovi->trayIcon().trayData().hWnd,
                                            m_kovi->trayIcon().trayData().uID));
    }
    // Destroyed here while m_recorder, its event filter, still exists; left to the destructor, the
    // recorder would go first, as members are destroyed in reverse order.
    void cleanupTestCase() { m_kovi.reset(); }

    void minimiseHides() {
        // The window manager is asked to minimise, as a user would do it, so the program has to
        // notice the change and hide the window itself.
        QVERIFY(desktop::xdotool({QStringLiteral("windowminimize"), number(int(m_kovi->winId()))}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_kovi->isVisible(), 10000);
        // Hiding keeps the minimised flag, which the double-click in the next test must clear.
        QVERIFY(m_kovi->isMinimized());
        // Off the screen and off the taskbar: withdrawn, not iconic.
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowOnDesktop(), 10000);
    }

    void leftDoubleClickRestoresInNormalState() {
        QVERIFY(!m_kovi->isVisible());
        m_recorder.clicks.clear();
        QVERIFY(desktop::doubleClick(*iconCentre(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->isVisible(), 10000);
        // A real double-click brings all four messages: press, release, double-click, release. The
        // window already returns at 515, so the last 514 may still be on its way and the list is
        // polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.clicks, (QList<int>{513, 514, 515, 514}), 10000);
        QCOMPARE(m_kovi->windowState(), Qt::WindowNoState);
        // mainWindowOnDesktop also finds an iconic window, so the state is checked as well: 1 is
        // NormalState in the X11 window manager conventions.
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowOnDesktop() && mainWindowOnDesktop()->wmState == 1,
                                 10000);
    }

    void rightClickOpensTheMenuOnRelease() {
        const QPoint at = *iconCentre();
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));
        m_recorder.clicks.clear();
        // The press is sent without its release, so that the two can be told apart as the cause of
        // the menu.
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()),
                                  QStringLiteral("mousedown"), QStringLiteral("3")}));
        // Moves (512) may follow the press, so the press is looked for among the clicks.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.clicks, (QList<int>{516}), 10000);
        // 516 has already reached picHook at this point, so a menu opened by the press would be
        // visible.
        QVERIFY(!menu->isVisible());

        bool opened = false;
        QPoint menuAt;
        // Arranged before the release, since the menu then runs its own event loop and holds up
        // the handler until it closes. The position is read while it is open, and Escape ends it.
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      opened = true;
                      menuAt = menu->pos();
                      desktop::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                  });
        QVERIFY(desktop::xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
        QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 10000);
        // Opening the menu and closing it with Escape must add no click message of their own.
        QCOMPARE(m_recorder.clicks, (QList<int>{516, 517}));
        // At the pointer: the menu's corner is where the button was released, or as near as
        // the screen's edge lets it be.
        QVERIFY2((menuAt - at).manhattanLength() < 300,
                 qPrintable(QStringLiteral("%1,%2").arg(menuAt.x()).arg(menuAt.y())));
        // The handler releases its guard after the popup call returns, which is later than the
        // menu's disappearance, so this is polled too.
        QTRY_COMPARE_WITH_TIMEOUT(m_kovi->trayIcon().messageHandler().trayBusy(),
                                  tray::MessageHandler::no, 5000);
    }

    // Items are chosen with the left button only: a right click on About leaves the menu
    // open, and the about window unshown.
    void rightClickOnAnItemChoosesNothing() {
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));
        auto* about = m_kovi->findChild<QAction*>(QStringLiteral("mnabout"));
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      // xdotool works in screen coordinates, while actionGeometry is relative to
                      // the menu.
                      const QPoint item = menu->mapToGlobal(menu->actionGeometry(about).center());
                      // The clicks reach the menu before the key that closes it.
                      desktop::xdotool(
                          {QStringLiteral("mousemove"), number(item.x()), number(item.y()),
                           QStringLiteral("click"), QStringLiteral("3"), QStringLiteral("click"),
                           QStringLiteral("3"), QStringLiteral("key"), QStringLiteral("Escape")});
                  });
        const QPoint at = *iconCentre();
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()),
                                  QStringLiteral("click"), QStringLiteral("3")}));
        // Escape is what closes the menu here, as the right clicks before it must not.
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_kovi->trayIcon().messageHandler().trayBusy(),
                                  tray::MessageHandler::no, 5000);
        // The about window may not have been created yet, and a null pointer counts as unshown.
        QVERIFY(!m_kovi->aboutWindow() || !m_kovi->aboutWindow()->isVisible());
    }

    void aboutShowsTheAboutWindow() {
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));
        auto* about = m_kovi->findChild<QAction*>(QStringLiteral("mnabout"));
        // The same steps as in the test before, but with button 1 on the item, which does choose
        // it.
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      const QPoint item = menu->mapToGlobal(menu->actionGeometry(about).center());
                      desktop::xdotool({QStringLiteral("mousemove"), number(item.x()),
                                        number(item.y()), QStringLiteral("click"),
                                        QStringLiteral("1")});
                  });
        const QPoint at = *iconCentre();
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()),
                                  QStringLiteral("click"), QStringLiteral("3")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->aboutWindow() && m_kovi->aboutWindow()->isVisible(),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 5000);
        // Put away so that the next test starts without it.
        m_kovi->aboutWindow()->hide();
    }

    void exitThenNoRunsOn() {
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));
        auto* exit = m_kovi->findChild<QAction*>(QStringLiteral("mnexit"));
        bool asked = false;
        whenReady(
            [menu] { return menu->isVisible(); },
            [&] {
                const QPoint item = menu->mapToGlobal(menu->actionGeometry(exit).center());
                // Waited for before Exit is clicked, because the box comes up as a result of that
                // click and must be answered while it is open.
                whenReady([] { return visibleMessageBox() != nullptr; },
                          [&] {
                              asked = true;
                              QMessageBox* box = visibleMessageBox();
                              // The key goes to whichever window has the focus, so the box is
                              // activated first; --sync makes xdotool wait for that before it
                              // sends n, which answers No.
                              box->activateWindow();
                              desktop::xdotool({QStringLiteral("windowactivate"),
                                                QStringLiteral("--sync"), number(int(box->winId())),
                                                QStringLiteral("key"), QStringLiteral("n")});
                          });
                desktop::xdotool({QStringLiteral("mousemove"), number(item.x()), number(item.y()),
                                  QStringLiteral("click"), QStringLiteral("1")});
            });
        const QPoint at = *iconCentre();
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()),
                                  QStringLiteral("click"), QStringLiteral("3")}));
        // Shows that the box really came up; its absence in the next check would prove nothing
        // alone.
        QTRY_VERIFY_WITH_TIMEOUT(asked, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMessageBox(), 10000);
        QVERIFY(m_kovi->isVisible());
        // The guard was held from the right click through the menu to the box, so it must be free
        // again before the icon can answer.
        QCOMPARE(m_kovi->trayIcon().messageHandler().trayBusy(), tray::MessageHandler::no);

        // The icon answers again: minimise, and a double-click brings the window back.
        QVERIFY(desktop::xdotool({QStringLiteral("windowminimize"), number(int(m_kovi->winId()))}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_kovi->isVisible(), 10000);
        QVERIFY(desktop::doubleClick(*iconCentre(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->isVisible(), 10000);
    }

private:
    // Looked up afresh on each call, so an icon that the tray has moved is still hit. Empty while
    // this process has no mapped tray icon.
    std::optional<QPoint> iconCentre() const {
        const auto icon =
            desktop::findMapped(QCoreApplication::applicationPid(),
                                [](const desktop::Window& w) { return w.isTrayIcon(); });
        if (!icon)
            return std::nullopt;
        return icon->geometry.center();
    }
    // Finds the window when it is mapped or iconic (state 3), so an empty result means withdrawn.
    // A window that was only minimised would still be found, and minimiseHides would fail.
    std::optional<desktop::Window> mainWindowOnDesktop() const {
        const quint64 id = m_kovi->winId();
        return desktop::findWindow(
            QCoreApplication::applicationPid(),
            [id](const desktop::Window& w) { return w.id == id && (w.mapped || w.wmState == 3); });
    }

    std::unique_ptr<Kovi> m_kovi;
    MessageRecorder m_recorder;
};

QTEST_MAIN(TestTrayXEmbed)
#include "tst_trayxembed.moc"
