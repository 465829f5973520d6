// The title-bar boxes of the program's three windows, as a real window manager allows them
// (the test runs under openbox and under xfwm4): the main window a minimise and a close box,
// the about window and the confirmation box a close box only. None can be maximised, not even
// when another program asks the window manager to.
#include "app/exit.h"
#include "tests/support/nestedloop.h"
#include "tests/support/shownkovi.h"
#include "tests/support/x11window.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int deadline = 10000;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(deadline) || process.exitCode() != 0)
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window manager's own name, as it announces itself on the root window.
QString windowManagerName() {
    const QString check =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const QString id = check.section(QLatin1Char('#'), 1).trimmed();
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")})
        .section(QLatin1Char('"'), 1, 1);
}

void wmctrl(const QWidget& window, const QString& change) {
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"),
                                   QString::number(window.winId()), QStringLiteral("-b"), change});
}

} // namespace

class TitleBarsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_wm = windowManagerName();
        QVERIFY2(m_wm == u"Openbox" || m_wm == u"Xfwm4", qPrintable(m_wm));
        m_kovi = std::make_unique<ShownKovi>();
    }
    void cleanupTestCase() { m_kovi.reset(); }

    void mainWindow() { checkBoxes(**m_kovi, true); }

    void aboutWindow() {
        (*m_kovi)->showAbout();
        QWidget* about = (*m_kovi)->aboutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        checkBoxes(*about, false);
        // No icon of its own (openbox puts its default one on such a window).
        if (m_wm != u"Openbox")
            QVERIFY(x11::values(*about, "_NET_WM_ICON").isEmpty());
        about->hide();
    }

    void confirmationBox() {
        bool checked = false;
        whenReady([] { return visibleMessageBox() && visibleMessageBox()->windowHandle(); },
                  [&] {
                      QMessageBox* box = visibleMessageBox();
                      checkBoxes(*box, false);
                      checked = true;
                      box->button(QMessageBox::No)->click();
                  });
        QVERIFY(!app::askToQuit());
        QVERIFY(checked);
    }

private:
    // What the window manager lets the user do with `window`, and what a maximise request
    // from another program does to it.
    void checkBoxes(QWidget& window, bool minimise) {
        QTRY_VERIFY_WITH_TIMEOUT(!x11::atoms(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty(),
                                 deadline);
        const QStringList actions = x11::atoms(window, "_NET_WM_ALLOWED_ACTIONS");
        const QByteArray shown = actions.join(QLatin1Char(' ')).toLatin1();
        QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), shown.constData());
        // Openbox keeps minimising for every window, whatever the program asks for.
        if (minimise || m_wm != u"Openbox")
            QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")) == minimise,
                     shown.constData());
        for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                    "_NET_WM_ACTION_RESIZE"})
            QVERIFY2(!actions.contains(QLatin1String(refused)), shown.constData());

        const QSize size = window.size();
        wmctrl(window, QStringLiteral("add,maximized_vert,maximized_horz"));
        // The window manager handles requests in order: once the second one shows, the
        // first has been dealt with.
        wmctrl(window, QStringLiteral("add,above"));
        QTRY_VERIFY_WITH_TIMEOUT(
            x11::atoms(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")),
            deadline);
        const QStringList states = x11::atoms(window, "_NET_WM_STATE");
        QVERIFY2(!states.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                     !states.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ")),
                 states.join(QLatin1Char(' ')).toLatin1().constData());
        QCOMPARE(window.size(), size);
        wmctrl(window, QStringLiteral("remove,above"));
    }

    QString m_wm;
    std::unique_ptr<ShownKovi> m_kovi;
};

QTEST_MAIN(TitleBarsTest)
#include "tst_titlebars.moc"
