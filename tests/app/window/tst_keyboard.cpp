// Without a mouse: every control that acts on a click is a pressable button with its
// accessible name, reached with Tab in the order of the window's columns, and Space, Enter
// and the accessibility press all run its click handler. The click areas under the player
// are out of reach while it shows its picture. Each control has its tooltip. The keys most
// players share reach the handlers of the window's keys, and the first Tab shows where the
// focus is.
#include "tests/about/expected.h"
#include "tests/support/desktop.h"
#include "tests/support/nestedloop.h"
#include "tests/support/shownkovi.h"
#include "tests/support/x11window.h"

#include "channels/catalogue.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "player/media.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using platform::PictureButton;

namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// A key pressed on the keyboard, as the X server passes it to the focused window; named as
// xdotool names it.
bool pressKey(const QString& key) {
    return desktop::xdotool({QStringLiteral("key"), key});
}

// How many pixels of the focus frame's colour run along the control's top edge, as the X
// server shows the window.
int focusFramePixels(const QWidget& window, const QWidget& control) {
    const QImage shown = x11::shownPixels(window);
    const QRect place(control.mapTo(&window, QPoint(0, 0)), control.size());
    const QRgb frame = control.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int x = place.left(); x <= place.right(); ++x)
        count += (shown.pixel(x, place.top()) & 0xffffff) == (frame & 0xffffff);
    return count;
}

struct ToolTip {
    const char* control;
    const char* name; // the accessible name
    QString text;
};

const QList<ToolTip>& keyAndLinkTips() {
    static const QList<ToolTip> tips = {
        {"play", "Play", QStringLiteral("Play")},
        {"stop", "Stop", QStringLiteral("Stop")},
        {"fullcreen", "Full screen", QStringLiteral("Full screen")},
        {"tru", "Volume down", QStringLiteral("Volume down")},
        {"cong", "Volume up", QStringLiteral("Volume up")},
        {"turnoff", "Picture on/off", QStringLiteral("Picture on or off")},
        {"pelwick", "Open the web site", QStringLiteral("Open ") + expected::siteAddress()},
        {"pelwick3", "Open the web site in the file browser",
         QStringLiteral("Open ") + expected::siteAddress() +
             QStringLiteral(" in the file browser")},
        {"abouts", "About", QStringLiteral("About Orvenda")},
        {"orvenda", "About", QStringLiteral("About Orvenda")},
    };
    return tips;
}

// Presses through the accessibility interface, as a screen reader does.
void pressByBridge(QWidget* widget) {
    accessible(widget)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Down the left column, then the set's keys and the two strips below the set, then down the
// right column; within a frame row by row.
const QStringList& tabOrderWithPlayerShown() {
    // clang-format off
    static const QStringList order = {
        QStringLiteral("vtv1"), QStringLiteral("vtv2"), QStringLiteral("vtv3"),
            QStringLiteral("vtv4"), QStringLiteral("infotv"),
        QStringLiteral("vtc1"), QStringLiteral("vtc2"), QStringLiteral("vtc3"),
            QStringLiteral("vtc4"), QStringLiteral("vtc5"),
        QStringLiteral("age"), QStringLiteral("rock"), QStringLiteral("qmusic"),
            QStringLiteral("pop"), QStringLiteral("jazz"), QStringLiteral("hiphop"),
        QStringLiteral("pelwick3"), QStringLiteral("abouts"),
        QStringLiteral("play"), QStringLiteral("stop"), QStringLiteral("fullcreen"),
            QStringLiteral("tru"), QStringLiteral("cong"), QStringLiteral("turnoff"),
        QStringLiteral("vov1"), QStringLiteral("vov2"), QStringLiteral("vov3"),
            QStringLiteral("vov6"),
        QStringLiteral("radioonline"), QStringLiteral("hnradio"), QStringLiteral("voavn"),
            QStringLiteral("yan"),
        QStringLiteral("htvc"), QStringLiteral("htvc2"), QStringLiteral("htv9"),
            QStringLiteral("htv7"),
        QStringLiteral("hanoitv"), QStringLiteral("sgtv"), QStringLiteral("dn1"),
            QStringLiteral("dn2"), QStringLiteral("thvl"), QStringLiteral("vietnamnet"),
            QStringLiteral("tvo"), QStringLiteral("tn"),
        QStringLiteral("combat"), QStringLiteral("mtv"), QStringLiteral("smtv"),
            QStringLiteral("cartoon"), QStringLiteral("fashtiontv"),
    };
    // clang-format on
    return order;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
    std::unique_ptr<ShownKovi> m_kovi;

    Kovi& kovi() { return **m_kovi; }

private slots:
    void initTestCase() {
        m_kovi = std::make_unique<ShownKovi>();
        kovi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&kovi()));
    }
    void cleanupTestCase() { m_kovi.reset(); }
    void init() {
        m_kovi->setUiMode(QStringLiteral("none"));
        kovi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&kovi()));
    }

    // A window just shown and activated holds the focus itself: the first Tab brings it to
    // the first control, with its frame, and the second to the next one.
    void firstTabShowsTheFirstControl() {
        ShownKovi fresh;
        fresh->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*fresh));
        auto* vtv1 = fresh.control("vtv1");
        QCOMPARE(focusFramePixels(*fresh, *vtv1), 0);
        QVERIFY(pressKey(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(focusFramePixels(*fresh, *vtv1) > 10, 5000);
        QCOMPARE(QApplication::focusWidget(), vtv1);
        QVERIFY(pressKey(QStringLiteral("Tab")));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), fresh.control("vtv2"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusFramePixels(*fresh, *vtv1), 0, 5000);
    }

    // Each key, pressed for real, reaches one handler: a click on that control, or the exit
    // question; the click's handler leaves its text on the status line or the channel line.
    // A row may first choose a channel (then stopped), or put the focus on a control.
    void keysReachTheirHandlers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* key, const char* before, const char* handler,
                            const char* line, const char* text) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromLatin1(before)
                               << QString::fromLatin1(handler) << QString::fromLatin1(line)
                               << QString::fromLatin1(text);
        };
        for (const char* key : {"F11", "f"})
            row(key, "", "fullcreen", "status", ""); // the full-screen key writes no text
        for (const char* key : {"plus", "equal", "0", "KP_Add", "XF86AudioRaiseVolume"})
            row(key, "", "cong", "status", "Volume : 60");
        for (const char* key : {"minus", "9", "KP_Subtract", "XF86AudioLowerVolume"})
            row(key, "", "tru", "status", "Volume : 40");
        for (const char* key : {"Next", "n", "XF86AudioNext"})
            row(key, "vtv1", "vtv2", "status2", "Kenh Khoa hoc - Giao duc (VTV2)");
        for (const char* key : {"Prior", "p", "XF86AudioPrev"})
            row(key, "vtv2", "vtv1", "status2", "Kenh thong tin tong hop (VTV1)");
        for (const char* key : {"k", "XF86AudioPlay"})
            row(key, "vtv1", "play", "status", "Connecting...");
        for (const char* key : {"s", "XF86AudioStop", "XF86AudioPause"})
            row(key, "vtv1", "stop", "status", "Stopped");
        row("ctrl+q", "", "exit question", "status", "");
        // The focused control keeps Space and Enter.
        row("space", "focus vtv3", "vtv3", "status2",
            "Kenh The thao, Giai tri va Thong tin kinh te (VTV3)");
        row("Return", "focus cong", "cong", "status", "Volume : 60");
    }
    void keysReachTheirHandlers() {
        QFETCH(QString, key);
        QFETCH(QString, before);
        QFETCH(QString, handler);
        QFETCH(QString, line);
        QFETCH(QString, text);
        kovi().media().settings().setVolume(50);
        if (before.startsWith(QLatin1String("vtv"))) {
            m_kovi->control<PictureButton>(qPrintable(before))->click();
            m_kovi->control<PictureButton>("stop")->click();
        }
        kovi().status().setCaption(QString());
        if (before.startsWith(QLatin1String("focus ")))
            m_kovi->control(qPrintable(before.section(QLatin1Char(' '), 1)))
                ->setFocus(Qt::TabFocusReason);
        else
            kovi().setFocus();

        // Who was reached, and what the status lines read right after.
        QStringList reached;
        QString shown;
        const auto record = [&](const QString& name) {
            reached << name;
            shown =
                (line == QLatin1String("status") ? kovi().status() : kovi().status2()).caption();
        };
        for (PictureButton* button : kovi().findChildren<PictureButton*>())
            connect(button, &QAbstractButton::clicked, this,
                    [&, button] { record(button->objectName()); });
        whenReady([] { return visibleMessageBox() != nullptr; },
                  [&] {
                      QMessageBox* box = visibleMessageBox();
                      record(box->windowTitle() == QLatin1String("Want to quit?")
                                 ? QStringLiteral("exit question")
                                 : box->windowTitle());
                      box->button(QMessageBox::No)->click();
                  },
                  10000, this);

        QVERIFY(pressKey(key));
        QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), 10000);
        QCoreApplication::processEvents();
        for (PictureButton* button : kovi().findChildren<PictureButton*>())
            disconnect(button, &QAbstractButton::clicked, this, nullptr);
        QCOMPARE(reached, QStringList{handler});
        QCOMPARE(shown, text);
        if (handler == QLatin1String("fullcreen")) {
            QVERIFY(kovi().media().isFullScreen());
            kovi().media().setFullScreen(false);
        }
    }

    // Over the full-screen picture, the keys that play, stop, change the channel or the
    // volume still work; in the about window too. Full screen itself stays the main window's.
    void keysReachOverOtherWindows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("handler");
        QTest::newRow("full screen, plus") << "full screen"
                                           << "plus"
                                           << "cong";
        QTest::newRow("full screen, n") << "full screen"
                                        << "n"
                                        << "vtv1";
        QTest::newRow("full screen, XF86AudioStop") << "full screen"
                                                    << "XF86AudioStop"
                                                    << "stop";
        QTest::newRow("about, minus") << "about"
                                      << "minus"
                                      << "tru";
        QTest::newRow("about, f") << "about"
                                  << "f"
                                  << "";
    }
    void keysReachOverOtherWindows() {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QString, handler);
        kovi().status2().setCaption(QString()); // nothing chosen: n plays the first channel
        if (window == QLatin1String("about"))
            kovi().showAbout();
        else
            kovi().media().setFullScreen(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::activeWindow() && QApplication::activeWindow() != &kovi(), 5000);
        QStringList reached;
        for (PictureButton* button : kovi().findChildren<PictureButton*>())
            connect(button, &QAbstractButton::clicked, this,
                    [&, button] { reached << button->objectName(); });
        QVERIFY(pressKey(key));
        // A key that reaches nothing is shown by one pressed after it that does.
        if (handler.isEmpty())
            QVERIFY(pressKey(QStringLiteral("9")));
        QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), 10000);
        QCoreApplication::processEvents();
        for (PictureButton* button : kovi().findChildren<PictureButton*>())
            disconnect(button, &QAbstractButton::clicked, this, nullptr);
        QCOMPARE(reached, QStringList{handler.isEmpty() ? QStringLiteral("tru") : handler});
        QVERIFY(kovi().media().isFullScreen() == (window == QLatin1String("full screen")));
        kovi().media().setFullScreen(false);
        if (QWidget* about = kovi().aboutWindow())
            about->hide();
    }

    // Esc closes the about window as its Close link does: hidden, ready to be shown again.
    void escapeClosesTheAboutWindow() {
        kovi().showAbout();
        QWidget* about = kovi().aboutWindow();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QVERIFY(pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!about->isVisible(), 5000);
        QCOMPARE(kovi().aboutWindow(), about);
        QVERIFY(kovi().isVisible());
    }

    void tabFollowsTheColumns_data() {
        QTest::addColumn<QString>("uiMode");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("player shown") << "none" << tabOrderWithPlayerShown();
        QStringList uncovered = tabOrderWithPlayerShown();
        const qsizetype keys = uncovered.indexOf(QLatin1String("play"));
        uncovered.insert(keys, QStringLiteral("orvenda"));
        uncovered.insert(keys, QStringLiteral("pelwick"));
        QTest::newRow("player invisible") << "invisible" << uncovered;
    }
    void tabFollowsTheColumns() {
        QFETCH(QString, uiMode);
        QFETCH(QStringList, order);
        m_kovi->setUiMode(uiMode);
        m_kovi->control("vtv1")->setFocus(Qt::TabFocusReason);
        QStringList seen;
        for (int i = 0; i < 2 * order.size() + 10; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (qobject_cast<PictureButton*>(focus)) {
                if (!seen.isEmpty() && focus->objectName() == seen.first())
                    break;
                seen << focus->objectName();
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(seen, order);
    }

    void pressableButtonsWithTheirNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        for (const channels::ChannelEntry& entry : channels::catalogue())
            QTest::newRow(entry.button.data())
                << QString(entry.shortName) << QString(entry.description);
        // The keys' and the links' descriptions are their tooltips.
        const auto row = [](const char* control, const char* name, const QString& description) {
            QTest::newRow(control) << QString::fromLatin1(name) << description;
        };
        for (const ToolTip& tip : keyAndLinkTips())
            row(tip.control, tip.name, tip.text);
    }

    // Each channel's tooltip is its description, each key's says what it does, each link's
    // where it leads.
    void toolTips_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("vtv1") << "Kenh thong tin tong hop (VTV1)";
        QTest::newRow("infotv")
            << "Kenh thong tin kinh te, tai chinh, va thi truong chung khoan (infoTV)";
        QTest::newRow("fashtiontv") << "Kenh truyen hinh ve thoi trang (FashtionTV)";
        QTest::newRow("yan") << "Dai phat thanh Yan (Yeu Am Nhac)";
        for (const ToolTip& tip : keyAndLinkTips())
            QTest::newRow(tip.control) << tip.text;
    }
    void toolTips() {
        QFETCH(QString, text);
        QCOMPARE(m_kovi->control(QTest::currentDataTag())->toolTip(), text);
    }
    void everyChannelsToolTipIsItsDescription() {
        for (const channels::ChannelEntry& entry : channels::catalogue()) {
            QWidget* button = m_kovi->control(entry.button.data());
            QCOMPARE(button->toolTip(), button->accessibleDescription());
            QVERIFY(!button->toolTip().isEmpty());
        }
    }

    // Hovering shows the tooltip, as a user sees it.
    void hoverShowsTheToolTip() {
        QWidget* key = m_kovi->control("turnoff");
        const QPoint centre = key->mapToGlobal(key->rect().center());
        QToolTip::hideText();
        QVERIFY(desktop::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                  QString::number(centre.y())}));
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Picture on or off"));
        QToolTip::hideText();
    }
    void pressableButtonsWithTheirNames() {
        QFETCH(QString, name);
        QFETCH(QString, description);
        m_kovi->setUiMode(QStringLiteral("invisible")); // every control within reach
        QAccessibleInterface* control = accessible(m_kovi->control(QTest::currentDataTag()));
        QVERIFY(control);
        QCOMPARE(control->role(), QAccessible::Button);
        QCOMPARE(control->text(QAccessible::Name), name);
        QCOMPARE(control->text(QAccessible::Description), description);
        QVERIFY(control->actionInterface());
        QVERIFY(control->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    // A screen reader reads the status lines' text as their names and finds them by their
    // descriptions.
    void statusLinesAreReadable_data() {
        QTest::addColumn<QString>("description");
        QTest::newRow("status") << "Player status";
        QTest::newRow("status2") << "Channel";
    }
    void statusLinesAreReadable() {
        QFETCH(QString, description);
        auto* line = m_kovi->control<platform::Label>(QTest::currentDataTag());
        QAccessibleInterface* readable = accessible(line);
        QCOMPARE(readable->text(QAccessible::Description), description);
        line->setCaption(QStringLiteral("Kenh phim truyen 24/24 (VTC2)"));
        QCOMPARE(readable->text(QAccessible::Name),
                 QStringLiteral("Kenh phim truyen 24/24 (VTC2)"));
        line->setCaption(QStringLiteral("Volume : 60"));
        QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("Volume : 60"));
        line->setCaption(QString());
    }

    // Space, Enter, Return and the bridge's press each make one click, so each runs the
    // same handler the mouse runs.
    void everyWayMakesOneClick_data() {
        QTest::addColumn<QString>("way");
        QStringList controls;
        for (const channels::ChannelEntry& entry : channels::catalogue())
            controls << entry.button;
        controls << QStringLiteral("play") << QStringLiteral("stop") << QStringLiteral("fullcreen")
                 << QStringLiteral("tru") << QStringLiteral("cong") << QStringLiteral("turnoff")
                 << QStringLiteral("pelwick") << QStringLiteral("orvenda")
                 << QStringLiteral("pelwick3") << QStringLiteral("abouts");
        for (const QString& control : std::as_const(controls))
            for (const char* way : {"space", "enter", "return", "bridge"})
                QTest::addRow("%s %s", qPrintable(control), way) << QString::fromLatin1(way);
    }
    void everyWayMakesOneClick() {
        QFETCH(QString, way);
        const QString name =
            QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0);
        auto* button = m_kovi->control<PictureButton>(qPrintable(name));
        QVERIFY(button);
        // The click areas of the screen only while the player shows nothing.
        if (name == QLatin1String("pelwick") || name == QLatin1String("orvenda"))
            m_kovi->setUiMode(QStringLiteral("invisible"));
        kovi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&kovi()));
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), button);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        if (way == QLatin1String("bridge"))
            pressByBridge(button);
        else
            QTest::keyClick(button, way == QLatin1String("space")   ? Qt::Key_Space
                                    : way == QLatin1String("enter") ? Qt::Key_Enter
                                                                    : Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(clicked.size(), 1);

        if (const channels::ChannelEntry* entry = channels::findChannel(name)) {
            QCOMPARE(kovi().status2().caption(), QString(entry->description));
            QCOMPARE(kovi().media().url(), channels::streamAddress(*entry));
        }
    }

    // While the player shows its picture it covers pelwick and orvenda: they take no
    // focus and no accessibility press, and say so; hidden, it gives them back.
    void coveredClickAreasAreOutOfReach_data() {
        QTest::addColumn<QString>("area");
        QTest::newRow("pelwick") << "pelwick";
        QTest::newRow("orvenda") << "orvenda";
    }
    void coveredClickAreasAreOutOfReach() {
        QFETCH(QString, area);
        auto* button = m_kovi->control<PictureButton>(qPrintable(area));
        QAccessibleInterface* control = accessible(button);
        QVERIFY(control->state().disabled);
        QVERIFY(control->actionInterface()->actionNames().isEmpty());
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        pressByBridge(button);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(!button->hasFocus());
        // A press that follows shows that an earlier one would have fired by then.
        auto* sentinel = m_kovi->control<PictureButton>("vtv1");
        QSignalSpy sentinelClicked(sentinel, &QAbstractButton::clicked);
        pressByBridge(sentinel);
        QTRY_COMPARE_WITH_TIMEOUT(sentinelClicked.size(), 1, 5000);
        QCOMPARE(clicked.size(), 0);

        m_kovi->setUiMode(QStringLiteral("invisible"));
        QVERIFY(!control->state().disabled);
        QVERIFY(control->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        pressByBridge(button);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 5000);

        m_kovi->setUiMode(QStringLiteral("none"));
        QVERIFY(control->state().disabled);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
