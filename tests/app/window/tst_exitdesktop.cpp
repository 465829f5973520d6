// The program itself on a desktop with a window manager and an XEmbed tray: a close request
// sent by another program asks, and No keeps the window; Exit on the icon's menu and Yes put
// the splash on the screen for about a second, with the icon still there, and the process
// ends.
#include "tests/support/desktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

using desktop::Window;

namespace {

bool isMainWindow(const Window& w) {
    return w.name == QLatin1String("Ambrio") && !w.isTrayIcon();
}
bool isQuestion(const Window& w) {
    return w.name == QLatin1String("Want to quit?");
}
bool isSplash(const Window& w) {
    return w.name == QLatin1String("Form2");
}

QString number(int n) {
    return QString::number(n);
}

} // namespace

class TestExitDesktop : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_program.setProgram(QStringLiteral(AMBRIO_EXECUTABLE));
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start();
        QVERIFY(m_program.waitForStarted());
        QVERIFY(eventually([this] { return mapped(isMainWindow) && mapped(&Window::isTrayIcon); }));
    }
    void cleanup() {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    void closeRequestFromAnotherProgramAsks() {
        QVERIFY(desktop::sendCloseRequest(mapped(isMainWindow)->id));
        QVERIFY(eventually([this] { return mapped(isQuestion).has_value(); }));
        answer(*mapped(isQuestion), QStringLiteral("n"));
        QVERIFY(eventually([this] { return !mapped(isQuestion); }));
        QVERIFY(mapped(isMainWindow));
        QCOMPARE(m_program.state(), QProcess::Running);

        // And asks again: the refused close left everything as it was.
        QVERIFY(desktop::sendCloseRequest(mapped(isMainWindow)->id));
        QVERIFY(eventually([this] { return mapped(isQuestion).has_value(); }));
        answer(*mapped(isQuestion), QStringLiteral("n"));
        QVERIFY(eventually([this] { return !mapped(isQuestion); }));
        QVERIFY(mapped(isMainWindow));
    }

    void exitYesShowsTheSplashAndEnds() {
        const QPoint icon = mapped(&Window::isTrayIcon)->geometry.center();
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(icon.x()), number(icon.y()),
                                  QStringLiteral("click"), QStringLiteral("3")}));
        QVERIFY(eventually([this] { return mapped(&Window::isPopupMenu).has_value(); }));
        // Exit is the last of the menu's three items.
        const QRect menu = mapped(&Window::isPopupMenu)->geometry;
        const QPoint exit(menu.center().x(), menu.top() + menu.height() * 5 / 6);
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), number(exit.x()), number(exit.y()),
                                  QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(eventually([this] { return mapped(isQuestion).has_value(); }));
        answer(*mapped(isQuestion), QStringLiteral("Return")); // Yes is the default

        std::optional<Window> splash;
        QVERIFY(eventually([&] {
            return (splash = mapped(isSplash)).has_value() ||
                   m_program.state() == QProcess::NotRunning;
        }));
        QVERIFY2(splash, "the splash never showed");
        QElapsedTimer sinceSplash;
        sinceSplash.start();
        const QList<Window> during = desktop::windowsOf(m_program.processId());

        QVERIFY(m_program.waitForFinished(10000));
        const qint64 shown = sinceSplash.elapsed();
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);

        QCOMPARE(splash->geometry.size(), QSize(181, 92));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY((splash->geometry.center() - screen.center()).manhattanLength() <= 2);
        // A splash window: no border, no taskbar entry.
        QVERIFY(splash->types.contains(QLatin1String("_NET_WM_WINDOW_TYPE_SPLASH")));
        qInfo("splash seen, then the process ended %lld ms later", shown);
        QVERIFY2(shown > 500 && shown < 2500, qPrintable(QString::number(shown)));
        // While the splash was up the main window was gone and the icon still there.
        const auto there = [&](const std::function<bool(const Window&)>& match) {
            return std::ranges::any_of(during,
                                       [&](const Window& w) { return w.mapped && match(w); });
        };
        QVERIFY(!there(isMainWindow));
        QVERIFY(there(&Window::isTrayIcon));
    }

private:
    // Polls the desktop until `condition` holds, for 30 s of real time at most (each look
    // at the desktop takes a while, so QTRY's count of its own waits would run far longer).
    bool eventually(const std::function<bool()>& condition) const {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 30000) {
                for (const Window& w : desktop::windowsOf(m_program.processId()))
                    qWarning() << w.id << w.name << w.mapped << w.geometry << w.types;
                return false;
            }
            QTest::qWait(50);
        }
        return true;
    }
    std::optional<Window> mapped(const std::function<bool(const Window&)>& match) const {
        return desktop::findMapped(m_program.processId(), match);
    }
    // Answers the confirmation box with a key, as the user would.
    static void answer(const Window& box, const QString& key) {
        QVERIFY(desktop::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                  QString::number(box.id), QStringLiteral("key"),
                                  QStringLiteral("--clearmodifiers"), key}));
    }

    QProcess m_program;
};

QTEST_MAIN(TestExitDesktop)
#include "tst_exitdesktop.moc"
