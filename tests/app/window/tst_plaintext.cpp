// Outside text stays text: a caption carrying markup shows as its literal characters in
// every label of the window (status, status2) and of the about window.
#include "about/aboutwindow.h"
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "tests/support/mediatesting.h"

#include <QTest>

class PlainTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void markupShowsLiterally_data();
    void markupShowsLiterally();

private:
    QList<platform::Label*> labels() const;

    std::unique_ptr<Kovi> m_window;
};

void PlainTextTest::initTestCase() {
    m_window = std::make_unique<Kovi>(testing::testOptions());
    m_window->load();
    m_window->show();
    m_window->showAbout();
    QVERIFY(m_window->aboutWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_window->aboutWindow()));
}

QList<platform::Label*> PlainTextTest::labels() const {
    QList<platform::Label*> all = {&m_window->status(), &m_window->status2()};
    all += m_window->aboutWindow()->findChildren<platform::Label*>();
    return all;
}

void PlainTextTest::markupShowsLiterally_data() {
    QTest::addColumn<QString>("caption");
    // As rich text each would show far narrower than its characters, or as a picture.
    QTest::newRow("link") << R"(<a href="http://127.0.0.1:9/">Playing</a>)";
    QTest::newRow("picture") << QStringLiteral(
        R"(<img src=":/logo.jpg" width="400" height="300">)");
    QTest::newRow("styled") << "<b>Reconnecting</b> &amp; <i>(2/5)</i><br>...";
    QTest::newRow("document") << "<html><body><h1>Buffering</h1></body></html>";
}

void PlainTextTest::markupShowsLiterally() {
    QFETCH(QString, caption);
    const QList<platform::Label*> all = labels();
    QVERIFY(all.size() >= 5); // status, status2 and the about window's three
    for (platform::Label* label : all) {
        const QString name = label->objectName();
        label->setCaption(caption);
        QCOMPARE(label->caption(), caption);
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(name));
        // Laid out as plain text: one line as wide as every character of it.
        const QSize hint = label->sizeHint();
        QVERIFY2(hint.width() >= label->fontMetrics().horizontalAdvance(caption), qPrintable(name));
        QVERIFY2(hint.height() < 2 * label->fontMetrics().lineSpacing(), qPrintable(name));
        QVERIFY2(label->findChildren<QWidget*>().isEmpty(), qPrintable(name));
    }
}

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
