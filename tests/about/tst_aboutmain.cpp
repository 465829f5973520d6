// The about window as the main window uses it: built hidden at start-up, shown by
// `abouts` and `orvenda` without an owner, left alone when the main window is minimised;
// and the main window's two site links.
#include "about/aboutwindow.h"
#include "app/window/kovi.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "tests/about/expected.h"
#include "tests/support/silentengine.h"
#include "tests/support/standinopener.h"
#include "tests/support/x11window.h"

#include <QApplication>
#include <QTest>

namespace {

constexpr int deadline = 30000;

QList<about::AboutWindow*> aboutWindows() {
    QList<about::AboutWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<about::AboutWindow*>(w))
            found << window;
    return found;
}

platform::PictureButton& button(Kovi& kovi, const char* name) {
    auto* b = kovi.findChild<platform::PictureButton*>(QString::fromLatin1(name));
    if (!b)
        qFatal("no button %s", name);
    return *b;
}

// `pelwick` and `orvenda` lie on the set's screen, under the player's picture: the
// picture key takes the picture away first.
void uncoverScreen(Kovi& kovi) {
    platform::PictureButton& key = button(kovi, "turnoff");
    QTest::mouseClick(&key, Qt::LeftButton, {}, key.rect().center());
    QVERIFY(!kovi.media().isVisible());
}

QString aboutText(const about::AboutWindow& window) {
    return window.findChild<platform::Label*>(QStringLiteral("about"))->caption();
}

} // namespace

class TestAboutMain : public QObject {
    Q_OBJECT
    StandInOpener m_opener;

private slots:
    void startUpBuildsAboutHidden() {
        Kovi kovi(testing::silentOptions());
        QVERIFY(!kovi.aboutWindow());
        kovi.load();
        about::AboutWindow* built = kovi.aboutWindow();
        QVERIFY(built);
        QVERIFY(!built->isVisible());
        QCOMPARE(aboutText(*built), expected::aboutText());
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
        QVERIFY(!built->isVisible());
        button(kovi, "abouts").click();
        QCOMPARE(kovi.aboutWindow(), built); // the first showing builds nothing new
        QVERIFY(built->isVisible());
    }

    // Both triggers show the one window, without an owner and without blocking: the main
    // window stays usable and nothing is modal.
    void triggersShowOneWindow_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("abouts") << "abouts";
        QTest::newRow("orvenda") << "orvenda";
    }
    void triggersShowOneWindow() {
        QFETCH(QString, trigger);
        Kovi kovi(testing::silentOptions());
        kovi.load();
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
        uncoverScreen(kovi);
        platform::PictureButton& b = button(kovi, qPrintable(trigger));
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.rect().center());
        about::AboutWindow* window = kovi.aboutWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->parentWidget() == nullptr);
        QVERIFY(window->windowHandle()->transientParent() == nullptr);
        QVERIFY(!x11::values(*window, "WM_TRANSIENT_FOR").contains(quint32(kovi.winId())));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(kovi.isEnabled());

        QTest::mouseClick(&b, Qt::LeftButton, {}, b.rect().center());
        QCOMPARE(kovi.aboutWindow(), window);
        QCOMPARE(aboutWindows(), QList<about::AboutWindow*>{window});
        QVERIFY(window->isVisible());
    }

    void siteLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("pelwick") << "pelwick";
        QTest::newRow("pelwick3") << "pelwick3";
    }
    void siteLinks() {
        QFETCH(QString, link);
        Kovi kovi(testing::silentOptions());
        kovi.load();
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
        uncoverScreen(kovi);
        const qsizetype before = m_opener.starts().size();
        platform::PictureButton& b = button(kovi, qPrintable(link));
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
        QCOMPARE(m_opener.starts().last().arguments, QStringList{expected::siteAddress()});
        QVERIFY(StandInOpener::isRunning(m_opener.starts().last().pid));
    }

    // The about window has no owner: minimising the main window, or hiding it, leaves a
    // shown about window where it is.
    void aboutStaysWhenMainMinimises() {
        Kovi kovi(testing::silentOptions());
        kovi.load();
        kovi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kovi));
        kovi.showAbout();
        about::AboutWindow* window = kovi.aboutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(x11::wmState(*window), 1, deadline);
        const QRect place = window->frameGeometry();

        kovi.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(x11::wmState(kovi) != 1, deadline);
        QVERIFY(!x11::isViewable(kovi));
        QCOMPARE(x11::wmState(*window), 1);
        QVERIFY(x11::isViewable(*window));
        QVERIFY(
            !x11::atoms(*window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_HIDDEN")));
        QVERIFY(window->isVisible());
        QCOMPARE(window->frameGeometry(), place);

        kovi.hide();
        QTRY_VERIFY_WITH_TIMEOUT(x11::wmState(kovi) <= 0, deadline);
        QCOMPARE(x11::wmState(*window), 1);
        QVERIFY(x11::isViewable(*window));
        QCOMPARE(window->frameGeometry(), place);
    }
};

QTEST_MAIN(TestAboutMain)
#include "tst_aboutmain.moc"
