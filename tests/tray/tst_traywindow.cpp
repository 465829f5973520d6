// The main window's side of the icon, without a notification area (Qt's offscreen
// platform): start-up step 1 and step 5, action by action; the icon's activations reaching
// picHook; the guard against messages that arrive while the menu or the confirmation box
// is open; the menu and its Open; and minimising with no icon shown.
#include "app/window/kovi.h"
#include "platform/window/widgets.h"
#include "tests/support/nestedloop.h"
#include "tests/support/silentengine.h"
#include "tray/trayicon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// Null when the window has no such child, which is how the start-up test below recognises a
// refused add.
QSystemTrayIcon* iconOf(Kovi& kovi) {
    return kovi.findChild<QSystemTrayIcon*>();
}
QMenu* menuOf(Kovi& kovi) {
    return kovi.findChild<QMenu*>(QStringLiteral("mnpopup"));
}
QWidget* picHookOf(Kovi& kovi) {
    return kovi.findChild<QWidget*>(QStringLiteral("picHook"));
}

// Searched for among the top-level widgets, not among Kovi's children; null when start-up has made
// no such window.
QWidget* logoWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("logo"))
            return widget;
    return nullptr;
}

// In the order start-up performs them: the test compares this list with the first eight names
// reported, and also takes one data row from each. trayAdd comes last because it uses the fields
// written before it.
const QStringList stepOneActions = {QStringLiteral("trayData.cbSize"),
                                    QStringLiteral("trayData.hWnd"),
                                    QStringLiteral("trayData.uID"),
                                    QStringLiteral("trayData.uFlags"),
                                    QStringLiteral("trayData.uCallbackMessage"),
                                    QStringLiteral("trayData.hIcon"),
                                    QStringLiteral("trayData.szTip"),
                                    QStringLiteral("trayAdd")};

// A loaded main window, shown and then hidden as after minimising to the icon.
struct HiddenKovi {
    Kovi kovi{testing::silentOptions()};
    // load() has to run first, as it adds the icon that the tests then look up. The window ends up
    // hidden, so a later isVisible() shows that a tray action brought it back.
    HiddenKovi() {
        kovi.load();
        kovi.show();
        kovi.hide();
    }
};

} // namespace

// Each test builds its own Kovi, so no guard, message number or window state passes from one test
// to the next.
class TestTrayWindow : public QObject {
    Q_OBJECT
private slots:
    // Ten rows: one run with nothing refused, one for each of the eight step-one actions, and one
    // for the logo of step five.
    void stepOneAndFiveActionsFailAlone_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("none") << QString();
        for (const QString& action : stepOneActions)
            QTest::newRow(qPrintable(action)) << action;
        QTest::newRow("logo") << QStringLiteral("logo");
    }
    void stepOneAndFiveActionsFailAlone() {
        QFETCH(QString, failing);
        Kovi kovi(testing::silentOptions());
        QStringList seen;
        // load() reports each action by name before its effect takes place, so throwing here makes
        // that one action fail and leaves what it would have written at its initial value.
        kovi.load([&](std::string_view action) {
            seen << QString::fromLatin1(action.data(), qsizetype(action.size()));
            if (seen.last() == failing)
                throw platform::RuntimeError(5, QStringLiteral("refused"));
        });
        // All eight names are expected even when one was refused: with trayData.uID failing, the
        // later fields and trayAdd are still attempted.
        QCOMPARE(seen.mid(0, 8), stepOneActions);
        // indexOf gives -1 for a missing name, and -1 is greater than no index, so this also
        // proves that the logo action was reached.
        QVERIFY(seen.indexOf(QLatin1String("logo")) > seen.indexOf(QLatin1String("about")));

        const tray::NotifyIconData& record = kovi.trayIcon().trayData();
        // The refused field must still hold its type's zero value, and the others what start-up
        // writes. QCOMPARE leaves only the lambda on a mismatch, so the remaining fields are still
        // compared.
        const auto expect = [&](const char* action, auto actual, auto value) {
            QCOMPARE(actual, failing == QLatin1String(action) ? decltype(value){} : value);
        };
        auto* imgPlay = kovi.findChild<platform::PictureBox*>(QStringLiteral("imgPlay"));
        // Six four-byte integers and the 64-byte tip make 24 + 64 = 88.
        expect("trayData.cbSize", record.cbSize, 88u);
        expect("trayData.hWnd", record.hWnd, platform::windowHandle(*picHookOf(kovi)));
        expect("trayData.uID", record.uID, 1u);
        // NIF_MESSAGE, NIF_ICON and NIF_TIP together: 1 + 2 + 4 = 7.
        expect("trayData.uFlags", record.uFlags, 7u);
        // WM_MOUSEMOVE.
        expect("trayData.uCallbackMessage", record.uCallbackMessage, 512u);
        expect("trayData.hIcon", record.hIcon, platform::iconHandle(imgPlay->picture()));
        // The length is given because a NUL sits inside the field: nine letters, the NUL and 54
        // spaces fill the 64 bytes. A tip that was never assigned is 64 NULs instead.
        const QByteArray tip(record.szTip.data(), 64);
        QCOMPARE(tip, failing == QLatin1String("trayData.szTip")
                          ? QByteArray(64, '\0')
                          : QByteArray("Open menu") + '\0' + QByteArray(54, ' '));

        // The add is made with whatever the record holds; the shell refuses a record too
        // short or without a window it knows.
        QSystemTrayIcon* icon = iconOf(kovi);
        const bool refused = failing == QLatin1String("trayAdd") ||
                             failing == QLatin1String("trayData.cbSize") ||
                             failing == QLatin1String("trayData.hWnd");
        // A refused add leaves no icon object at all, not merely a hidden one.
        QCOMPARE(icon != nullptr, !refused);
        if (icon) {
            // Without its flags the shell takes neither the picture nor the tip.
            const bool flagsLost = failing == QLatin1String("trayData.uFlags");
            // Holds without a notification area too: Qt answers whether the icon was asked to
            // show, not whether a tray draws it.
            QVERIFY(icon->isVisible());
            QCOMPARE(icon->toolTip(), failing == QLatin1String("trayData.szTip") || flagsLost
                                          ? QString()
                                          : QStringLiteral("Open menu"));
            QCOMPARE(icon->icon().isNull(),
                     failing == QLatin1String("trayData.hIcon") || flagsLost);
        }

        // Start-up creates the logo window but leaves it hidden; when its action is refused there
        // is no window to find.
        QWidget* logo = logoWindow();
        QCOMPARE(logo != nullptr, failing != QLatin1String("logo"));
        if (logo)
            QVERIFY(!logo->isVisible());
        // Whichever action was refused, the main window must still be able to appear.
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
    }

    // The icon's activations arrive at picHook as moves whose X, in pixels, is the message.
    void activationsArriveAsMouseMessages_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QList<int>>("messages");
        // One activation stands for a press and its release: 513 and 514 are the left button going
        // down and up, 515 its double-click, 519 and 520 the middle button going down and up.
        QTest::newRow("trigger") << int(QSystemTrayIcon::Trigger) << QList<int>{513, 514};
        QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick) << QList<int>{515, 514};
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << QList<int>{519, 520};
    }
    void activationsArriveAsMouseMessages() {
        QFETCH(int, reason);
        QFETCH(QList<int>, messages);
        HiddenKovi hidden;
        QList<int> seen;
        // As an event filter it sees each move before picHook does; returning false lets the move
        // go on to the message handler.
        struct Recorder : QObject {
            QList<int>* seen;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseMove)
                    *seen << int(static_cast<QMouseEvent*>(e)->position().x());
                return false;
            }
        } recorder;
        recorder.seen = &seen;
        picHookOf(hidden.kovi)->installEventFilter(&recorder);
        // Emitted by hand, since there is no tray to click. The moves are delivered before emit
        // returns, so the list can be compared at once.
        emit iconOf(hidden.kovi)->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(seen, messages);
        // The handler gets X in twips and divides it back, so a match shows that the number
        // survived both conversions.
        QCOMPARE(hidden.kovi.trayIcon().messageHandler().trayMsg(), messages.last());
    }

    // Two activations within the double-click interval are a double-click, as hosts that
    // report only activations send it.
    void twoQuickTriggersRestoreTheWindow() {
        HiddenKovi hidden;
        // Set on the hidden window so that the last check can tell a restore, which clears the
        // state, from a plain show.
        hidden.kovi.setWindowState(Qt::WindowMinimized);
        emit iconOf(hidden.kovi)->activated(QSystemTrayIcon::Trigger);
        // The first trigger arrives as 513 and 514, and the handler acts on neither.
        QVERIFY(!hidden.kovi.isVisible());
        emit iconOf(hidden.kovi)->activated(QSystemTrayIcon::Trigger);
        QVERIFY(hidden.kovi.isVisible());
        QCOMPARE(hidden.kovi.windowState(), Qt::WindowNoState);
    }

    void rightDoubleClickShowsWithoutChangingTheState() {
        HiddenKovi hidden;
        hidden.kovi.setWindowState(Qt::WindowMinimized);
        // QSystemTrayIcon has no activation reason for a right double-click, so its message, 518,
        // is sent to picHook directly as the X of a move.
        QMouseEvent move(QEvent::MouseMove, QPointF(518, 0), QPointF(518, 0), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picHookOf(hidden.kovi), &move);
        QVERIFY(hidden.kovi.isVisible());
        // 515 would have reset the state; 518 only shows the window, so the minimised flag has to
        // survive.
        QVERIFY(hidden.kovi.windowState() & Qt::WindowMinimized);
    }

    // Messages that arrive while the menu is open, or while Exit's confirmation box is up,
    // are dropped; after No the icon answers again.
    void guardDropsMessagesWhileMenuAndBoxAreOpen() {
        HiddenKovi hidden;
        Kovi& kovi = hidden.kovi;
        QSystemTrayIcon* icon = iconOf(kovi);
        QMenu* menu = menuOf(kovi);
        bool inMenu = false, inBox = false;
        // Set up before the Context activation further down, because that emit returns only after
        // the menu has closed.
        whenReady(
            [menu] { return menu->isVisible(); },
            [&] {
                inMenu = true;
                emit icon->activated(QSystemTrayIcon::DoubleClick);
                QVERIFY(!kovi.isVisible());
                QCOMPARE(kovi.trayIcon().messageHandler().trayBusy(), tray::MessageHandler::yes);
                // The number is recorded before the guard is looked at, so the dropped
                // double-click, 515 then 514, still leaves 514 here.
                QCOMPARE(kovi.trayIcon().messageHandler().trayMsg(), 514);
                // Arranged before Exit is clicked, so that the box is answered while it is open
                // and the click's handling can finish.
                whenReady([] { return visibleMessageBox() != nullptr; },
                          [&] {
                              inBox = true;
                              emit icon->activated(QSystemTrayIcon::DoubleClick);
                              emit icon->activated(QSystemTrayIcon::Context);
                              QVERIFY(!kovi.isVisible());
                              // The Context activation ended in 517, which was recorded but opened
                              // no second menu.
                              QCOMPARE(kovi.trayIcon().messageHandler().trayMsg(), 517);
                              visibleMessageBox()->button(QMessageBox::No)->click();
                          });
                auto* exit = kovi.findChild<QAction*>(QStringLiteral("mnexit"));
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
            });
        emit icon->activated(QSystemTrayIcon::Context);
        // Without these two flags the test could pass with the checks inside the callbacks never
        // having run.
        QVERIFY(inMenu);
        QVERIFY(inBox);
        QVERIFY(!menu->isVisible());
        QVERIFY(!visibleMessageBox());
        // Released only when the box, the command and the menu have all returned to the outer
        // handler call.
        QCOMPARE(kovi.trayIcon().messageHandler().trayBusy(), tray::MessageHandler::no);
        QVERIFY(!kovi.isVisible());

        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(kovi.isVisible());
    }

    void openRestoresTheWindow() {
        HiddenKovi hidden;
        Kovi& kovi = hidden.kovi;
        kovi.setWindowState(Qt::WindowMinimized);
        QMenu* menu = menuOf(kovi);
        auto* open = kovi.findChild<QAction*>(QStringLiteral("mnopen"));
        // Open is chosen while the popup action still holds the guard.
        // MessageHandler::runMenuCommand lets a command from the menu it opened through, where an
        // icon message would be dropped.
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      QTest::mouseClick(menu, Qt::LeftButton, {},
                                        menu->actionGeometry(open).center());
                  });
        emit iconOf(kovi)->activated(QSystemTrayIcon::Context);
        // The activation returned after the menu closed and the command ran, so none of these
        // checks has to wait.
        QVERIFY(!menu->isVisible());
        QVERIFY(kovi.isVisible());
        QCOMPARE(kovi.windowState(), Qt::WindowNoState);
        QCOMPARE(kovi.trayIcon().messageHandler().trayBusy(), tray::MessageHandler::no);
    }

    void menuReadsOpenAboutExit() {
        HiddenKovi hidden;
        QMenu* menu = menuOf(hidden.kovi);
        QCOMPARE(menu->title(), QStringLiteral("popup"));
        QStringList captions;
        for (QAction* action : menu->actions())
            captions << action->text();
        // The order counts, and a separator would fail the comparison as an extra entry.
        QCOMPARE(captions, (QStringList{QStringLiteral("Open"), QStringLiteral("About"),
                                        QStringLiteral("Exit")}));
    }

    // With no notification area to bring it back from, minimising must not hide the window.
    void minimisingWithoutANotificationAreaKeepsTheWindow() {
        Kovi kovi(testing::silentOptions());
        kovi.load();
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
        // load() has made its add, yet without a notification area the icon does not count as
        // shown. This is the condition the rest of the test depends on.
        QVERIFY(!platform::isNotifyIconShown(kovi.trayIcon().trayData().hWnd,
                                             kovi.trayIcon().trayData().uID));
        kovi.setWindowState(Qt::WindowMinimized);
        // Lets events posted by the state change be handled, so that a hide in answer to it would
        // show in the check below.
        QCoreApplication::processEvents();
        QVERIFY(kovi.isVisible());
    }
};

QTEST_MAIN(TestTrayWindow)
#include "tst_traywindow.moc"
