// The title-bar boxes of the program's three windows, as a real window manager allows them
// (the test runs under openbox and under xfwm4): the main window a minimise and a close box,
// the about window and the confirmation box a close box only, and no icon. None can be
// maximised, not even when another program asks the window manager to. The about window is a
// window of its own: minimising the main window leaves it where it is.
#include "app/window/exit.h"
#include "tests/support/nestedloop.h"
#include "tests/support/shownkovi.h"
#include "tests/support/x11window.h"

#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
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

// Waits until the window manager has handled every request made before: it handles them in
// order, so once a later one shows, the earlier ones are done.
void waitForWindowManager(const QWidget& window) {
    wmctrl(window, QStringLiteral("add,above"));
    QTRY_VERIFY_WITH_TIMEOUT(
        x11::atoms(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")),
        deadline);
    wmctrl(window, QStringLiteral("remove,above"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !x11::atoms(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")),
        deadline);
}

// The title bar's left end, where xfwm4 draws the window's icon (its own generic one for a
// window without an icon), against the stretch of the bar right beside it, which holds neither
// the centred title nor a box (they sit at the right end): the two match pixel for pixel when
// no icon is drawn. The frame's rounded corner and its edges are left out.
QString iconInTitleBar(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const int barHeight = window.geometry().top() - frame.top();
    if (barHeight < 16 || frame.width() < 8 * barHeight)
        return QStringLiteral("no title bar to compare: %1 px high, %2 px wide")
            .arg(barHeight)
            .arg(frame.width());
    const QImage bar = window.screen()
                           ->grabWindow(0, frame.left(), frame.top(), frame.width(), barHeight)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    const int iconLeft = 6;
    const int width = barHeight;
    int differing = 0;
    for (int y = 4; y < barHeight - 4; ++y)
        for (int x = 0; x < width; ++x)
            differing += bar.pixel(iconLeft + x, y) != bar.pixel(iconLeft + width + x, y);
    if (differing == 0)
        return {};
    return QStringLiteral("%1 pixels of an icon at the title bar's left end").arg(differing);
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
        checkNoIconShown(*about);
        about->hide();
    }

    void aboutWindowStaysWhenTheMainWindowIsMinimised() {
        Kovi& kovi = **m_kovi;
        kovi.showAbout();
        QWidget* about = kovi.aboutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTRY_COMPARE_WITH_TIMEOUT(x11::wmState(*about), 1, deadline);

        kovi.showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(x11::wmState(kovi), 3, deadline);
        waitForWindowManager(*about);
        QCOMPARE(x11::wmState(*about), 1);
        QVERIFY(x11::isViewable(*about));
        QVERIFY(about->isVisible());

        kovi.showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(x11::wmState(kovi), 1, deadline);
        waitForWindowManager(*about);
        QCOMPARE(x11::wmState(*about), 1);
        about->hide();
    }

    void confirmationBox() {
        bool checked = false;
        whenReady([] { return visibleMessageBox() && visibleMessageBox()->windowHandle(); },
                  [&] {
                      QMessageBox* box = visibleMessageBox();
                      // Answered even when a check fails, so that the test goes on.
                      const auto answer =
                          qScopeGuard([box] { box->button(QMessageBox::No)->click(); });
                      checkBoxes(*box, false);
                      checkNoIconShown(*box);
                      checked = true;
                  });
        QVERIFY(!app::askToQuit());
        QVERIFY(checked);
    }

private:
    // Openbox draws its own default icon on a window without one, xfwm4 must draw none.
    void checkNoIconShown(const QWidget& window) {
        if (m_wm == u"Openbox")
            return;
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), deadline);
        QString found;
        QTRY_VERIFY2_WITH_TIMEOUT((found = iconInTitleBar(window)).isEmpty(), qPrintable(found),
                                  deadline);
    }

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
