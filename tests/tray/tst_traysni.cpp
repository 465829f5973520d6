// The icon on a StatusNotifierItem host (a watcher of the tests' own, tests/tray/sniwatcher.py,
// on a private session bus): the item registers, carries the menu for hosts that draw it,
// activations bring back the window that minimising hid, and a command chosen from the
// host's menu holds the tray handler's guard.
#include "app/window/kovi.h"
#include "platform/window/window.h"
#include "tests/support/desktop.h"
#include "tests/support/mediatesting.h"
#include "tests/support/nestedloop.h"
#include "tests/support/silentengine.h"
#include "tray/trayicon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <algorithm>

// The tests play the host: they send D-Bus calls to the icon's item, which lives in this same
// process, so a blocking call would keep the item from answering. They share one watcher and one
// window and rely on Qt Test running the slots in the order they are declared, since
// itemRegistersWithItsMenu() stores the service and path that the later ones address.
class TestTraySni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_watcher.setProgram(QStringLiteral("/usr/bin/python3"));
        m_watcher.setArguments({qEnvironmentVariable("AMBRIO_SOURCE_DIR") +
                                QStringLiteral("/tests/tray/sniwatcher.py")});
        m_watcher.start();
        // The watcher must be ready before the window is made and loaded, so that the icon finds
        // it on the bus. Its next line of output is left for itemRegistersWithItsMenu() to read.
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher.canReadLine(), 15000);
        QCOMPARE(m_watcher.readLine().trimmed(), "ready");

        m_kovi = std::make_unique<Kovi>(testing::silentOptions());
        m_kovi->load();
        platform::centreOnScreen(*m_kovi);
        m_kovi->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kovi.get()));
    }
    void cleanupTestCase() {
        // The window goes first, while the watcher is still running.
        m_kovi.reset();
        m_watcher.kill();
        m_watcher.waitForFinished();
    }

    void itemRegistersWithItsMenu() {
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher.canReadLine(), 15000);
        // The line reads "registered SERVICE PATH". value() gives an empty word where one is
        // missing, so a short line fails a check instead of indexing past the end.
        const QList<QByteArray> words = m_watcher.readLine().trimmed().split(' ');
        QCOMPARE(words.value(0), "registered");
        m_service = QString::fromLatin1(words.value(1));
        m_path = QString::fromLatin1(words.value(2));
        QVERIFY2(m_service.startsWith(u':'), qPrintable(m_service)); // Qt's own connection
        QVERIFY(platform::isNotifyIconShown(m_kovi->trayIcon().trayData().hWnd,
                                            m_kovi->trayIcon().trayData().uID));

        // Asked without blocking: the item lives in this very process.
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
        const QVariant menu = pending.reply().arguments().value(0).value<QDBusVariant>().variant();
        const QString path = qvariant_cast<QDBusObjectPath>(menu).path();
        // "/NO_DBUSMENU" is the path an item gives when it has no menu to export.
        QVERIFY2(!path.isEmpty() && path != QLatin1String("/NO_DBUSMENU"), qPrintable(path));
    }

    void activationsRestoreTheWindow() {
        QVERIFY(!m_service.isEmpty());
        QVERIFY(
            desktop::xdotool({QStringLiteral("windowminimize"), QString::number(m_kovi->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_kovi->isVisible(), 10000);

        // One activation is a single click and does nothing.
        call(QStringLiteral("Activate"));
        // Waiting for 514, the left button up, proves that the call has been handled; without it
        // the next check would pass simply because nothing had arrived yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_kovi->trayIcon().messageHandler().trayMsg(), 514, 10000);
        QVERIFY(!m_kovi->isVisible());
        // Two within the double-click interval are a double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // The wait before this lets the single click's interval run out, with 100 ms to spare, so
        // that the earlier Activate cannot pair with the first of these two.
        call(QStringLiteral("Activate"));
        call(QStringLiteral("Activate"));
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->isVisible(), 10000);
        QCOMPARE(m_kovi->windowState(), Qt::WindowNoState);
    }

    void contextMenuRequestOpensTheMenu() {
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));
        bool opened = false;
        // Set up before the request is sent, because the open menu can run an event loop of its
        // own, and closing it then has to happen from inside that loop.
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      opened = true;
                      menu->close();
                  });
        call(QStringLiteral("ContextMenu"));
        QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
        QCOMPARE(m_kovi->trayIcon().messageHandler().trayMsg(), 517);
    }

    // Exit chosen from the host's own menu: while its confirmation box is open, a double-click
    // on the icon, a menu request and a second Exit do nothing; after No the icon answers.
    void hostMenuCommandRunsUnderTheGuard() {
        const int exitId = hostMenuItem(QStringLiteral("Exit"));
        // -1 means that no item or no reply was found, and 0 is the root of the layout, so a real
        // item lies above both.
        QVERIFY(exitId > 0);
        QVERIFY(
            desktop::xdotool({QStringLiteral("windowminimize"), QString::number(m_kovi->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_kovi->isVisible(), 10000);
        QMenu* menu = m_kovi->findChild<QMenu*>(QStringLiteral("mnpopup"));

        // These begin with the values the checks below reject, so the test cannot pass if the
        // inner step did not run.
        bool asked = false;
        int boxes = 0;
        bool restored = true, menuOpened = true;
        std::int16_t busy = tray::MessageHandler::no;
        // Set up before Exit is chosen, as the confirmation box holds up the command that opened
        // it. The calls sent from here arrive in the order they were sent, which makes the
        // ContextMenu message a marker for those before it.
        whenReady([] { return visibleMessageBox() != nullptr; },
                  [&] {
                      asked = true;
                      call(QStringLiteral("Activate"));
                      call(QStringLiteral("Activate"));
                      chooseHostMenuItem(exitId);
                      // The last: once decoded, all have been handled.
                      call(QStringLiteral("ContextMenu"));
                      // From whatever loop runs then, a second box's too.
                      whenReady(
                          [this] { return m_kovi->trayIcon().messageHandler().trayMsg() == 517; },
                          [&] {
                              // The state is taken before any box is closed, since the answer No
                              // releases the guard. A second Exit that got past the guard would
                              // make this 2.
                              boxes = visibleBoxes();
                              restored = m_kovi->isVisible();
                              menuOpened = menu->isVisible();
                              busy = m_kovi->trayIcon().messageHandler().trayBusy();
                              // Closes each box in turn, so that a failing run with two of them
                              // does not stay stuck in a nested loop.
                              while (QMessageBox* box = visibleMessageBox())
                                  box->button(QMessageBox::No)->click();
                          });
                  });
        chooseHostMenuItem(exitId);
        QTRY_VERIFY_WITH_TIMEOUT(asked, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMessageBox(), 10000);
        QCOMPARE(boxes, 1);
        QVERIFY(!restored);
        QVERIFY(!menuOpened);
        QCOMPARE(busy, tray::MessageHandler::yes);
        // The guard is released when the command returns, which can be a little after the box has
        // disappeared.
        QTRY_COMPARE_WITH_TIMEOUT(m_kovi->trayIcon().messageHandler().trayBusy(),
                                  tray::MessageHandler::no, 10000);

        // Keeps the clicks sent while the box was open from pairing with the ones that follow.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        call(QStringLiteral("Activate"));
        call(QStringLiteral("Activate"));
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->isVisible(), 10000);
    }

private:
    static int visibleBoxes() {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return int(std::ranges::count_if(
            windows, [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }));
    }
    // The id of the item with this label in the menu the item exports to hosts.
    int hostMenuItem(const QString& label) {
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, menuPath(),
                                                          QStringLiteral("com.canonical.dbusmenu"),
                                                          QStringLiteral("GetLayout"));
        // Asks from the root (0), to any depth (-1), for all properties (an empty list of names).
        get << 0 << -1 << QStringList();
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
            return -1;
        const QList<QVariant> reply = pending.reply().arguments();
        // A good reply holds the revision and the layout. An error reply does not have these two
        // arguments and ends as -1.
        return reply.size() == 2 ? findItem(reply[1].value<QDBusArgument>(), label) : -1;
    }
    // Walks one node of the layout: its id, its properties and an array of children, each wrapped
    // in a variant, for which it calls itself. The label must match exactly, and a node's own
    // match comes before one below it. With a root 0 that has no label and a child 3 labelled
    // Exit, the child's call returns 3 and the root passes it on.
    static int findItem(const QDBusArgument& layout, const QString& label) {
        int id = -1, found = -1;
        QVariantMap properties;
        layout.beginStructure();
        layout >> id >> properties;
        layout.beginArray();
        // Reads on to the end even after a match, because the array has to be used up before it
        // and the structure are closed; the test on found keeps the first match.
        while (!layout.atEnd()) {
            QDBusVariant child;
            layout >> child;
            if (found < 0)
                found = findItem(child.variant().value<QDBusArgument>(), label);
        }
        layout.endArray();
        layout.endStructure();
        return properties.value(QStringLiteral("label")).toString() == label ? id : found;
    }
    // What a host that draws the menu sends when the user clicks an item.
    void chooseHostMenuItem(int id) {
        QDBusMessage event = QDBusMessage::createMethodCall(
            m_service, menuPath(), QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("Event"));
        // The arguments are the item's id, the kind of event, its data (unused, 0) and a timestamp
        // of 0. The message is sent without waiting for an answer, so the caller gets back to its
        // event loop, where the item can handle it.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QVERIFY(QDBusConnection::sessionBus().send(event));
    }
    // The first call runs the event loop until the item answers; later ones use the stored path.
    // hostMenuItem() therefore has to come before chooseHostMenuItem() is used under an open box,
    // where no further waiting is wanted. A timeout gives an empty path and stores nothing, so the
    // next call asks again.
    QString menuPath() {
        if (m_menuPath.isEmpty()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
            QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
            if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
                return {};
            m_menuPath = qvariant_cast<QDBusObjectPath>(
                             pending.reply().arguments().value(0).value<QDBusVariant>().variant())
                             .path();
        }
        return m_menuPath;
    }

    void call(const QString& method) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_service, m_path, QStringLiteral("org.kde.StatusNotifierItem"), method);
        // Activate and ContextMenu both take a screen position, x and y.
        message << 0 << 0;
        QVERIFY(QDBusConnection::sessionBus().send(message));
    }

    QProcess m_watcher;
    std::unique_ptr<Kovi> m_kovi;
    // The item's bus name and object path as the watcher reported them; empty until
    // itemRegistersWithItsMenu() has run.
    QString m_service;
    QString m_path;
    QString m_menuPath;
};

QTEST_MAIN(TestTraySni)
#include "tst_traysni.moc"
