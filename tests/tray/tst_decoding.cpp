// picHook's handler: X in twips back to the mouse message number, and what each number does;
// the guard drops what arrives while it acts.
#include "platform/window/runtime.h"
#include "tray/messagehandler.h"

#include <QTest>

namespace {

// What the handler did, in order.
struct Recorder {
    QStringList calls;
    tray::TrayActions actions() {
        return {[this] { calls << QStringLiteral("restore"); },
                [this] { calls << QStringLiteral("popup"); },
                [this] { calls << QStringLiteral("show"); }};
    }
};

} // namespace

class TestDecoding : public QObject {
    Q_OBJECT
private slots:
    void decodesAndDispatches_data() {
        QTest::addColumn<float>("twipsPerPixel");
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("trayMsg");
        QTest::addColumn<QString>("action");
        const struct {
            int number;
            const char* action;
        } messages[] = {{512, ""},      {513, ""},     {514, ""}, {515, "restore"}, {516, ""},
                        {517, "popup"}, {518, "show"}, {519, ""}, {520, ""},        {0, ""}};
        for (const float twips : {15.0f, 12.0f}) {
            for (const auto& m : messages)
                QTest::addRow("%d at %g", m.number, double(twips))
                    << twips << float(m.number) * twips << m.number
                    << QString::fromLatin1(m.action);
        }
        // Between two numbers X goes to the nearer one, a half to the even one.
        QTest::newRow("515.4 at 15") << 15.0f << 7731.0f << 515 << "restore";
        QTest::newRow("514.6 at 15") << 15.0f << 7719.0f << 515 << "restore";
        QTest::newRow("514.5 at 15 goes to 514") << 15.0f << 7717.5f << 514 << "";
        QTest::newRow("515.5 at 15 goes to 516") << 15.0f << 7732.5f << 516 << "";
        QTest::newRow("516.5 at 12 goes to 516") << 12.0f << 6198.0f << 516 << "";
        QTest::newRow("517.5 at 12 goes to 518") << 12.0f << 6210.0f << 518 << "show";
        QTest::newRow("-0.5 goes to 0") << 15.0f << -7.5f << 0 << "";
        QTest::newRow("-517") << 15.0f << -7755.0f << -517 << "";
    }
    void decodesAndDispatches() {
        QFETCH(float, twipsPerPixel);
        QFETCH(float, x);
        QFETCH(int, trayMsg);
        QFETCH(QString, action);
        Recorder recorder;
        tray::MessageHandler handler(recorder.actions(), [=] { return twipsPerPixel; });
        handler.mouseMove(x, 0);
        QCOMPARE(handler.trayMsg(), trayMsg);
        QCOMPARE(recorder.calls, action.isEmpty() ? QStringList() : QStringList{action});
        QCOMPARE(handler.trayBusy(), tray::MessageHandler::no);
    }

    void numberOutsideThe32BitRangeIsAnOverflow() {
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, tray::decodeMessage(4.0e10f, 15.0f));
        try {
            tray::decodeMessage(-4.0e10f, 15.0f);
            QFAIL("no error");
        } catch (const platform::RuntimeError& e) {
            QCOMPARE(e.number(), platform::error::overflow);
        }
    }

    // A nested call while an action runs (as the menu's and the box's event loops make
    // them) records its number and does nothing else; the guard stays set until the outer
    // action returns, and then the handler answers again.
    void nestedMessagesAreDroppedWhileActing() {
        QStringList calls;
        std::int16_t busyInside = 0;
        std::int32_t msgInside = 0;
        tray::MessageHandler* self = nullptr;
        tray::MessageHandler handler(
            {[&] { calls << QStringLiteral("restore"); },
             [&] {
                 calls << QStringLiteral("popup");
                 self->mouseMove(518 * 15.0f, 0); // a right double-click while the menu is open
                 self->mouseMove(515 * 15.0f, 0);
                 busyInside = self->trayBusy();
                 msgInside = self->trayMsg();
             },
             [&] { calls << QStringLiteral("show"); }},
            [] { return 15.0f; });
        self = &handler;

        handler.mouseMove(517 * 15.0f, 0);
        QCOMPARE(calls, QStringList{QStringLiteral("popup")});
        QCOMPARE(busyInside, tray::MessageHandler::yes);
        QCOMPARE(msgInside, 515);
        QCOMPARE(handler.trayBusy(), tray::MessageHandler::no);

        handler.mouseMove(518 * 15.0f, 0);
        QCOMPARE(calls, (QStringList{QStringLiteral("popup"), QStringLiteral("show")}));
    }

    // Menu commands: the one chosen from the handler's own menu runs inside that action;
    // one from a menu the notification area drew takes the guard itself, so that icon
    // messages and other such commands are dropped until it returns.
    void menuCommandsRunUnderTheGuard() {
        QStringList calls;
        tray::MessageHandler* self = nullptr;
        const auto command = [&](const QString& name) {
            return [&, name] {
                calls << name +
                             (self->trayBusy() ? QStringLiteral(" busy") : QStringLiteral(" idle"));
                self->mouseMove(515 * 15.0f, 0);
                self->runMenuCommand([&] { calls << QStringLiteral("nested command"); });
            };
        };
        tray::MessageHandler handler(
            {[&] { calls << QStringLiteral("restore"); },
             [&] { self->runMenuCommand(command(QStringLiteral("from popup"))); },
             [&] { calls << QStringLiteral("show"); }},
            [] { return 15.0f; });
        self = &handler;

        handler.mouseMove(517 * 15.0f, 0);
        QCOMPARE(calls, QStringList{QStringLiteral("from popup busy")});
        QCOMPARE(handler.trayBusy(), tray::MessageHandler::no);

        calls.clear();
        handler.runMenuCommand(command(QStringLiteral("from host")));
        QCOMPARE(calls, QStringList{QStringLiteral("from host busy")});
        QCOMPARE(handler.trayMsg(), 515);
        QCOMPARE(handler.trayBusy(), tray::MessageHandler::no);

        // The guard is free again: a left double-click restores.
        handler.mouseMove(515 * 15.0f, 0);
        QCOMPARE(calls, (QStringList{QStringLiteral("from host busy"), QStringLiteral("restore")}));
    }
};

QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
