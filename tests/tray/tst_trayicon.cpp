// The icon as an object of its own, on a bare window: what the icon's messages and its menu
// items ask the window to do, each under the handler's guard.
#include "platform/window/widgets.h"
#include "tray/trayicon.h"

#include <QAction>
#include <QMouseEvent>
#include <QTest>

class TestTrayIcon : public QObject {
    Q_OBJECT
private slots:
    // A numeric input is a mouse message sent through picHook; any other is the object name of a
    // menu action. 515 and mnopen must both end in the same open request, and 514 in none.
    void requestsReachTheWindowAsSignals_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("left double-click") << "515" << QStringList{QStringLiteral("open")};
        QTest::newRow("right double-click") << "518" << QStringList{QStringLiteral("show")};
        QTest::newRow("left button up") << "514" << QStringList{};
        QTest::newRow("menu Open") << "mnopen" << QStringList{QStringLiteral("open")};
        QTest::newRow("menu About") << "mnabout" << QStringList{QStringLiteral("about")};
        QTest::newRow("menu Exit") << "mnexit" << QStringList{QStringLiteral("exit")};
    }
    void requestsReachTheWindowAsSignals() {
        QFETCH(QString, input);
        QFETCH(QStringList, requests);
        QWidget window;
        auto* picHook = new QWidget(&window);
        auto* imgPlay = new platform::PictureBox(QPixmap(16, 16), &window);
        // Declared after the window, so it is destroyed first, while the widgets it was given
        // still exist.
        tray::TrayIcon icon(window, *picHook, *imgPlay);

        QStringList seen;
        // The slots run directly inside the emitting call, so the guard must still read yes here.
        // A failed QCOMPARE returns from the lambda alone, but the test is marked failed all the
        // same.
        const auto record = [&](const char* request) {
            return [&, request] {
                seen << QString::fromLatin1(request);
                QCOMPARE(icon.messageHandler().trayBusy(), tray::MessageHandler::yes);
            };
        };
        connect(&icon, &tray::TrayIcon::openRequested, this, record("open"));
        connect(&icon, &tray::TrayIcon::showRequested, this, record("show"));
        connect(&icon, &tray::TrayIcon::aboutRequested, this, record("about"));
        connect(&icon, &tray::TrayIcon::exitRequested, this, record("exit"));

        bool isNumber = false;
        const int message = input.toInt(&isNumber);
        if (isNumber) {
            // The x position in pixels carries the message number: x 515 must come back as trayMsg
            // 515. sendEvent() returns after the handling is done, so no waiting is needed.
            QMouseEvent move(QEvent::MouseMove, QPointF(message, 0), QPointF(message, 0),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(picHook, &move);
            QCOMPARE(icon.messageHandler().trayMsg(), message);
        } else {
            window.findChild<QAction*>(input)->trigger();
        }
        // Comparing the whole list also catches a request made twice or one too many.
        QCOMPARE(seen, requests);
        QCOMPARE(icon.messageHandler().trayBusy(), tray::MessageHandler::no);
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
