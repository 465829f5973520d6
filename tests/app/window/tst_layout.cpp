// The main window's layout: every control at its place in its parent, the window's fixed
// size and decorations, the overlaps that decide where a real click lands, the frames'
// colours as drawn, and the status lines' text and size.
#include "tests/support/shownkovi.h"
#include "tests/support/x11window.h"

#include "channels/catalogue.h"
#include "platform/window/colour.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "player/media.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <functional>
#include <optional>

using platform::PictureButton;

namespace {

// 15 twips to the pixel; every place of the layout is a whole number of pixels.
QRect fromTwips(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}

// Notes which picture buttons a mouse press reaches and keeps the press from them, so that
// no handler runs: these tests ask only where a click lands.
class PressRecorder : public QObject {
public:
    explicit PressRecorder(const QWidget& window) {
        for (PictureButton* button : window.findChildren<PictureButton*>())
            button->installEventFilter(this);
    }
    QStringList pressed;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressed << target->objectName();
            return true;
        case QEvent::MouseButtonRelease:
            return true;
        default:
            return false;
        }
    }
};

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A click of the X server's pointer at a point of the window's client area.
bool realClick(const QWidget& window, QPoint at) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--window"),
                              QString::number(window.winId()), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click"),
                              QStringLiteral("1")}) == 0;
}

QString xprop(const QWidget& window, const QString& property) {
    return run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), QString::number(window.winId()), property});
}

QColor pixelAt(QWidget& widget, QPoint at) {
    return widget.grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

// Where the picture lies in the part of the screenshot at or right of `from` and below it
// by at most `rows`, compared where `shown` holds (on a third of it at least); (-1, -1)
// when nowhere.
QPoint find(const QImage& shot, const QImage& picture, QPoint from, int columns, int rows,
            const std::function<bool(QPoint)>& shown) {
    for (int y = from.y(); y <= from.y() + rows; ++y) {
        for (int x = from.x(); x <= from.x() + columns; ++x) {
            bool same = true;
            int compared = 0;
            for (int py = 0; same && py < picture.height(); ++py) {
                for (int px = 0; same && px < picture.width(); ++px) {
                    const QPoint p(x + px, y + py);
                    if (shown(p)) {
                        same = shot.pixel(p) == picture.pixel(px, py);
                        ++compared;
                    }
                }
            }
            if (same && 3 * compared >= picture.width() * picture.height())
                return {x, y};
        }
    }
    return {-1, -1};
}

// Compares a frame on the screen with the classic frame drawn from the system colours: its
// background; an etched border, the button shadow colour with the button highlight inside
// it (the highlight drawn last where they cross); the caption in the frame's font and the
// button text colour on the background, interrupting the top line, which runs through the
// caption's middle. Only the frame's own pixels count, not those of the controls over it;
// a button reaching above the line must be drawn over it. Empty when all agree, else what
// differs.
QString classicFrameDiffers(const QWidget& window, const QWidget& frame, const QString& caption,
                            const QFont& font, const QColor& background) {
    const QImage shot = x11::shownPixels(window);
    const QPoint origin = frame.pos();
    const auto framesOwn = [&](QPoint inWindow) {
        return window.rect().contains(inWindow) && window.childAt(inWindow) == &frame;
    };

    // The caption with a column of background either side, where the line stops.
    const QPalette palette = QApplication::palette();
    const QFontMetrics metrics(font);
    QImage captionPicture(metrics.horizontalAdvance(caption) + 2, metrics.height(),
                          QImage::Format_RGB32);
    captionPicture.fill(background);
    {
        QPainter painter(&captionPicture);
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::ButtonText));
        painter.drawText(1, metrics.ascent(), caption);
    }
    const QPoint at =
        find(shot, captionPicture, origin, 40, frame.height() / 2, framesOwn) - origin;
    if (at.x() < 0)
        return QStringLiteral("no caption");

    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    int line = 0;
    while (line < frame.height() && shot.pixel(origin + QPoint(0, line)) != dark)
        ++line;
    const int middle = at.y() + captionPicture.height() / 2;
    if (qAbs(line - middle) > 1)
        return QStringLiteral("top line at row %1, caption's middle at %2").arg(line).arg(middle);

    const int w = frame.width();
    const int h = frame.height();
    const QRect captionRect(at, captionPicture.size());
    const auto expected = [&](int x, int y) -> std::optional<QRgb> {
        if (captionRect.contains(x, y))
            return captionPicture.pixel(x - at.x(), y - at.y());
        const bool onTopLine = y == line || y == line + 1;
        if (onTopLine && x >= at.x() - 3 && x <= captionRect.right() + 3)
            return std::nullopt; // the line may stop a little further from the caption
        const bool lightLine =
            ((x == 1 || x == w - 1) && y > line) || ((y == line + 1 || y == h - 1) && x >= 1);
        const bool darkLine = ((x == 0 || x == w - 2) && y >= line && y <= h - 2) ||
                              ((y == line || y == h - 2) && x <= w - 2);
        return lightLine ? light : darkLine ? dark : background.rgb();
    };
    int differing = 0;
    QString first;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QPoint inWindow = origin + QPoint(x, y);
            if (!framesOwn(inWindow))
                continue;
            const std::optional<QRgb> want = expected(x, y);
            if (want && shot.pixel(inWindow) != *want && differing++ == 0)
                first = QStringLiteral("at %1,%2 %3, not %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(shot.pixel(inWindow)).name(), QColor(*want).name());
        }
    }
    if (differing)
        return QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first);

    for (PictureButton* button : frame.findChildren<PictureButton*>()) {
        if (button->y() >= line)
            continue;
        const QImage own = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int x = 0; x < button->width(); ++x)
            if (shot.pixel(origin + button->pos() + QPoint(x, line - button->y())) !=
                own.pixel(x, line - button->y()))
                return button->objectName() + QStringLiteral(" is not drawn over the line");
    }
    return {};
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<ShownKovi> m_kovi;

    Kovi& kovi() { return **m_kovi; }

private slots:
    void initTestCase() { m_kovi = std::make_unique<ShownKovi>(); }
    void cleanupTestCase() { m_kovi.reset(); }
    void init() {
        m_kovi->setUiMode(QStringLiteral("none"));
        kovi().status2().setCaption(QString());
    }

    void placeInParent_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        const auto row = [](const char* name, const char* parent, int l, int t, int w, int h) {
            QTest::newRow(name) << QString::fromLatin1(parent) << fromTwips(l, t, w, h);
        };
        row("vtv", "", 120, 360, 1455, 3975);
        row("vtc", "", 1560, 360, 1455, 3975);
        row("radiokhac", "", 120, 4440, 2895, 2055);
        row("vov", "", 3120, 5280, 5415, 855);
        row("radio", "", 3120, 6240, 5415, 855);
        row("htv", "", 8640, 360, 2895, 1455);
        row("khac", "", 8640, 1920, 2775, 3135);
        row("qt", "", 8640, 5160, 2775, 2295);
        const auto button = [&](const char* name, const char* frame, int l, int t) {
            row(name, frame, l, t, 1200, 510);
        };
        button("vtv1", "vtv", 105, 360);
        button("vtv2", "vtv", 120, 1080);
        button("vtv3", "vtv", 120, 1800);
        button("vtv4", "vtv", 120, 2520);
        button("infotv", "vtv", 120, 3240);
        button("vtc1", "vtc", 120, 360);
        button("vtc2", "vtc", 120, 1080);
        button("vtc3", "vtc", 120, 1800);
        button("vtc4", "vtc", 120, 2520);
        button("vtc5", "vtc", 120, 3240);
        button("age", "radiokhac", 120, 240);
        button("rock", "radiokhac", 1560, 240);
        button("qmusic", "radiokhac", 120, 840);
        button("pop", "radiokhac", 1560, 840);
        button("jazz", "radiokhac", 120, 1440);
        button("hiphop", "radiokhac", 1560, 1440);
        button("vov1", "vov", 120, 240);
        button("vov2", "vov", 1440, 240);
        button("vov3", "vov", 2760, 240);
        button("vov6", "vov", 4080, 240);
        button("radioonline", "radio", 120, 240);
        button("hnradio", "radio", 1440, 240);
        button("voavn", "radio", 2760, 240);
        button("yan", "radio", 4080, 240);
        button("htvc", "htv", 120, 240);
        button("htvc2", "htv", 1320, 240);
        button("htv9", "htv", 120, 840);
        button("htv7", "htv", 1440, 840);
        button("hanoitv", "khac", 120, 360);
        button("sgtv", "khac", 1440, 360);
        button("dn1", "khac", 120, 1080);
        button("dn2", "khac", 1440, 1080);
        button("thvl", "khac", 120, 1800);
        button("vietnamnet", "khac", 1440, 1800);
        button("tvo", "khac", 120, 2520);
        button("tn", "khac", 1440, 2520);
        button("combat", "qt", 120, 360);
        button("mtv", "qt", 1440, 360);
        button("smtv", "qt", 120, 1080);
        button("cartoon", "qt", 1440, 1080);
        button("fashtiontv", "qt", 120, 1680);
        row("Picture1", "", 3120, 360, 5400, 4860);
        row("play", "Picture1", 1320, 4050, 540, 270);
        row("stop", "Picture1", 1860, 4050, 540, 270);
        row("fullcreen", "Picture1", 2400, 4050, 540, 270);
        row("tru", "Picture1", 3315, 4050, 510, 270);
        row("cong", "Picture1", 3795, 4050, 510, 270);
        row("turnoff", "Picture1", 4755, 4050, 270, 270);
        row("status", "Picture1", 480, 165, 4545, 210);
        row("pelwick", "Picture1", 360, 2280, 3240, 915);
        row("orvenda", "Picture1", 2760, 3120, 2280, 795);
        row("Media", "", 3405, 765, 4845, 3660);
        row("status2", "", 5760, 120, 75, 195); // empty, as at start-up
        row("pelwick3", "", 240, 6600, 1200, 510);
        row("abouts", "", 1680, 6600, 1200, 510);
    }
    void placeInParent() {
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        const QWidget* control = m_kovi->control(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(control->parentWidget(),
                 parent.isEmpty() ? &kovi() : m_kovi->control(qPrintable(parent)));
        QCOMPARE(control->geometry(), place);
        QVERIFY(control->isVisible());
    }

    void everyVisibleControlIsInTheTable() {
        // 8 frames, 41 channel buttons, the panel with its 9 controls, the player, status2
        // and the two buttons below the left column.
        int visible = 0;
        for (const QWidget* w : kovi().findChildren<QWidget*>()) {
            const bool insideMedia = w != &kovi().media() && kovi().media().isAncestorOf(w);
            if (w->isVisible() && !w->objectName().isEmpty() && !insideMedia)
                ++visible;
        }
        QCOMPARE(visible, 8 + 41 + 1 + 9 + 1 + 1 + 2);
    }

    void hiddenControlsAreNeverShown() {
        for (const char* name : {"picHook", "imgPlay"}) {
            const QWidget* control = m_kovi->control(name);
            QVERIFY2(control, name);
            QVERIFY2(control->isHidden() && !control->isVisible(), name);
        }
        QCOMPARE(m_kovi->control("imgPlay")->geometry(), fromTwips(3480, 3480, 810, 810));
        const auto* icon = m_kovi->control<platform::PictureBox>("imgPlay");
        QCOMPARE(icon->picture().size(), QSize(54, 54));
        QCOMPARE(m_kovi->control("picHook")->geometry(), fromTwips(3480, 3480, 855, 855));
    }

    void windowHasItsFixedClientArea() {
        QCOMPARE(kovi().windowTitle(), QStringLiteral("Ambrio"));
        QCOMPARE(kovi().geometry().size(), QSize(768, 502));
        QCOMPARE(kovi().minimumSize(), QSize(768, 502));
        QCOMPARE(kovi().maximumSize(), QSize(768, 502));
        QVERIFY(kovi().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(kovi().windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!kovi().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(kovi().windowIcon().availableSizes().contains(QSize(54, 54)));
        QVERIFY(kovi().findChildren<QMenuBar*>().isEmpty());
        // White where no control stands: the corner and the gap between the two strips.
        QCOMPARE(pixelAt(kovi(), {1, 1}), QColor(Qt::white));
        QCOMPARE(pixelAt(kovi(), {300, 412}), QColor(Qt::white));
    }

    // What the window manager is told: the size cannot change, no maximise box, a normal
    // window with a taskbar entry.
    void windowManagerHints() {
        const QString sizeHints = xprop(kovi(), QStringLiteral("WM_NORMAL_HINTS"));
        QVERIFY2(sizeHints.contains(QLatin1String("minimum size: 768 by 502")),
                 qPrintable(sizeHints));
        QVERIFY2(sizeHints.contains(QLatin1String("maximum size: 768 by 502")),
                 qPrintable(sizeHints));
        const QString type = xprop(kovi(), QStringLiteral("_NET_WM_WINDOW_TYPE"));
        QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(type));
        QVERIFY(!xprop(kovi(), QStringLiteral("_NET_WM_STATE"))
                     .contains(QLatin1String("SKIP_TASKBAR")));
        // flags, functions, decorations: minimise 8 and close 32 in, maximise 16 out;
        // decorations without the maximise box 64.
        const QStringList motif = xprop(kovi(), QStringLiteral("_MOTIF_WM_HINTS"))
                                      .section(QLatin1Char('='), 1)
                                      .split(QLatin1Char(','));
        QCOMPARE(motif.size(), 5);
        bool ok = false;
        const uint functions = motif[1].trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        const uint decorations = motif[2].trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        QCOMPARE(functions & (8 | 16 | 32), 8u | 32u);
        QCOMPARE(decorations & 64, 0u);
    }

    // Frame and all, once the window manager has framed it.
    void windowIsCentredOnItsScreen() {
        const QRect screen = kovi().screen()->availableGeometry();
        QVERIFY(kovi().frameGeometry() != kovi().geometry());
        QTRY_COMPARE_WITH_TIMEOUT(kovi().frameGeometry().center(), screen.center(), 10000);
    }

    void controlsShowTheirPictures_data() {
        QTest::addColumn<QString>("picture");
        for (const channels::ChannelEntry& entry : channels::catalogue()) {
            const QString button = entry.button;
            const bool hanoi =
                button == QLatin1String("hanoitv") || button == QLatin1String("hnradio");
            QTest::newRow(qPrintable(button)) << QStringLiteral(":/channels/%1.gif")
                                                     .arg(hanoi ? QStringLiteral("hanoi") : button);
        }
        for (const char* name :
             {"play", "stop", "fullcreen", "tru", "cong", "turnoff", "abouts", "pelwick3"})
            QTest::newRow(name) << QStringLiteral(":/%1.gif").arg(QLatin1String(name));
    }
    void controlsShowTheirPictures() {
        QFETCH(QString, picture);
        const auto* button = m_kovi->control<PictureButton>(QTest::currentDataTag());
        QVERIFY(button);
        const QImage expected(picture);
        QVERIFY(!expected.isNull());
        QCOMPARE(button->picture().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(button->size(), expected.size());
    }

    void panelShowsTheTelevisionSet() {
        const auto* panel = m_kovi->control<platform::PictureBox>("Picture1");
        QCOMPARE(panel->picture().toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(QStringLiteral(":/panel.gif")).convertToFormat(QImage::Format_ARGB32));
    }

    // The hand with its hotspot on every control that acts on a click, the default cursor
    // elsewhere.
    void cursors() {
        const QList<PictureButton*> buttons = kovi().findChildren<PictureButton*>();
        QCOMPARE(buttons.size(), 41 + 6 + 2 + 2);
        for (const PictureButton* button : buttons) {
            QVERIFY2(button->testAttribute(Qt::WA_SetCursor), qPrintable(button->objectName()));
            QCOMPARE(button->cursor().hotSpot(), QPoint(12, 1));
            QCOMPARE(button->cursor().pixmap().size(), QSize(32, 32));
        }
        for (const char* name : {"Picture1", "status", "status2", "vtv", "qt"})
            QVERIFY2(!m_kovi->control(name)->testAttribute(Qt::WA_SetCursor), name);
    }

    // Where overlapping controls meet, the upper one takes the click; a click on the panel
    // off its keys, or on the player, reaches no button.
    void clickLands_data() {
        QTest::addColumn<QString>("uiMode");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("widget"); // the widget at that point
        QTest::addColumn<QString>("button"); // the button the click reaches, if any
        const QString none = QStringLiteral("none"), invisible = QStringLiteral("invisible");
        // The keys' row: panel at (208, 24), keys 18 px high from y 294, the player's last row 294.
        QTest::newRow("tru's left edge") << none << QPoint(429, 302) << "tru"
                                         << "tru";
        QTest::newRow("cong's 1st px, under tru") << none << QPoint(461, 302) << "tru"
                                                  << "tru";
        QTest::newRow("cong's 2nd px, under tru") << none << QPoint(462, 302) << "tru"
                                                  << "tru";
        QTest::newRow("cong's 3rd px") << none << QPoint(463, 302) << "cong"
                                       << "cong";
        QTest::newRow("key's top row, under the player") << none << QPoint(440, 294) << "Media"
                                                         << "";
        QTest::newRow("key's second row") << none << QPoint(440, 295) << "tru"
                                          << "tru";
        QTest::newRow("panel between keys") << none << QPoint(415, 302) << "Picture1"
                                            << "";
        QTest::newRow("panel's stand") << none << QPoint(388, 340) << "Picture1"
                                       << "";
        QTest::newRow("panel's top bezel") << none << QPoint(212, 28) << "Picture1"
                                           << "";
        QTest::newRow("status line") << none << QPoint(300, 42) << "status"
                                     << "";
        QTest::newRow("screen, player shown, pelwick") << none << QPoint(250, 200) << "Media"
                                                       << "";
        QTest::newRow("screen, player shown, overlap") << none << QPoint(420, 234) << "Media"
                                                       << "";
        QTest::newRow("screen, player shown, orvenda") << none << QPoint(500, 270) << "Media"
                                                       << "";
        QTest::newRow("pelwick alone") << invisible << QPoint(250, 200) << "pelwick"
                                       << "pelwick";
        QTest::newRow("orvenda over pelwick") << invisible << QPoint(420, 234) << "orvenda"
                                              << "orvenda";
        QTest::newRow("orvenda alone") << invisible << QPoint(500, 270) << "orvenda"
                                       << "orvenda";
        QTest::newRow("screen outside both") << invisible << QPoint(240, 100) << "Picture1"
                                             << "";
        QTest::newRow("vtc over vtv") << none << QPoint(104, 100) << "vtc"
                                      << "";
        QTest::newRow("vtv1") << none << QPoint(20, 60) << "vtv1"
                              << "vtv1";
    }
    void clickLands() {
        QFETCH(QString, uiMode);
        QFETCH(QPoint, at);
        QFETCH(QString, widget);
        QFETCH(QString, button);
        m_kovi->setUiMode(uiMode);
        const QWidget* there = QApplication::widgetAt(kovi().mapToGlobal(at));
        QVERIFY(there);
        QCOMPARE(there->objectName(), widget);
        QCOMPARE(kovi().childAt(at), there);

        // A second click on a known button shows that the first has been handled.
        PressRecorder recorder(kovi());
        const QWidget* sentinel = m_kovi->control("pelwick3");
        QVERIFY(realClick(kovi(), at));
        QVERIFY(realClick(kovi(), sentinel->mapTo(&kovi(), sentinel->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.pressed.contains(QLatin1String("pelwick3")), 10000);
        recorder.pressed.removeLast();
        QCOMPARE(recorder.pressed, button.isEmpty() ? QStringList() : QStringList{button});
    }

    // System colours are resolved from the application's palette when drawn: 9 is white,
    // 14 the palette's highlighted text. Sampled on the rim above the frame's line, where
    // only the background is drawn, and inside, where the style may tint it a little.
    void frameColours_data() {
        QTest::addColumn<bool>("highlightedText");
        for (const char* frame : {"vtv", "vtc", "vov", "radio"})
            QTest::newRow(frame) << false;
        for (const char* frame : {"radiokhac", "htv", "khac", "qt"})
            QTest::newRow(frame) << true;
    }
    void frameColours() {
        QFETCH(bool, highlightedText);
        auto* frame = m_kovi->control<QGroupBox>(QTest::currentDataTag());
        QVERIFY(frame);
        const auto check = [&](const QColor& expected) {
            const QPoint rim(frame->width() - 3, 1);
            const QPoint inside(4, frame->height() - 4); // below the last row of buttons
            QCOMPARE(pixelAt(*frame, rim), expected);
            const QColor drawn = pixelAt(*frame, inside);
            QVERIFY2(qAbs(drawn.red() - expected.red()) <= 8 &&
                         qAbs(drawn.green() - expected.green()) <= 8 &&
                         qAbs(drawn.blue() - expected.blue()) <= 8,
                     qPrintable(drawn.name() + QStringLiteral(" inside, not ") + expected.name()));
        };
        const QPalette saved = QApplication::palette();
        check(highlightedText ? saved.color(QPalette::HighlightedText) : QColor(Qt::white));

        QPalette odd = saved;
        odd.setColor(QPalette::HighlightedText, QColor(0x12, 0x34, 0x56));
        QApplication::setPalette(odd);
        check(highlightedText ? QColor(0x12, 0x34, 0x56) : QColor(Qt::white));
        QApplication::setPalette(saved);
        check(highlightedText ? saved.color(QPalette::HighlightedText) : QColor(Qt::white));
    }

    // Each frame as the classic frame, in the default font, and in a font given to the
    // frame so large that the buttons reach above the top line (their places stay).
    void framesDrawnClassic_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("highlightedText");
        QTest::addColumn<int>("fontPixels"); // 0: the default font
        QTest::addColumn<QPoint>("firstButton");
        QTest::newRow("vtv") << "VTV" << false << 0 << QPoint(7, 24);
        QTest::newRow("vtc") << "VTC" << false << 0 << QPoint(8, 24);
        QTest::newRow("radiokhac") << "Music Radio" << true << 0 << QPoint(8, 16);
        QTest::newRow("vov") << "VOV" << false << 0 << QPoint(8, 16);
        QTest::newRow("radio") << "Radio khac" << false << 0 << QPoint(8, 16);
        QTest::newRow("htv") << "HTV" << true << 0 << QPoint(8, 16);
        QTest::newRow("khac") << "Truyen hinh khac" << true << 0 << QPoint(8, 24);
        QTest::newRow("qt") << "Truyen hinh Quoc te" << true << 0 << QPoint(8, 24);
        QTest::newRow("htv, large font") << "HTV" << true << 40 << QPoint(8, 16);
        QTest::newRow("vov, large font") << "VOV" << false << 40 << QPoint(8, 16);
    }
    void framesDrawnClassic() {
        QFETCH(QString, caption);
        QFETCH(bool, highlightedText);
        QFETCH(int, fontPixels);
        QFETCH(QPoint, firstButton);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0);
        auto* frame = m_kovi->control<QGroupBox>(qPrintable(name));
        QVERIFY(frame);
        QCOMPARE(frame->font(), QApplication::font());
        QFont font = QApplication::font();
        const auto restoreFont = qScopeGuard([frame] { frame->setFont(QFont()); });
        if (fontPixels) {
            font.setPixelSize(fontPixels);
            frame->setFont(font);
        }
        const QColor background = highlightedText
                                      ? QApplication::palette().color(QPalette::HighlightedText)
                                      : QColor(Qt::white);
        QString differs;
        QTRY_COMPARE_WITH_TIMEOUT(
            (differs = classicFrameDiffers(kovi(), *frame, caption, font, background)), QString(),
            10000);
        QCOMPARE(frame->findChildren<PictureButton*>().constFirst()->pos(), firstButton);
    }

    // Transparent corners of a logo show the button face, or white for infotv.
    void pictureBackgrounds_data() {
        QTest::addColumn<bool>("white");
        for (const char* button : {"vtv1", "vtv2", "vtv3", "vtv4"})
            QTest::newRow(button) << false;
        QTest::newRow("infotv") << true;
    }
    void pictureBackgrounds() {
        QFETCH(bool, white);
        auto* button = m_kovi->control<PictureButton>(QTest::currentDataTag());
        QVERIFY(button);
        QCOMPARE(button->picture().toImage().pixelColor(0, 0).alpha(), 0);
        const QPalette saved = QApplication::palette();
        QPalette odd = saved;
        odd.setColor(QPalette::Button, QColor(0x65, 0x43, 0x21));
        QApplication::setPalette(odd);
        const QColor corner = pixelAt(*button, {0, 0});
        QApplication::setPalette(saved);
        QCOMPARE(corner, white ? QColor(Qt::white) : QColor(0x65, 0x43, 0x21));
    }

    void labelsShowPlainText_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        for (const char* label : {"status", "status2"}) {
            const QString name = QString::fromLatin1(label);
            QTest::addRow("%s link", label) << name << "<a href=x>y</a>";
            QTest::addRow("%s picture", label) << name << "<img src=\":/icon.ico\">";
            QTest::addRow("%s bold", label) << name << "<b>b</b>";
            QTest::addRow("%s entity", label) << name << "a &amp; b";
        }
    }
    void labelsShowPlainText() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        auto* line = m_kovi->control<platform::Label>(qPrintable(label));
        line->setCaption(text);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->text(), text);
        // Laid out as the characters themselves: as wide as the literal text, where markup
        // would show a short word or a 54-pixel picture.
        const int literal = QFontMetrics(line->font()).horizontalAdvance(text);
        QVERIFY2(
            qAbs(line->sizeHint().width() - literal) <= 2,
            qPrintable(QStringLiteral("%1 against %2").arg(line->sizeHint().width()).arg(literal)));
        line->setCaption(QString());
    }

    // status2 takes the width of its text, bold as the start-up makes it, and keeps it
    // centred on its design centre (left 5760 + 75 / 2 twips), inside the window and
    // above the panel.
    void status2FollowsItsText_data() {
        QTest::addColumn<QString>("text");
        for (const channels::ChannelEntry& entry : channels::catalogue())
            QTest::newRow(entry.button.data()) << QString(entry.description);
    }
    void status2FollowsItsText() {
        QFETCH(QString, text);
        platform::Label& status2 = kovi().status2();
        QVERIFY(status2.bold());
        status2.setCaption(text);
        const QRect r = status2.geometry();
        QVERIFY(r.width() >= QFontMetrics(status2.font()).horizontalAdvance(text));
        QVERIFY(r.height() >= QFontMetrics(status2.font()).height());
        QVERIFY2(qAbs(r.x() + r.width() / 2.0 - (5760 + 75 / 2.0) / 15) <= 0.5,
                 qPrintable(QStringLiteral("centre at %1").arg(r.x() + r.width() / 2.0)));
        QVERIFY(r.left() >= 0 && r.right() < 768);
        QVERIFY(r.top() >= 0 && r.bottom() < m_kovi->control("Picture1")->y());
    }

    void status2WithoutTextTakesItsDesignPlace() {
        platform::Label& status2 = kovi().status2();
        status2.setCaption(QStringLiteral("Dai phat thanh Ha Noi"));
        QVERIFY(status2.width() > 5);
        status2.setCaption(QString());
        QCOMPARE(status2.geometry(), fromTwips(5760, 120, 75, 195));
        // And back again: the centre has not wandered.
        status2.setCaption(QStringLiteral("Dai phat thanh Ha Noi"));
        const QRect first = status2.geometry();
        status2.setCaption(QStringLiteral("Dai phat thanh Ha Noi"));
        QCOMPARE(status2.geometry(), first);
    }

    void statusNeverGrows() {
        platform::Label& status = kovi().status();
        const QString longest = channels::findChannel(u"smtv")->description;
        status.setCaption(longest + longest);
        QCOMPARE(status.geometry(), fromTwips(480, 165, 4545, 210));
        status.setCaption(QString());
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
