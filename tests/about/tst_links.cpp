// The three outward links start the desktop's opener, through a real process start: each
// with its arguments one by one, without waiting for it, and a missing opener raises the
// run-time error. An opener that reports a failure later has a message name the address.
#include "about/aboutwindow.h"
#include "about/linklabel.h"
#include "about/links.h"
#include "platform/desktop/launcher.h"
#include "platform/window/runtime.h"
#include "tests/about/expected.h"
#include "tests/support/nestedloop.h"
#include "tests/support/standinopener.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

constexpr int deadline = 30000;

using Link = std::function<void()>;

void clickMailInAboutWindow() {
    about::AboutWindow window;
    window.findChild<about::LinkLabel*>(QStringLiteral("mail"))->click();
}

} // namespace

Q_DECLARE_METATYPE(Link)

class TestLinks : public QObject {
    Q_OBJECT
    StandInOpener m_opener;

    void addLinks() {
        QTest::addColumn<Link>("link");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("windowState"); // 1 normal, 2 minimised
        QTest::newRow("mail") << Link(clickMailInAboutWindow)
                              << QStringList{QStringLiteral("mailto:") + expected::mailAddress()}
                              << 2;
        QTest::newRow("pelwick") << Link(about::siteLink) << QStringList{expected::siteAddress()}
                                 << 1;
        QTest::newRow("pelwick3") << Link(about::siteLinkByFileExplorer)
                                  << QStringList{expected::siteAddress()} << 2;
    }

private slots:
    // The opener gets exactly the arguments and the window state of the link, and the link
    // returns while the opener still runs.
    void startsOpener_data() { addLinks(); }
    void startsOpener() {
        QFETCH(Link, link);
        QFETCH(QStringList, arguments);
        QFETCH(int, windowState);
        const qsizetype before = m_opener.starts().size();
        link();
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
        const StandInOpener::Start start = m_opener.starts().last();
        QCOMPARE(start.arguments, arguments);
        QCOMPARE(start.windowState, windowState);
        QVERIFY(StandInOpener::isRunning(start.pid));
    }

    // Nothing in an address reaches a shell or is split: it stays one argument.
    void addressStaysOneArgument() {
        const qsizetype before = m_opener.starts().size();
        const QString address = QStringLiteral("http://127.0.0.1/a b;touch x$(id)'\"|&");
        platform::launch(platform::webBrowser(), {address, QString()},
                         platform::WindowState::Normal);
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
        QCOMPARE(m_opener.starts().last().arguments, (QStringList{address, QString()}));
    }

    void missingOpenerRaises_data() {
        QTest::addColumn<Link>("link");
        QTest::newRow("mail") << Link(about::mailLink);
        QTest::newRow("pelwick") << Link(about::siteLink);
        QTest::newRow("pelwick3") << Link(about::siteLinkByFileExplorer);
    }
    void missingOpenerRaises() {
        QFETCH(Link, link);
        m_opener.hideOpener();
        const qsizetype before = m_opener.starts().size();
        int number = 0;
        try {
            link();
        } catch (const platform::RuntimeError& e) {
            number = e.number();
        }
        m_opener.restoreOpener();
        QCOMPARE(number, platform::error::fileNotFound);
        QCOMPARE(m_opener.starts().size(), before);

        // The search runs again at the next click, and finds the opener back.
        link();
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
    }

    // The link returns while the opener runs; once the opener ends with a failure, a message
    // names what could not be opened.
    void failureIsShown_data() { addLinks(); }
    void failureIsShown() {
        QFETCH(Link, link);
        QFETCH(QStringList, arguments);
        m_opener.exitWhenToldWith(4); // xdg-open's "the action failed"
        const qsizetype before = m_opener.starts().size();
        link();
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
        const StandInOpener::Start start = m_opener.starts().last();
        QVERIFY(StandInOpener::isRunning(start.pid));
        QCoreApplication::processEvents();
        QVERIFY(!visibleMessageBox());

        StandInOpener::end(start.pid);
        QTRY_VERIFY_WITH_TIMEOUT(visibleMessageBox(), deadline);
        QMessageBox* box = visibleMessageBox();
        QCOMPARE(box->text(), QStringLiteral("Could not open ") + arguments.first());
        QVERIFY(!box->isModal());
        box->close();
    }

    // An opener that ends well says nothing: once it has ended, a failing one after it brings
    // the only message.
    void successSaysNothing() {
        const QString fine = QStringLiteral("http://127.0.0.1/fine");
        const QString broken = QStringLiteral("http://127.0.0.1/broken");
        for (const auto& [address, exitCode] : {std::pair(fine, 0), std::pair(broken, 3)}) {
            m_opener.exitWhenToldWith(exitCode);
            const qsizetype before = m_opener.starts().size();
            platform::launch(platform::webBrowser(), {address}, platform::WindowState::Normal);
            QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), before + 1, deadline);
            const qint64 pid = m_opener.starts().last().pid;
            StandInOpener::end(pid);
            QTRY_VERIFY_WITH_TIMEOUT(!StandInOpener::isRunning(pid), deadline);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visibleMessageBox(), deadline);
        QCoreApplication::processEvents();
        QStringList shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                shown << box->text();
        QCOMPARE(shown, QStringList{QStringLiteral("Could not open ") + broken});
        visibleMessageBox()->close();
    }

    void cleanup() { m_opener.keepRunning(); }

    // Shown with its first letter in upper case, passed all in lower case.
    void mailAddressCase() {
        if (settings::mailAddress != "orvenda@orvenda.invalid")
            QSKIP("this build has a mail address of its own");
        QCOMPARE(about::shownMailAddress(), QStringLiteral("Orvenda@orvenda.invalid"));
        QCOMPARE(expected::mailAddress(), QStringLiteral("orvenda@orvenda.invalid"));
    }
};

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
