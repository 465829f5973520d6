/*
 * Measures the main window with the VLC engine: the time from a channel click to its first painted
 * picture, and the longest stall while channels are switched quickly. It also prints where the
 * window's controls lie. Each public function builds one Program, which loads and shows the
 * window, and its runs share that window. Results go to standard output, one line each, flushed so
 * that a reading script gets them without delay.
 */
#include "bench/figures.h"

#include "app/window/kovi.h"
#include "bench/probes.h"
#include "platform/window/widgets.h"
#include "platform/window/window.h"
#include "player/media.h"
#include "player/vlc/vlcengine.h"
#include "tests/support/processprobes.h"

#include <QTest>

#include <cstdio>
#include <memory>

namespace bench {
namespace {

constexpr int pictureDeadlineMs = 20000;
constexpr int settleMs = 1000; // lets the engine finish a stop before the next run

player::MediaOptions realEngine() {
    player::MediaOptions options;
    options.engine = player::VlcEngine::create;
    return options;
}

// The main window as main() shows it.
class Program {
public:
    Program()
        : m_kovi(realEngine()) {
        m_kovi.load();
        platform::centreOnScreen(m_kovi);
        m_kovi.show();
        if (!QTest::qWaitForWindowExposed(&m_kovi))
            qFatal("the main window was never exposed");
        // Made once the window is exposed, so the probe starts out on a window that can paint.
        m_picture = std::make_unique<FirstPicture>(m_kovi.media());
    }

    void click(const QString& button) {
        auto* target = m_kovi.findChild<platform::PictureButton*>(button);
        if (!target)
            qFatal("no channel button %s", qPrintable(button));
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Clicks the button and returns the time to its first picture painted.
    std::optional<double> clickAndWait(const QString& button) {
        // The clock starts before the click, so the time spent in the click's own handlers counts
        // too.
        m_picture->arm();
        click(button);
        return m_picture->wait(pictureDeadlineMs);
    }

    void stop() {
        m_kovi.media().controls().stop();
        // qWait() keeps the event loop running, so the stop's events are handled during the pause.
        QTest::qWait(settleMs);
    }

    Kovi& kovi() { return m_kovi; }

private:
    Kovi m_kovi;
    // Declared after m_kovi and so destroyed before it, while the media it refers to still exists.
    std::unique_ptr<FirstPicture> m_picture;
};

void print(const QString& figure, std::optional<double> ms) {
    if (ms)
        std::printf("RESULT %s %.1f\n", qPrintable(figure), *ms);
    else
        std::printf("FAIL %s no picture within %d ms\n", qPrintable(figure), pictureDeadlineMs);
    std::fflush(stdout);
}

void printRect(const QWidget& widget, const QWidget& window) {
    // Mapped through the parents, because a widget's own position is relative only to its direct
    // parent.
    const QPoint origin = widget.mapTo(&window, QPoint(0, 0));
    std::printf("GEOMETRY %s %d %d %d %d\n", qPrintable(widget.objectName()), origin.x(),
                origin.y(), widget.width(), widget.height());
}

} // namespace

void clickToPicture(const QString& button, int runs) {
    Program program;
    for (int run = 0; run < runs; ++run) {
        print(QStringLiteral("click:") + button, program.clickAndWait(button));
        program.stop();
    }
}

void switchChannels(const QString& a, const QString& b, int runs) {
    Program program;
    const QString figure = QStringLiteral("switch:%1->%2").arg(a, b);
    for (int run = 0; run < runs; ++run) {
        // Without a picture from a there is nothing to switch from, so the run counts as a failure
        // of the switch figure.
        if (!program.clickAndWait(a)) {
            print(figure, std::nullopt);
            continue;
        }
        QTest::qWait(settleMs); // a plays
        print(figure, program.clickAndWait(b));
        program.stop();
    }
}

// The buttons are used in rotation: with 3 buttons and 5 switches the indices are 0, 1, 2, 0 and
// then 1 for the last click. The list must not be empty, since its size is the divisor, and
// switches must be at least 1.
void switchingStalls(const QStringList& buttons, int switches, int intervalMs, int runs) {
    Program program;
    // Ticking every millisecond: the longest gap is the longest the window was busy.
    testing::StallProbe probe(std::chrono::milliseconds(1));
    for (int run = 0; run < runs; ++run) {
        probe.start();
        for (int i = 0; i < switches - 1; ++i) {
            program.click(buttons[i % buttons.size()]);
            QTest::qWait(intervalMs);
        }
        // The last click waits for its picture instead of the interval, with the probe still
        // running, so the stall figure includes the start of the final channel.
        const bool played =
            program.clickAndWait(buttons[(switches - 1) % buttons.size()]).has_value();
        probe.stop();
        // A gap is reported only when the last channel showed a picture; otherwise the run prints
        // FAIL.
        print(QStringLiteral("stall"), played ? std::optional(probe.longestGapMs()) : std::nullopt);
        program.stop();
    }
}

void printGeometry() {
    Program program;
    Kovi& kovi = program.kovi();
    printRect(kovi.media(), kovi);
    printRect(*kovi.controls().stopKey, kovi);
    for (const platform::PictureButton* button : kovi.controls().channelButtons)
        printRect(*button, kovi);
    std::fflush(stdout);
}

} // namespace bench
