// The about window: its properties, controls and texts, its load step, its links that act
// on a click, and how it is shown, hidden, closed and built again.
#include "about/aboutwindow.h"
#include "about/linklabel.h"
#include "platform/window/colour.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "tests/about/expected.h"
#include "tests/support/standinopener.h"
#include "tests/support/x11window.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QTest>

using about::AboutWindow;
using about::LinkLabel;

namespace {

constexpr int deadline = 30000;

// _MOTIF_WM_HINTS: flags, functions, decorations.
constexpr quint32 motifDecorations = 0x2;
constexpr quint32 motifTitle = 0x8, motifMinimise = 0x20, motifMaximise = 0x40;

QList<AboutWindow*> aboutWindows() {
    QList<AboutWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<AboutWindow*>(w))
            found << window;
    return found;
}

template <class W = QWidget> W& control(const QWidget& window, const char* name) {
    auto* w = window.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return *w;
}

bool showsHandCursor(const QWidget& w) {
    return w.testAttribute(Qt::WA_SetCursor) &&
           w.cursor().pixmap().cacheKey() == platform::handCursor().pixmap().cacheKey() &&
           w.cursor().hotSpot() == platform::handCursor().hotSpot();
}

// What the load step writes, as far as it has come.
struct LoadState {
    bool closesUnderlined;
    bool mailUnderlined;
    QString mailText;
    QString aboutText;
    friend bool operator==(const LoadState&, const LoadState&) = default;
};

LoadState loadState(const QWidget& window) {
    return {control<LinkLabel>(window, "closes").font().underline(),
            control<LinkLabel>(window, "mail").font().underline(),
            control<LinkLabel>(window, "mail").caption(),
            control<platform::Label>(window, "about").caption()};
}

char* describe(const LoadState& s) {
    return QTest::toString(QStringLiteral("closes %1, mail %2, mail \"%3\", about \"%4\"")
                               .arg(s.closesUnderlined)
                               .arg(s.mailUnderlined)
                               .arg(s.mailText, s.aboutText));
}

} // namespace

class TestAboutWindow : public QObject {
    Q_OBJECT
    StandInOpener m_opener;

    // Each test starts with no about window left over.
    void clearWindows() {
        qDeleteAll(aboutWindows());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void init() { clearWindows(); }
    void cleanup() { clearWindows(); }

    void properties() {
        AboutWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("About Orvenda"));
        QCOMPARE(window.windowType(), Qt::Tool);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        QCOMPARE(window.size(), QSize(397, 109));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.parentWidget() == nullptr);
        QVERIFY(window.windowIcon().isNull());
        QVERIFY(!window.isVisible());
        // Closing it never ends the program, whatever the application's rule for its
        // last window.
        QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));

        // Centred when built, before the window manager adds its frame.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(window.geometry().center().y() - screen.center().y()) <= 1);

        // The background is system colour 9, white in the standard scheme, and the labels
        // on it show it too, except the transparent mail link.
        const QColor background =
            platform::resolve(platform::colour::captionText, window.palette());
        QCOMPARE(background, QColor(Qt::white));
        QVERIFY(window.autoFillBackground());
        QCOMPARE(window.palette().color(QPalette::Window), background);
        for (const char* name : {"about", "closes"}) {
            QVERIFY2(control(window, name).autoFillBackground(), name);
            QCOMPARE(control(window, name).palette().color(QPalette::Window), background);
        }
        QVERIFY(!control(window, "mail").autoFillBackground());
        const QImage picture = window.grab().toImage();
        QCOMPARE(picture.pixelColor(390, 30), background); // right of the texts
        QCOMPARE(picture.pixelColor(control(window, "closes").geometry().topLeft() - QPoint(4, 0)),
                 background);
    }

    // What the window manager is told: a utility window off the taskbar, without an icon,
    // that can only be moved and closed; again after being hidden and shown.
    void windowManagerView() {
        AboutWindow window;
        for (int showing = 1; showing <= 2; ++showing) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY_WITH_TIMEOUT(x11::atoms(window, "_NET_WM_STATE")
                                         .contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")),
                                     deadline);
            QVERIFY(x11::atoms(window, "_NET_WM_WINDOW_TYPE")
                        .contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY")));
            // What Qt hands the server as the icon; openbox then puts its own default icon
            // on a window without one.
            QVERIFY(window.windowHandle()->icon().isNull());
            // The title bar's buttons: a title without minimise and maximise boxes.
            const QList<quint32> motif = x11::values(window, "_MOTIF_WM_HINTS");
            QVERIFY(motif.size() >= 3 && (motif[0] & motifDecorations));
            QVERIFY(motif[2] & motifTitle);
            QVERIFY(!(motif[2] & (motifMinimise | motifMaximise)));
            // What the window manager then allows (openbox keeps minimising on its menu).
            QTRY_VERIFY_WITH_TIMEOUT(!x11::atoms(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty(),
                                     deadline);
            const QStringList actions = x11::atoms(window, "_NET_WM_ALLOWED_ACTIONS");
            QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")),
                     qPrintable(actions.join(QLatin1Char(' '))));
            for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ",
                                        "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
                QVERIFY2(!actions.contains(QLatin1String(refused)),
                         qPrintable(actions.join(QLatin1Char(' '))));
            QCOMPARE(window.size(), QSize(397, 109));
            window.hide();
            // Withdrawn by the window manager too, before the next showing.
            QTRY_VERIFY_WITH_TIMEOUT(x11::wmState(window) <= 0, deadline);
        }
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<bool>("hand");
        QTest::newRow("orvendalogo") << "orvendalogo" << QPoint(0, 0) << true;
        QTest::newRow("about") << "about" << QPoint(200, 8) << false;
        QTest::newRow("mail") << "mail" << QPoint(200, 64) << true;
        QTest::newRow("closes") << "closes" << QPoint(364, 94) << true;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QPoint, topLeft);
        QFETCH(bool, hand);
        AboutWindow window;
        const QWidget& w = control(window, qPrintable(name));
        QCOMPARE(w.pos(), topLeft);
        QCOMPARE(showsHandCursor(w), hand);
        if (auto* label = qobject_cast<const platform::Label*>(&w)) {
            // Sized to its text, which is plain text and never wraps, and seen whole.
            QCOMPARE(label->size(), label->sizeHint());
            QVERIFY2(window.rect().contains(label->geometry()), qPrintable(name));
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->wordWrap());
        } else {
            auto* logo = qobject_cast<const platform::PictureBox*>(&w);
            QVERIFY(logo);
            QCOMPARE(logo->size(), QSize(180, 109));
            QCOMPARE(logo->picture().size(), QSize(180, 109));
        }
    }

    void texts() {
        AboutWindow window;
        QCOMPARE(control<LinkLabel>(window, "closes").caption(), QStringLiteral("Close"));
        QCOMPARE(loadState(window),
                 (LoadState{true, true, expected::mailText(), expected::aboutText()}));
        QVERIFY(!control(window, "about").font().underline());
        // Each line break starts a new line: four lines of text and the final break.
        const auto& about = control<platform::Label>(window, "about");
        QVERIFY(about.height() >= 4 * about.fontMetrics().lineSpacing());
        QVERIFY(about.width() < about.fontMetrics().horizontalAdvance(expected::aboutText()));
        // The mail link's tooltip says where it leads.
        QCOMPARE(control(window, "mail").toolTip(),
                 QStringLiteral("Write to ") + expected::mailAddress());
    }

    // The load step underlines `closes`, then `mail`, then sets the mail text, then the
    // about text: seen from inside, before each step, only the earlier ones have happened.
    void loadStepOrder() {
        QStringList steps;
        QList<LoadState> seen;
        AboutWindow window([&](std::string_view step) {
            steps << QString::fromLatin1(step.data(), qsizetype(step.size()));
            seen << loadState(*aboutWindows().value(0));
        });
        const LoadState start{false, false, QString(), QString()};
        const LoadState end{true, true, expected::mailText(), expected::aboutText()};
        const QList<LoadState> before = {
            start,
            {true, false, QString(), QString()},
            {true, true, QString(), QString()},
            {true, true, expected::mailText(), QString()},
        };
        QCOMPARE(steps.size(), before.size());
        for (int i = 0; i < before.size(); ++i)
            QVERIFY2(seen[i] == before[i], describe(seen[i]));
        QCOMPARE(loadState(window), end);
    }

    // A failing step ends the build: no half-built window stays behind.
    void failingLoadStepLeavesNoWindow() {
        try {
            AboutWindow window([](std::string_view step) {
                if (step == "mail.caption")
                    platform::throwError(platform::error::invalidArgument,
                                         QStringLiteral("refused"));
            });
            QFAIL("the build went on after a failing step");
        } catch (const platform::RuntimeError& e) {
            QCOMPARE(e.number(), platform::error::invalidArgument);
        }
        QVERIFY(aboutWindows().isEmpty());
    }

    // `mail` and `closes` act on a click, on Space or Enter, and on the accessibility
    // bridge's press, which finds them as buttons named by their texts.
    void linksArePressable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        for (const char* name : {"mail", "closes"})
            for (const char* way : {"click", "space", "return", "accessible"})
                QTest::addRow("%s-%s", name, way) << name << way;
    }
    void linksArePressable() {
        QFETCH(QString, name);
        QFETCH(QString, way);
        about::AboutWindowHolder holder;
        holder.show();
        AboutWindow& window = *holder.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto& label = control<LinkLabel>(window, qPrintable(name));
        QVERIFY(label.focusPolicy() & Qt::TabFocus);
        const qsizetype startsBefore = m_opener.starts().size();

        if (way == QLatin1String("click")) {
            QTest::mouseClick(&label, Qt::LeftButton);
        } else if (way == QLatin1String("space")) {
            QTest::keyClick(&label, Qt::Key_Space);
        } else if (way == QLatin1String("return")) {
            QTest::keyClick(&label, Qt::Key_Return);
        } else {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&label);
            QVERIFY(button);
            QCOMPARE(button->role(), QAccessible::Button);
            QCOMPARE(button->text(QAccessible::Name), label.caption());
            QVERIFY(button->state().focusable);
            QVERIFY(button->actionInterface());
            QCOMPARE(button->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }

        if (name == QLatin1String("closes")) {
            QVERIFY(!window.isVisible());
            QCOMPARE(holder.window(), &window); // hidden, still built
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_opener.starts().size(), startsBefore + 1, deadline);
            QCOMPARE(m_opener.starts().last().arguments,
                     QStringList{QStringLiteral("mailto:") + expected::mailAddress()});
            QVERIFY(window.isVisible());
        }
    }

    // Tab walks from the mail link to `closes`, and shows where the focus is.
    void tabReachesLinks() {
        about::AboutWindowHolder holder;
        holder.show();
        QVERIFY(QTest::qWaitForWindowActive(holder.window()));
        auto& mail = control<LinkLabel>(*holder.window(), "mail");
        auto& closes = control<LinkLabel>(*holder.window(), "closes");
        const QImage unfocused = closes.grab().toImage();
        mail.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(mail.hasFocus());
        QTest::keyClick(holder.window(), Qt::Key_Tab);
        QTRY_VERIFY(closes.hasFocus());
        QVERIFY(closes.grab().toImage() != unfocused); // the focus frame shows
    }

    void logoClickDoesNothing() {
        about::AboutWindowHolder holder;
        holder.show();
        AboutWindow* window = holder.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<QWidget*> topLevels = QApplication::topLevelWidgets();
        const qsizetype starts = m_opener.starts().size();
        const LoadState state = loadState(*window);
        QTest::mouseClick(&control(*window, "orvendalogo"), Qt::LeftButton, {}, QPoint(90, 54));
        QTest::mouseDClick(&control(*window, "orvendalogo"), Qt::LeftButton, {}, QPoint(90, 54));
        QCoreApplication::processEvents();
        QVERIFY(window->isVisible());
        QCOMPARE(holder.window(), window);
        QCOMPARE(loadState(*window), state);
        QCOMPARE(QApplication::topLevelWidgets(), topLevels);
        QCOMPARE(m_opener.starts().size(), starts);
    }

    // Start-up builds the window hidden; showing it then builds nothing new, and a second
    // show leaves the one window shown.
    void hideBuildsThenShowReuses() {
        about::AboutWindowHolder holder;
        QVERIFY(!holder.window());
        holder.hide();
        AboutWindow* built = holder.window();
        QVERIFY(built);
        QVERIFY(!built->isVisible());
        QCOMPARE(loadState(*built).aboutText, expected::aboutText());
        holder.show();
        holder.show();
        QCOMPARE(holder.window(), built);
        QCOMPARE(aboutWindows(), QList<AboutWindow*>{built});
        QVERIFY(QTest::qWaitForWindowExposed(built));
        QVERIFY(!built->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The close box destroys the window; the next show builds it again, centred again,
    // and its load step runs again with the same result.
    void closeBoxDestroysAndShowBuildsAgain() {
        about::AboutWindowHolder holder;
        holder.show();
        QPointer<AboutWindow> first = holder.window();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->move(first->pos() - QPoint(100, 100));
        const LoadState firstState = loadState(*first);

        x11::requestClose(*first);
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), deadline);
        QVERIFY(!holder.window());
        QVERIFY(aboutWindows().isEmpty());

        holder.show();
        AboutWindow* second = holder.window();
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QCOMPARE(loadState(*second), firstState);
        QCOMPARE(aboutWindows(), QList<AboutWindow*>{second});
        // Centred again, not where the first one was moved to; the window manager's frame
        // shifts the client by its border and title bar.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QTRY_VERIFY_WITH_TIMEOUT((second->geometry().center() - centre).manhattanLength() <= 30,
                                 deadline);
    }

    // Between the close and the window's end, a show already builds the next window.
    void showRightAfterCloseBuildsAgain() {
        about::AboutWindowHolder holder;
        holder.show();
        AboutWindow* first = holder.window();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->close();
        holder.show();
        QVERIFY(holder.window() != first);
        QVERIFY(holder.window()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(aboutWindows(), QList<AboutWindow*>{holder.window()}, deadline);
    }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
