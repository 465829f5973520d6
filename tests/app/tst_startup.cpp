// The start-up sequence: each action fails alone, and every other action still runs. Before it,
// --help and --version answer and end the program; other arguments change nothing.
#include "app/window/commandline.h"
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "player/media.h"
#include "tests/support/silentengine.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <functional>

namespace colour = platform::colour;

namespace {

// An action of the sequence and how to tell afterwards whether it ran.
struct ActionCheck {
    // Has to match the name load() reports for the action, letter for letter: it names the data
    // row and is compared with the reported names.
    const char* name;
    // Reads the effect from the window's state. It must be false after spoil() when the action has
    // not run, otherwise a skipped action would pass as done.
    std::function<bool(Kovi&)> ran;
};

// Lists the nine actions whose effect can be read back from the window. The tray steps and the
// logo have no check here; runsEighteenActionsInOrder() covers their names. A new action with a
// visible effect needs an entry here and, if it writes a control, a matching line in spoil().
const std::vector<ActionCheck>& actionChecks() {
    static const std::vector<ActionCheck> checks = {
        {"status2.bold", [](Kovi& k) { return k.status2().bold(); }},
        {"status2.colour", [](Kovi& k) { return k.status2().foreColour() == colour::blue; }},
        {"about", [](Kovi& k) { return k.aboutWindow() && !k.aboutWindow()->isVisible(); }},
        {"media.uiMode", [](Kovi& k) { return k.media().uiMode() == QLatin1String("none"); }},
        {"media.fullScreen", [](Kovi& k) { return !k.media().isFullScreen(); }},
        {"status.colour", [](Kovi& k) { return k.status().foreColour() == colour::buttonText; }},
        {"status.bold", [](Kovi& k) { return k.status().bold(); }},
        {"status.caption", [](Kovi& k) { return k.status().caption().isEmpty(); }},
        {"media.URL", [](Kovi& k) { return k.media().url().isEmpty(); }},
    };
    return checks;
}

// Puts every control the sequence writes into a state that no action leaves behind.
void spoil(Kovi& kovi) {
    // Each value is one that the matching check rejects, for example not bold where the check
    // wants bold. The about window is not touched: its check is false as long as there is no such
    // window or it is visible.
    kovi.status2().setBold(false);
    kovi.status2().setForeColour(colour::red);
    kovi.media().setUiMode(QStringLiteral("invisible"));
    kovi.media().setFullScreen(true);
    kovi.status().setForeColour(colour::red);
    kovi.status().setBold(false);
    kovi.status().setCaption(QStringLiteral("spoilt"));
    // A loopback address, so no outside host is involved; it only has to be non-empty for the
    // media.URL check to fail until the action clears it.
    kovi.media().setURL(QStringLiteral("http://127.0.0.1:9/nothing"));
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // The first row has an empty name, which matches no action, so nothing fails and every check
    // must hold. Each further row makes one checked action fail.
    void eachActionFailsAlone_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("none") << QString();
        for (const ActionCheck& check : actionChecks())
            QTest::newRow(check.name) << QString::fromLatin1(check.name);
    }
    void eachActionFailsAlone() {
        QFETCH(QString, failing);
        Kovi kovi(testing::silentOptions());
        spoil(kovi);
        QStringList seen;
        // The callback is told the name of an action before its work is done, so throwing from it
        // stands in for a failure of that action. With failing set to "status.bold", the label
        // stays not bold as spoil() left it, while the other eight checks must hold.
        kovi.load([&](std::string_view action) {
            seen << QString::fromLatin1(action.data(), qsizetype(action.size()));
            if (seen.last() == failing)
                throw platform::RuntimeError(5, QStringLiteral("refused"));
        });
        QStringList expectedOrder;
        for (const ActionCheck& check : actionChecks()) {
            expectedOrder << QString::fromLatin1(check.name);
            // One comparison covers both cases: the effect must be absent for the failing action
            // and present for the others.
            QCOMPARE(check.ran(kovi), failing != QLatin1String(check.name));
        }
        // Checks only that each action was announced, whatever its place; the order is compared in
        // runsEighteenActionsInOrder().
        for (const QString& action : expectedOrder)
            QVERIFY2(seen.contains(action), qPrintable(action));
        // The window must still be able to appear after a failed action.
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
    }

    // Eighteen actions, in the order of the sequence: the icon record field by field and its
    // add, the channel line, the two windows, the player, the status line, the address.
    void runsEighteenActionsInOrder() {
        Kovi kovi(testing::silentOptions());
        QStringList seen;
        kovi.load([&](std::string_view action) {
            seen << QString::fromLatin1(action.data(), qsizetype(action.size()));
        });
        // Compared as a whole list, so adding, removing, renaming or moving an action in load()
        // needs the same change here.
        const QStringList expected = {QStringLiteral("trayData.cbSize"),
                                      QStringLiteral("trayData.hWnd"),
                                      QStringLiteral("trayData.uID"),
                                      QStringLiteral("trayData.uFlags"),
                                      QStringLiteral("trayData.uCallbackMessage"),
                                      QStringLiteral("trayData.hIcon"),
                                      QStringLiteral("trayData.szTip"),
                                      QStringLiteral("trayAdd"),
                                      QStringLiteral("status2.bold"),
                                      QStringLiteral("status2.colour"),
                                      QStringLiteral("about"),
                                      QStringLiteral("logo"),
                                      QStringLiteral("media.uiMode"),
                                      QStringLiteral("media.fullScreen"),
                                      QStringLiteral("status.colour"),
                                      QStringLiteral("status.bold"),
                                      QStringLiteral("status.caption"),
                                      QStringLiteral("media.URL")};
        QCOMPARE(seen, expected);
    }

    // Here load() runs without a callback on a window that was not spoilt, so this is the state a
    // normal start leaves, including the volume of 50 that no action of the sequence sets.
    void startUpLook() {
        Kovi kovi(testing::silentOptions());
        kovi.load();
        QVERIFY(kovi.status().caption().isEmpty());
        QVERIFY(kovi.status().bold());
        QCOMPARE(kovi.status().foreColour(), colour::buttonText);
        QVERIFY(kovi.status2().caption().isEmpty());
        QVERIFY(kovi.status2().bold());
        QCOMPARE(kovi.status2().foreColour(), colour::blue);
        QCOMPARE(kovi.media().uiMode(), QStringLiteral("none"));
        QVERIFY(!kovi.media().isFullScreen());
        QCOMPARE(kovi.media().settings().volume(), 50);
        QCOMPARE(kovi.media().status(), QStringLiteral("Ready"));
    }

    // The program answers and ends at once, with success, before it would need a display:
    // it runs here on X11 with none to reach, where making its window would fail.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        // The version is joined on by the preprocessor as an adjacent literal, so AMBRIO_VERSION
        // has to be defined as a quoted string.
        const QString version = QStringLiteral("ambrio " AMBRIO_VERSION);
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")}
                                << QStringLiteral("Usage: ambrio [--help | --version]");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
        // An unknown argument in front must not hide the option: the whole command line is
        // searched, not just its first argument.
        QTest::newRow("after another argument")
            << QStringList{QStringLiteral("--unknown"), QStringLiteral("--version")} << version;
    }
    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set explicitly, because a value inherited from the test run, such as offscreen, would
        // let a window be made without a display and the test would prove nothing.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(AMBRIO_EXECUTABLE), arguments);
        // Waits at most 30 seconds; a program that went on to run its event loop would end up
        // failing here.
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(output.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY(output.endsWith(QLatin1Char('\n')));
        // Standard error must stay empty, so even a warning printed on the way out fails the test.
        QCOMPARE(program.readAllStandardError(), QByteArray());
        // The spaces around each option matter: the usage line contains "[--help | --version]",
        // which does not match "  --help ", so only the indented option list can satisfy this.
        if (arguments.contains(QLatin1String("--help")))
            for (const char* option : {"  --help ", "  --version "})
                QVERIFY2(output.contains(QLatin1String(option)), option);
    }

    // Only those two: any other argument leaves the program to start as before.
    void otherArgumentsAreIgnored_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("unknown") << QStringList{QStringLiteral("--unknown"), QStringLiteral("-v")};
        // One dash, an extra letter and no dashes at all: the options are matched as whole words,
        // not by prefix or by part.
        QTest::newRow("near misses") << QStringList{
            QStringLiteral("-help"), QStringLiteral("--versions"), QStringLiteral("help")};
        QTest::newRow("toolkit's")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")};
    }
    void otherArgumentsAreIgnored() {
        QFETCH(QStringList, arguments);
        // Owns the characters that argv points into, so it is filled completely first and must
        // outlive the call. The first entry is the program name, as in a real argument list.
        std::vector<QByteArray> bytes{QByteArrayLiteral("ambrio")};
        for (const QString& argument : std::as_const(arguments))
            bytes.push_back(argument.toLocal8Bit());
        std::vector<const char*> argv;
        for (const QByteArray& argument : bytes)
            argv.push_back(argument.constData());
        // The array has no null pointer at its end, so the count passed here is the only limit. An
        // empty answer means that the program goes on to start.
        QVERIFY(!app::commandLineAnswer(int(argv.size()), argv.data()));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
