// The start-up sequence: each unit fails alone, and every other unit still runs.
#include "app/kovi.h"
#include "platform/label.h"
#include "player/media.h"
#include "tests/support/silentengine.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace colour = platform::colour;

namespace {

// A unit of the sequence and how to tell afterwards whether it ran.
struct UnitCheck {
    // The unit's name exactly as load() passes it to the callback. It is also the data row's tag
    // and the text compared with failing, so a misspelt name would never be refused and its row
    // would fail.
    const char* name;
    // Judges by the state left in the window, not by the callback having been called, so a unit
    // that is announced but does nothing is caught.
    std::function<bool(Kovi&)> ran;
};

// The units whose effect can be read back from the controls, nine of the eighteen; the tray units
// and the logo have no entry. The list is a function static, built at the first call and shared by
// the data rows and the checks, so the two cannot drift apart.
const std::vector<UnitCheck>& unitChecks() {
    static const std::vector<UnitCheck> checks = {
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

// Puts every control the sequence writes into a state that no unit leaves behind.
void spoil(Kovi& kovi) {
    // Each value set here has to make its own check in unitChecks() false. If one already passed,
    // a refused unit would look as if it had run. The about unit has nothing to spoil: its check
    // is false while there is no about window.
    kovi.status2().setBold(false);
    kovi.status2().setForeColour(colour::red);
    kovi.media().setUiMode(QStringLiteral("invisible"));
    kovi.media().setFullScreen(true);
    kovi.status().setForeColour(colour::red);
    kovi.status().setBold(false);
    kovi.status().setCaption(QStringLiteral("spoilt"));
    // The check for media.URL asks for an empty address, so any address that is not empty serves.
    kovi.media().setURL(QStringLiteral("http://127.0.0.1:9/nothing"));
}

} // namespace

// Every test builds its own Kovi on the silent options, so nothing one run of load() leaves behind
// reaches the next.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void eachUnitFailsAlone_data() {
        QTest::addColumn<QString>("failing");
        // This row matches no unit, so nothing is refused and all the checks must hold. It shows
        // that the sequence does undo what spoil() did.
        QTest::newRow("none") << QString();
        for (const UnitCheck& check : unitChecks())
            QTest::newRow(check.name) << QString::fromLatin1(check.name);
    }
    void eachUnitFailsAlone() {
        QFETCH(QString, failing);
        Kovi kovi(testing::silentOptions());
        // Must come before load(), since the checks read what the sequence wrote over these
        // values.
        spoil(kovi);
        QStringList seen;
        kovi.load([&](std::string_view unit) {
            // A string_view need not end in a zero byte, so its length is passed along. The name
            // is noted before the throw, so the refused unit counts as seen too.
            seen << QString::fromLatin1(unit.data(), qsizetype(unit.size()));
            // The throw stands in for the unit's own failure. load() has to contain it: if it
            // escaped, the test would end here and the later units would never be checked.
            if (seen.last() == failing)
                throw platform::RuntimeError(5, QStringLiteral("refused"));
        });
        QStringList expectedOrder;
        for (const UnitCheck& check : unitChecks()) {
            expectedOrder << QString::fromLatin1(check.name);
            // With failing set to status.bold, for example, that check must be false and the other
            // eight true. A unit that ran although refused fails here, as does one skipped because
            // another was refused.
            QCOMPARE(check.ran(kovi), failing != QLatin1String(check.name));
        }
        // Only presence is asked for, as seen also holds units without a check. The order is
        // compared in runsEighteenUnitsInOrder().
        for (const QString& unit : expectedOrder)
            QVERIFY2(seen.contains(unit), qPrintable(unit));
        // Whichever unit was refused, the main window must still be able to open.
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
    }

    // Eighteen units, in the order of the sequence: the icon record field by field and its
    // add, the channel line, the two windows, the player, the status line, the address.
    void runsEighteenUnitsInOrder() {
        Kovi kovi(testing::silentOptions());
        QStringList seen;
        kovi.load([&](std::string_view unit) {
            seen << QString::fromLatin1(unit.data(), qsizetype(unit.size()));
        });
        // The whole lists are compared, so a unit added, dropped, repeated or moved fails the test
        // and has to be entered here as well.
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

    void startUpLook() {
        Kovi kovi(testing::silentOptions());
        // No callback and no spoil(): this is the look that construction and the sequence give
        // together, including the volume and status text, which unitChecks() does not cover.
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
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
