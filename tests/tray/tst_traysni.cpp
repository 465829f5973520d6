// The icon on a StatusNotifierItem host (a watcher of the tests' own, tests/tray/sniwatcher.py,
// on a private session bus): the item registers, carries the menu for hosts that draw it,
// and activations bring back the window that minimising hid.
#include "silentengine.h"
#include "desktop.h"
#include "kovi.h"
#include "nestedloop.h"
#include "window.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QProcess>
#include <QTest>

class TestTraySni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_watcher.setProgram(QStringLiteral("/usr/bin/python3"));
        m_watcher.setArguments(
            {qEnvironmentVariable("AMBRIO_SOURCE_DIR") + "/tests/tray/sniwatcher.py"});
        m_watcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher.canReadLine(), 15000);
        QCOMPARE(m_watcher.readLine().trimmed(), "ready");

        m_kovi = std::make_unique<Kovi>(testing::silentOptions());
        m_kovi->load();
        platform::centreOnScreen(*m_kovi);
        m_kovi->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kovi.get()));
    }
    void cleanupTestCase() {
        m_kovi.reset();
        m_watcher.kill();
        m_watcher.waitForFinished();
    }

    void itemRegistersWithItsMenu() {
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher.canReadLine(), 15000);
        const QList<QByteArray> words = m_watcher.readLine().trimmed().split(' ');
        QCOMPARE(words.value(0), "registered");
        m_service = QString::fromLatin1(words.value(1));
        m_path = QString::fromLatin1(words.value(2));
        QVERIFY2(m_service.startsWith(':'), qPrintable(m_service)); // Qt's own connection
        QVERIFY(platform::isNotifyIconShown(m_kovi->trayData().hWnd, m_kovi->trayData().uID));

        // Asked without blocking: the item lives in this very process.
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, m_path,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << "org.kde.StatusNotifierItem"
            << "Menu";
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
        const QVariant menu = pending.reply().arguments().value(0).value<QDBusVariant>().variant();
        const QString path = qvariant_cast<QDBusObjectPath>(menu).path();
        QVERIFY2(!path.isEmpty() && path != "/NO_DBUSMENU", qPrintable(path));
    }

    void activationsRestoreTheWindow() {
        QVERIFY(!m_service.isEmpty());
        QVERIFY(desktop::xdotool({"windowminimize", QString::number(m_kovi->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_kovi->isVisible(), 10000);

        // One activation is a single click and does nothing.
        call("Activate");
        QTRY_COMPARE_WITH_TIMEOUT(m_kovi->trayHandler().trayMsg(), 514, 10000);
        QVERIFY(!m_kovi->isVisible());
        // Two within the double-click interval are a double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        call("Activate");
        call("Activate");
        QTRY_VERIFY_WITH_TIMEOUT(m_kovi->isVisible(), 10000);
        QCOMPARE(m_kovi->windowState(), Qt::WindowNoState);
    }

    void contextMenuRequestOpensTheMenu() {
        QMenu* menu = m_kovi->findChild<QMenu*>("mnpopup");
        bool opened = false;
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      opened = true;
                      menu->close();
                  });
        call("ContextMenu");
        QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
        QCOMPARE(m_kovi->trayHandler().trayMsg(), 517);
    }

private:
    void call(const QString& method) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_service, m_path, QStringLiteral("org.kde.StatusNotifierItem"), method);
        message << 0 << 0;
        QVERIFY(QDBusConnection::sessionBus().send(message));
    }

    QProcess m_watcher;
    std::unique_ptr<Kovi> m_kovi;
    QString m_service;
    QString m_path;
};

QTEST_MAIN(TestTraySni)
#include "tst_traysni.moc"
