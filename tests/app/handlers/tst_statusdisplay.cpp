/*
 * Drives app::showOpenState with chosen state numbers and checks the caption and colour it leaves
 * on a status label. The player is a FakePlayer whose statusText is set just before each call, so
 * the test data fixes both inputs of a step. One label lives through all the steps of a row, so a
 * row can check that a later state undoes an earlier warning. A separate test checks that an
 * over-long text leaves the label's geometry alone.
 */
#include "app/handlers/statusdisplay.h"
#include "platform/window/label.h"
#include "tests/support/fakeplayer.h"

#include <QApplication>
#include <QTest>

using platform::ColourWord;
namespace colour = platform::colour;

class TestStatusDisplay : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void staysOneFixedLine();
};

// Each row: notifications (state, the player's status text at that moment) after the
// start-up look, and what the line shows after the last one.
void TestStatusDisplay::transitions_data() {
    using Steps = QList<QPair<int, QString>>;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<ColourWord>("colour");
    const QString warning = QStringLiteral("Co the khong tim thay ket noi ...");
    const QString longText = QString(500, QLatin1Char('x'));
    // With no steps the loop in transitions() never runs, so this row checks only the colour set
    // there beforehand and the label's empty caption.
    QTest::newRow("start-up look") << Steps{} << QString() << colour::buttonText;
    QTest::newRow("ordinary state")
        << Steps{{13, QStringLiteral("Playing")}} << "Playing" << colour::black;
    QTest::newRow("state 6") << Steps{{6, QStringLiteral("Connection not found")}} << warning
                             << colour::red;
    QTest::newRow("two 6s") << Steps{{6, QStringLiteral("a")}, {6, QStringLiteral("b")}} << warning
                            << colour::red;
    QTest::newRow("6 then ordinary")
        << Steps{{6, QStringLiteral("a")}, {8, QStringLiteral("Connecting...")}} << "Connecting..."
        << colour::black;
    QTest::newRow("empty status text")
        << Steps{{6, QStringLiteral("a")}, {10, QStringLiteral("")}} << QString() << colour::black;
    QTest::newRow("very long status text") << Steps{{12, longText}} << longText << colour::black;
    // 6 + (1 << 16) is 65542, whose low 16 bits are 6. A comparison cut to 16 bits would show the
    // red warning instead of "Ready".
    QTest::newRow("whole 32-bit compare")
        << Steps{{6 + (1 << 16), QStringLiteral("Ready")}} << "Ready" << colour::black;
}

void TestStatusDisplay::transitions() {
    using Steps = QList<QPair<int, QString>>;
    // The alias is needed here: QFETCH is a macro, and the comma in QPair<int, QString> would
    // split its arguments.
    QFETCH(Steps, steps);
    QFETCH(QString, caption);
    QFETCH(ColourWord, colour);
    platform::Label status;
    status.setForeColour(colour::buttonText); // as start-up leaves it
    FakePlayer media;
    for (const auto& [state, text] : steps) {
        media.statusText = text;
        app::showOpenState(state, status, media);
    }
    QCOMPARE(status.caption(), caption);
    QCOMPARE(status.foreColour(), colour);
}

void TestStatusDisplay::staysOneFixedLine() {
    QWidget parent;
    platform::Label status(&parent);
    status.setGeometry(32, 11, 303, 14);
    FakePlayer media;
    media.statusText =
        QString(400, QLatin1Char('W')) + QStringLiteral(" and more words\nsecond line");
    app::showOpenState(13, status, media);
    QCOMPARE(status.geometry(), QRect(32, 11, 303, 14));
    QVERIFY(!status.wordWrap());
    QCOMPARE(status.caption(), media.statusText); // kept whole; only what fits is seen
}

QTEST_MAIN(TestStatusDisplay)
#include "tst_statusdisplay.moc"
