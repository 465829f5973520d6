// The picture between the video output thread and the painter: what a painter holds
// never changes under it, and only new pictures count as changes.
#include "player/vlc/framebuffer.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using player::FrameBuffer;

namespace {

// A screen that makes its pictures from memory of its own, as a display's shared memory,
// and keeps the colour of each picture it shows.
class RecordingScreen : public player::PictureScreen {
public:
    QImage make(QSize size) override {
        auto& memory = m_made.emplace_back(std::make_unique<QRgb[]>(size.width() * size.height()));
        return QImage(reinterpret_cast<uchar*>(memory.get()), size.width(), size.height(),
                      QImage::Format_RGB32);
    }
    bool show(const QImage& picture) override {
        shown.push_back(picture.pixel(0, 0));
        return takes && isMade(picture.constBits());
    }
    bool isMade(const void* pixels) const {
        return std::any_of(m_made.begin(), m_made.end(),
                           [pixels](const auto& memory) { return memory.get() == pixels; });
    }
    std::size_t madeCount() const { return m_made.size(); }

    bool takes = true;
    std::vector<QRgb> shown;

private:
    std::vector<std::unique_ptr<QRgb[]>> m_made;
};

// Frames of 4 x 3 on a recording screen, open.
struct OnScreen {
    OnScreen() {
        frames.setScreen(screen);
        frames.configure(4, 3);
        frames.open();
    }
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
    FrameBuffer frames;
};

// Decodes a 4 x 3 picture of one colour but for its last pixel, as the video output
// thread does.
FrameBuffer::Presented decode(FrameBuffer& frames, QRgb colour, QRgb last) {
    auto* out = static_cast<QRgb*>(frames.pixels());
    std::fill(out, out + 11, colour);
    out[11] = last;
    return frames.present();
}

FrameBuffer::Presented decode(FrameBuffer& frames, QRgb colour) {
    return decode(frames, colour, colour);
}

} // namespace

class TestFrameBuffer : public QObject {
    Q_OBJECT
private slots:
    void refusesSizes_data() {
        QTest::addColumn<unsigned>("width");
        QTest::addColumn<unsigned>("height");
        QTest::addColumn<unsigned>("pitch");
        QTest::newRow("320 x 240") << 320u << 240u << 1280u;
        QTest::newRow("no width") << 0u << 240u << 0u;
        QTest::newRow("no height") << 320u << 0u << 0u;
        QTest::newRow("widest") << 4096u << 2u << 16384u;
        QTest::newRow("too wide") << 4097u << 2u << 0u;
        QTest::newRow("too tall") << 2u << 4097u << 0u;
    }
    void refusesSizes() {
        QFETCH(unsigned, width);
        QFETCH(unsigned, height);
        QFETCH(unsigned, pitch);
        FrameBuffer frames;
        QCOMPARE(frames.configure(width, height), pitch);
    }

    // A picture of non-square pixels is shown as wide as its pixels make it.
    void displaySize_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<unsigned>("aspectNum");
        QTest::addColumn<unsigned>("aspectDen");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("square") << QSize(320, 240) << 1u << 1u << QSize(320, 240);
        QTest::newRow("twice as wide") << QSize(320, 240) << 2u << 1u << QSize(640, 240);
        QTest::newRow("half as wide") << QSize(320, 240) << 1u << 2u << QSize(160, 240);
        QTest::newRow("PAL wide screen") << QSize(720, 576) << 64u << 45u << QSize(1024, 576);
        QTest::newRow("rounded to the nearest")
            << QSize(720, 576) << 16u << 11u << QSize(1047, 576);
        QTest::newRow("not stated") << QSize(320, 240) << 0u << 0u << QSize(320, 240);
        QTest::newRow("pixels of no height") << QSize(320, 240) << 3u << 0u << QSize(320, 240);
        QTest::newRow("as wide as allowed") << QSize(2048, 2) << 2u << 1u << QSize(4096, 2);
        QTest::newRow("wider than allowed") << QSize(2049, 2) << 2u << 1u << QSize(2049, 2);
        QTest::newRow("hostile width") << QSize(320, 240) << 4294967295u << 1u << QSize(320, 240);
        QTest::newRow("no width left") << QSize(320, 240) << 1u << 4294967295u << QSize(320, 240);
    }
    void displaySize() {
        QFETCH(QSize, stored);
        QFETCH(unsigned, aspectNum);
        QFETCH(unsigned, aspectDen);
        QFETCH(QSize, shown);
        QCOMPARE(FrameBuffer::displaySize(stored, aspectNum, aspectDen), shown);
    }

    void heldPictureKeepsItsPixels() {
        FrameBuffer frames;
        frames.configure(4, 3);
        frames.open();
        const FrameBuffer::Presented first = decode(frames, 0xff102030);
        QVERIFY(first.first && first.changed);
        const QImage held = frames.picture();
        QCOMPARE(held.size(), QSize(4, 3));
        // Later pictures go elsewhere while the first is held, however many come.
        const QRgb later[] = {0xff405060, 0xff708090, 0xffa0b0c0};
        for (const QRgb colour : later) {
            const FrameBuffer::Presented next = decode(frames, colour);
            QVERIFY(!next.first && next.changed);
            QCOMPARE(frames.picture().pixel(3, 2), colour);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(held.pixel(x, y), 0xff102030u);
    }

    void samePictureAgainIsNoChange() {
        FrameBuffer frames;
        frames.configure(4, 3);
        frames.open();
        decode(frames, 0xff102030);
        decode(frames, 0xff405060);
        const FrameBuffer::Presented again = decode(frames, 0xff405060);
        QVERIFY(!again.first && !again.changed);
        QCOMPARE(frames.picture().pixel(0, 0), 0xff405060u);
        // One pixel differs: a new picture.
        QVERIFY(decode(frames, 0xff405060, 0xff000000).changed);
        QCOMPARE(frames.picture().pixel(3, 2), 0xff000000u);
    }

    // Only new pictures count, across opens; one shown again or outside an open does not.
    void countsNewPictures() {
        FrameBuffer frames;
        frames.configure(4, 3);
        decode(frames, 0xff102030); // not open
        frames.open();
        decode(frames, 0xff102030);
        decode(frames, 0xff102030);
        decode(frames, 0xff405060);
        QCOMPARE(frames.shownCount(), 2);
        frames.close();
        frames.open();
        decode(frames, 0xff405060); // the first of this open
        QCOMPARE(frames.shownCount(), 3);
    }

    void nothingShownOutsideAnOpen() {
        FrameBuffer frames;
        frames.configure(4, 3);
        QVERIFY(!decode(frames, 0xff102030).changed);
        QVERIFY(frames.picture().isNull());
        frames.open();
        QVERIFY(decode(frames, 0xff102030).first);
        frames.close();
        QVERIFY(frames.picture().isNull());
        QVERIFY(!decode(frames, 0xff405060).changed);
        QVERIFY(frames.picture().isNull());
    }

    // What the screen gets: each new picture once, decoded in its own memory, and
    // nothing outside an open.
    void newPicturesGoToTheScreen() {
        OnScreen on;
        auto& [screen, frames] = on;
        QVERIFY(screen->isMade(frames.pixels()));
        const FrameBuffer::Presented first = decode(frames, 0xff102030);
        QVERIFY(first.first && first.changed && first.reshaped && first.shown);
        const FrameBuffer::Presented second = decode(frames, 0xff405060);
        QVERIFY(second.changed && !second.reshaped && second.shown);
        QVERIFY(!decode(frames, 0xff405060).changed);
        QCOMPARE(screen->shown, (std::vector<QRgb>{0xff102030, 0xff405060}));
        QVERIFY(screen->isMade(frames.picture().constBits()));

        screen->takes = false; // the component paints it instead
        const FrameBuffer::Presented refused = decode(frames, 0xff708090);
        QVERIFY(refused.changed && !refused.shown);

        frames.close();
        decode(frames, 0xffa0b0c0);
        frames.open();
        frames.setScreen(nullptr);
        QVERIFY(!decode(frames, 0xffa0b0c0).shown);
        QCOMPARE(screen->shown.size(), std::size_t(3));
    }

    // A picture still held when its memory comes round again: the decoder gets new
    // memory of the screen's, not a copy in memory the screen cannot show.
    void heldPictureMakesAnotherOfTheScreens() {
        OnScreen on;
        auto& [screen, frames] = on;
        decode(frames, 0xff102030);
        const QImage held = frames.picture();
        decode(frames, 0xff405060); // the held one's memory is next to decode into
        const std::size_t before = screen->madeCount();
        QVERIFY(screen->isMade(frames.pixels()));
        QCOMPARE(screen->madeCount(), before + 1);
        QVERIFY(decode(frames, 0xff708090).shown);
        QCOMPARE(held.pixel(0, 0), 0xff102030u);
    }

    void otherSizeIsReshaped() {
        OnScreen on;
        auto& frames = on.frames;
        decode(frames, 0xff102030);
        frames.configure(2, 6); // as many pixels as 4 x 3
        const FrameBuffer::Presented other = decode(frames, 0xff405060);
        QVERIFY(other.changed && other.reshaped && other.shown);
        QCOMPARE(frames.picture().size(), QSize(2, 6));
    }
};

QTEST_APPLESS_MAIN(TestFrameBuffer)
#include "tst_framebuffer.moc"
