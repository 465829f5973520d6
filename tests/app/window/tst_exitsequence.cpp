// The confirmed exit: the question, the refused close, and the exit sequence's order, watched
// with a recorder in place of the pause and the end of the process.
#include "app/window/kovi.h"
#include "app/window/logo.h"
#include "tests/support/nestedloop.h"
#include "tests/support/silentengine.h"
#include "tray/trayicon.h"

#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <chrono>

namespace {

// Drives the close and exit paths of a real Kovi and checks what was visible at each stage, while
// the test process itself lives on. Recorder hands the window two callbacks, one called in place
// of the pause and one in place of the end, and each notes the state at that moment. The question
// box holds up the call that opened it, so a test arms its answer with whenReady before it starts
// the exit, then reads the recorder once that call returns. logoWindow finds the splash among the
// top-level widgets, or gives null.
Logo* logoWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* logo = qobject_cast<Logo*>(widget))
            return logo;
    return nullptr;
}

// What was true when the pause began and when the process was to end.
struct Recorder {
    QStringList steps;
    // The flags start at the opposite of what a confirmed exit should leave, so a callback that
    // did not run shows up as a failed check rather than a pass.
    bool mainVisibleAtPause = true;
    bool logoShownAtPause = false;
    bool logoPaintedAtPause = false;
    bool iconThereAtPause = false;
    bool iconThereAtEnd = true;
    std::int16_t guardAtPause = 0;
    std::chrono::milliseconds pause{};

    // The icon is looked up once here, so it must already exist when this is called. QPointer
    // turns null when the icon is deleted, which lets the end callback record false instead of
    // reading a dead object. The callbacks refer to this recorder and to the window, so neither
    // may go away while an exit can still run.
    void watch(Kovi& kovi) {
        QPointer<QSystemTrayIcon> icon = kovi.findChild<QSystemTrayIcon*>();
        kovi.setExitEnding({[this, &kovi, icon](std::chrono::milliseconds time) {
                                steps << QStringLiteral("pause");
                                pause = time;
                                mainVisibleAtPause = kovi.isVisible();
                                Logo* logo = logoWindow();
                                logoShownAtPause = logo && logo->isVisible();
                                logoPaintedAtPause = logo && logo->hasBeenPainted();
                                iconThereAtPause = icon && icon->isVisible();
                                guardAtPause = kovi.trayIcon().messageHandler().trayBusy();
                            },
                            [this, icon] {
                                steps << QStringLiteral("end");
                                iconThereAtEnd = icon && icon->isVisible();
                            }});
    }
};

struct LoadedKovi {
    Kovi kovi{testing::silentOptions()};
    Recorder recorder;
    LoadedKovi() {
        kovi.load();
        kovi.show();
        recorder.watch(kovi);
    }
};

void answerWhenAsked(QMessageBox::StandardButton answer) {
    whenReady([] { return visibleMessageBox() != nullptr; },
              [answer] { visibleMessageBox()->button(answer)->click(); });
}

} // namespace

// Each test builds its own window, since a confirmed exit leaves the window hidden and its icon
// deleted, and the next test needs both.
class TestExitSequence : public QObject {
    Q_OBJECT
private slots:
    void theQuestion() {
        LoadedKovi loaded;
        bool asked = false;
        whenReady([] { return visibleMessageBox() != nullptr; },
                  [&] {
                      asked = true;
                      QMessageBox* box = visibleMessageBox();
                      QCOMPARE(box->windowTitle(), QStringLiteral("Want to quit?"));
                      QCOMPARE(box->text(),
                               QStringLiteral("Ban thuc su muon thoat khoi chuong trinh?"));
                      QCOMPARE(box->textFormat(), Qt::PlainText);
                      QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                      QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()),
                               box->button(QMessageBox::Yes));
                      QCOMPARE(box->icon(), QMessageBox::NoIcon);
                      QVERIFY(box->isModal());
                      box->button(QMessageBox::No)->click();
                  });
        QVERIFY(!loaded.kovi.close());
        QVERIFY(asked);
    }

    // No: the close is refused and nothing changes.
    void noKeepsTheWindow() {
        LoadedKovi loaded;
        answerWhenAsked(QMessageBox::No);
        QVERIFY(!loaded.kovi.close());
        QVERIFY(loaded.kovi.isVisible());
        QVERIFY(loaded.recorder.steps.isEmpty());
        QVERIFY(loaded.kovi.findChild<QSystemTrayIcon*>()->isVisible());
    }

    // Yes to a close request: main window hidden, splash shown and painted, a second's
    // pause, the icon deleted, the end; and the close itself still refused.
    void yesRunsTheSequenceInOrder() {
        LoadedKovi loaded;
        answerWhenAsked(QMessageBox::Yes);
        // The recorder's end callback returns instead of ending the process, so close() comes back
        // here and its refusal can be checked.
        QVERIFY(!loaded.kovi.close());
        const Recorder& r = loaded.recorder;
        QCOMPARE(r.steps, (QStringList{QStringLiteral("pause"), QStringLiteral("end")}));
        QCOMPARE(r.pause, std::chrono::milliseconds(1000));
        QVERIFY(!r.mainVisibleAtPause);
        QVERIFY(r.logoShownAtPause);
        QVERIFY(r.logoPaintedAtPause);
        // Present at the pause and gone at the end: together the two checks place the icon's
        // deletion between the callbacks.
        QVERIFY(r.iconThereAtPause);
        QVERIFY(!r.iconThereAtEnd);
    }

    // From the menu the guard is still set throughout, and the window may already be hidden.
    void exitFromTheMenuWhileHidden() {
        LoadedKovi loaded;
        Kovi& kovi = loaded.kovi;
        kovi.hide();
        auto* menu = kovi.findChild<QMenu*>(QStringLiteral("mnpopup"));
        // Two waits nest here: the outer one acts once the menu is up, and it must arm the answer
        // before the click, since the click leads to the question.
        whenReady([menu] { return menu->isVisible(); },
                  [&] {
                      answerWhenAsked(QMessageBox::Yes);
                      auto* exit = kovi.findChild<QAction*>(QStringLiteral("mnexit"));
                      QTest::mouseClick(menu, Qt::LeftButton, {},
                                        menu->actionGeometry(exit).center());
                  });
        // Stands in for a context click on the icon. The steps are read right after it with no
        // waiting, so the whole exit has to run inside this emit.
        emit kovi.findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::Context);
        const Recorder& r = loaded.recorder;
        QCOMPARE(r.steps, (QStringList{QStringLiteral("pause"), QStringLiteral("end")}));
        QVERIFY(r.logoShownAtPause);
        QVERIFY(r.iconThereAtPause);
        QVERIFY(!r.iconThereAtEnd);
        QCOMPARE(r.guardAtPause, tray::MessageHandler::yes);
    }

    // The delete reads picHook's window again: a start-up that could not read it still
    // deletes with the right one.
    void deleteReadsTheWindowAgain() {
        // LoadedKovi would call load() without the hook, so the window is built by hand. The hook
        // throws at the step named trayData.hWnd, and load() carries on with the handle left at 0.
        Kovi kovi(testing::silentOptions());
        kovi.load([](std::string_view action) {
            if (action == "trayData.hWnd")
                throw platform::RuntimeError(5, QStringLiteral("refused"));
        });
        QCOMPARE(kovi.trayIcon().trayData().hWnd, 0u);
        Recorder recorder;
        recorder.watch(kovi);
        answerWhenAsked(QMessageBox::Yes);
        kovi.close();
        QCOMPARE(recorder.steps, (QStringList{QStringLiteral("pause"), QStringLiteral("end")}));
        auto* picHook = kovi.findChild<QWidget*>(QStringLiteral("picHook"));
        QCOMPARE(kovi.trayIcon().trayData().hWnd, platform::windowHandle(*picHook));
        QCOMPARE(kovi.trayIcon().trayData().cbSize, 88u);
        QCOMPARE(kovi.trayIcon().trayData().uID, 1u);
    }

    // The platform's order to quit (the end of the desktop session) asks nobody.
    void orderToQuitEndsWithoutAsking() {
        LoadedKovi loaded;
        bool asked = false;
        QObject scope;
        // If a question did appear, No would close it and let sendEvent return, so the test would
        // fail on `asked` rather than hang.
        whenReady([] { return visibleMessageBox() != nullptr; },
                  [&] {
                      asked = true;
                      visibleMessageBox()->button(QMessageBox::No)->click();
                  },
                  2000, &scope);
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QCOMPARE(loaded.recorder.steps,
                 (QStringList{QStringLiteral("pause"), QStringLiteral("end")}));
        QVERIFY(!asked);
    }

    // 181 x 92 pixels, centred, the picture at its natural size from the top-left: its
    // lowest rows are cut and the rightmost column is the window's background.
    void splash() {
        LoadedKovi loaded;
        answerWhenAsked(QMessageBox::Yes);
        loaded.kovi.close();
        // The logo can still be examined after the sequence because the end callback leaves the
        // process running.
        Logo* logo = logoWindow();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(181, 92));
        QCOMPARE(logo->windowTitle(), QStringLiteral("Form2"));
        QVERIFY(logo->windowFlags() & Qt::FramelessWindowHint);
        const QRect screen = logo->screen()->availableGeometry();
        QVERIFY(qAbs(logo->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(logo->geometry().center().y() - screen.center().y()) <= 1);

        const QImage picture(QStringLiteral(":/logo.jpg"));
        QCOMPARE(picture.size(), QSize(180, 109));
        // Both images are brought to RGB32 because QImage's comparison also looks at the format.
        // The window is 92 rows high and the picture 109, so the picture's last 17 rows are left
        // out.
        const QImage shown = logo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(0, 0, 180, 92),
                 picture.copy(0, 0, 180, 92).convertToFormat(QImage::Format_RGB32));
        // The picture covers columns 0 to 179 of the window's 181, which leaves column 180 to show
        // the background.
        const QColor face = logo->palette().color(QPalette::Button);
        for (int y = 0; y < 92; ++y)
            QCOMPARE(shown.pixelColor(180, y), face);
    }
};

QTEST_MAIN(TestExitSequence)
#include "tst_exitsequence.moc"
