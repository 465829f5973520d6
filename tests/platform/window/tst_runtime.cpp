// The error model: a failing handler ends in the run-time error message and the end of
// the process; the skip-on-failure mode swallows an action's failure alone.
#include "platform/window/runtime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// In a child process: a handler that raises; the message box is answered by a timer that
// prints what the box said.
int runFailingHandlerChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The parent expects this name as the title of the message box.
    QApplication::setApplicationDisplayName(QStringLiteral("Ambrio"));
    QTimer answer;
    // The timer repeats, because the box may not be up yet at the first tick. It keeps firing
    // while the box waits, since the box handles events in a loop of its own inside runHandler.
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                std::printf("BOX|%s|%s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
                // Output to a pipe is buffered, and the click leads to the end of the process, so
                // the line is pushed out first.
                std::fflush(stdout);
                box->button(QMessageBox::Ok)->click();
            }
    });
    answer.start(20);
    // A zero timer delays the handler until exec() is running, as for a handler called from a real
    // event.
    QTimer::singleShot(0, [] {
        platform::runHandler(
            [] { platform::throwError(platform::error::overflow, QStringLiteral("Overflow")); });
        std::printf("AFTER\n"); // never reached: the process has ended
    });
    return app.exec();
}

} // namespace

class TestRuntime : public QObject {
    Q_OBJECT
private slots:
    void unhandledFailureShowsMessageAndEnds() {
        QProcess child;
        // The failure ends its whole process, so this same program is started again as a child
        // with the switch that main() looks for.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--failing-handler")});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // A normal exit with code 1 tells a deliberate end from a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("BOX|Ambrio|Run-time error '6':\n\nOverflow")),
                 qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("AFTER")));
    }

    void actionsFailAlone() {
        QStringList ran;
        const platform::NamedAction actions[] = {
            {"a", [&] { ran << QStringLiteral("a"); }},
            {"b",
             [&] {
                 platform::throwError(5, QStringLiteral("refused"));
                 ran << QStringLiteral("b");
             }},
            {"c", [&] { ran << QStringLiteral("c"); }},
            {"d", [&] { ran << QStringLiteral("d"); }},
        };
        // The callback is given each action's name before that action runs, so throwing for "c"
        // keeps it from being recorded. "b" fails inside its own body, before its append. Only "a"
        // and "d" remain, which shows that the run goes on after either kind of failure.
        platform::runSkippingFailures(actions, [](std::string_view name) {
            if (name == "c")
                throw platform::RuntimeError(91, QStringLiteral("not set"));
        });
        QCOMPARE(ran, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    }

    void checkedAddition_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<bool>("overflows");
        QTest::addColumn<int>("sum");
        QTest::newRow("ordinary") << 50 << 10 << false << 60;
        QTest::newRow("negative") << 0 << -10 << false << -10;
        // The limits are tested to the exact step: INT_MAX - 10 plus 10 is INT_MAX and still fits,
        // while INT_MAX - 9 plus 10 is one too many. The 0 in the overflowing rows is only a
        // filler, as no sum is expected there.
        QTest::newRow("top") << INT_MAX - 10 << 10 << false << INT_MAX;
        QTest::newRow("past top") << INT_MAX - 9 << 10 << true << 0;
        QTest::newRow("past bottom") << INT_MIN + 9 << -10 << true << 0;
    }
    void checkedAddition() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(bool, overflows);
        QFETCH(int, sum);
        try {
            QCOMPARE(platform::checkedAdd(a, b), sum);
            // Reached only when no exception came, so an overflowing row fails here even if the
            // returned value happened to match its filler.
            QVERIFY(!overflows);
        } catch (const platform::RuntimeError& e) {
            QVERIFY(overflows);
            QCOMPARE(e.number(), platform::error::overflow);
        }
    }
};

int main(int argc, char* argv[]) {
    // This comes before any application object is made, because a process may have only one and
    // the child needs a QApplication for its message box. It also keeps the switch away from
    // qExec, which would reject it as an unknown option.
    if (argc > 1 && std::strcmp(argv[1], "--failing-handler") == 0)
        return runFailingHandlerChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestRuntime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runtime.moc"
