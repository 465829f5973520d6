// Every picture compiled into the program: its file format, pixel size, colour depth and
// transparency, the cursor's hotspot, and the parts of the panel other widgets sit on.

#include <algorithm>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QtTest>

// Selects the header check in fileHeaderMatchesFormat(). A new value needs a case there, as the
// switch has no default.
enum class Format { Gif, Icon, Cursor, Bitmap, Jpeg };
// None means that the decoded image has no alpha channel at all. Corners means four fully clear
// corner pixels around an opaque centre.
enum class Transparency { None, Corners };
// Both types travel through test data columns as QVariant, which needs this declaration. It has to
// stand outside any namespace, which is why the enums come before the unnamed one.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Transparency)

namespace {

// File names under :/channels without their ending, which can differ from the button's name: the
// picture is "hanoi" while the button is "hanoitv". A picture added to the resources must be added
// here too, or resourcesHoldNoUntestedPicture() fails.
const QStringList channelPictures = {
    QStringLiteral("vtv1"),       QStringLiteral("vtv2"),        QStringLiteral("vtv3"),
    QStringLiteral("vtv4"),       QStringLiteral("infotv"),      QStringLiteral("vtc1"),
    QStringLiteral("vtc2"),       QStringLiteral("vtc3"),        QStringLiteral("vtc4"),
    QStringLiteral("vtc5"),       QStringLiteral("htvc"),        QStringLiteral("htvc2"),
    QStringLiteral("htv9"),       QStringLiteral("htv7"),        QStringLiteral("vov1"),
    QStringLiteral("vov2"),       QStringLiteral("vov3"),        QStringLiteral("vov6"),
    QStringLiteral("hanoi"),      QStringLiteral("sgtv"),        QStringLiteral("dn1"),
    QStringLiteral("dn2"),        QStringLiteral("thvl"),        QStringLiteral("vietnamnet"),
    QStringLiteral("tvo"),        QStringLiteral("tn"),          QStringLiteral("combat"),
    QStringLiteral("mtv"),        QStringLiteral("smtv"),        QStringLiteral("cartoon"),
    QStringLiteral("fashtiontv"), QStringLiteral("age"),         QStringLiteral("rock"),
    QStringLiteral("qmusic"),     QStringLiteral("pop"),         QStringLiteral("jazz"),
    QStringLiteral("hiphop"),     QStringLiteral("radioonline"), QStringLiteral("voavn"),
    QStringLiteral("yan")};
// Only looked up while walking channelPictures, so a name that is missing there has no effect
// here.
const QSet<QString> channelsWithClearCorners = {QStringLiteral("vtv1"), QStringLiteral("vtv2"),
                                                QStringLiteral("vtv3"), QStringLiteral("vtv4"),
                                                QStringLiteral("infotv")};

// Places are in panel pixels, given as x, y, width and height. QRect's right and bottom are
// inclusive: this one covers columns 19..341 and rows 27..270 of the 360 by 324 panel.
const QRect panelScreen(19, 27, 323, 244);
const QRect statusStrip(32, 11, 303, 14);
const QRect siteArea(24, 152, 216, 61);
// Shares columns 184..239 and rows 208..212 with siteArea, so light pixels in that corner count
// for both areas.
const QRect logoArea(184, 208, 152, 53);
// The transport keys (rows 270..287), below the screen's two-row rim.
const QList<QRect> keyPlaces = {QRect(88, 273, 36, 15),  QRect(124, 273, 36, 15),
                                QRect(160, 273, 36, 15), QRect(221, 273, 34, 15),
                                QRect(253, 273, 34, 15), QRect(317, 273, 18, 15)};

QString channelPath(const QString& name) {
    return QStringLiteral(":/channels/%1.gif").arg(name);
}

// Starts at the highest byte and shifts it up: the bytes 68 01 give 0x01 << 8 | 0x68 = 360. The
// cast to quint8 keeps bytes from 0x80 up from turning negative and filling the upper bits. At
// most 4 bytes fit, and the caller must make sure that they lie within the array.
quint32 littleEndian(const QByteArray& bytes, qsizetype offset, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(offset + i));
    return value;
}

// JPEG stores its numbers high byte first: 00 6D is 109.
quint32 bigEndian16(const QByteArray& bytes, qsizetype offset) {
    return quint8(bytes.at(offset)) << 8 | quint8(bytes.at(offset + 1));
}

// A missing or unreadable file gives an empty array, so callers check the size before they read
// fields.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Size of one palette image with its AND mask as stored in an icon or cursor file.
qsizetype iconImageBytes(QSize size, int bits) {
    // Bitmap rows are padded to whole groups of 32 bits. At width 54, 8-bit pixels take (432 + 31)
    // / 32 * 4 = 56 bytes and the mask (54 + 31) / 32 * 4 = 8.
    const auto stride = [](int width, int depth) { return (width * depth + 31) / 32 * 4; };
    // Header, palette of 4-byte colours, then the picture rows and mask rows. For the 54 by 54
    // icon with 8 bits: 40 + 1024 + (56 + 8) * 54 = 4520. For the 32 by 32 cursor with 4 bits: 40
    // + 64 + (16 + 4) * 32 = 744.
    return 40 + (1 << bits) * 4 +
           qsizetype(stride(size.width(), bits) + stride(size.width(), 1)) * size.height();
}

// Feeds both the header test and the decoding test, so each picture is checked as raw bytes and as
// Qt sees it. The column names must match those the tests fetch.
void addPictureRows() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Transparency>("transparency");

    const QSize button(80, 34);
    for (const QString& name : channelPictures) {
        const auto transparency =
            channelsWithClearCorners.contains(name) ? Transparency::Corners : Transparency::None;
        QTest::newRow(qPrintable(name))
            << channelPath(name) << Format::Gif << button << transparency;
    }
    const auto add = [](const char* path, Format format, QSize size, Transparency transparency) {
        QTest::newRow(path) << QString::fromLatin1(path) << format << size << transparency;
    };
    add(":/abouts.gif", Format::Gif, button, Transparency::None);
    add(":/pelwick3.gif", Format::Gif, button, Transparency::None);
    add(":/panel.gif", Format::Gif, QSize(360, 324), Transparency::None);
    add(":/play.gif", Format::Gif, QSize(36, 18), Transparency::None);
    add(":/stop.gif", Format::Gif, QSize(36, 18), Transparency::None);
    add(":/fullcreen.gif", Format::Gif, QSize(36, 18), Transparency::None);
    add(":/tru.gif", Format::Gif, QSize(34, 18), Transparency::None);
    add(":/cong.gif", Format::Gif, QSize(34, 18), Transparency::None);
    add(":/turnoff.gif", Format::Gif, QSize(18, 18), Transparency::None);
    add(":/icon.ico", Format::Icon, QSize(54, 54), Transparency::Corners);
    add(":/hand.cur", Format::Cursor, QSize(32, 32), Transparency::Corners);
    add(":/orvendalogo.bmp", Format::Bitmap, QSize(180, 109), Transparency::None);
    add(":/logo.jpg", Format::Jpeg, QSize(180, 109), Transparency::None);
}

void verifyGifHeader(const QByteArray& bytes, QSize size) {
    // The prefix accepts both GIF87a and GIF89a. Width and height follow the six-byte signature as
    // two-byte numbers.
    QVERIFY(bytes.startsWith("GIF8"));
    QCOMPARE(QSize(littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2)), size);
}

// One palette image with an AND mask: the icon directory, its entry and the bitmap header.
void verifyIconHeader(const QByteArray& bytes, int type, QSize size, int bits) {
    // The directory takes 6 bytes, its single entry 16 and the bitmap header 40. The check comes
    // first because the reads below go by fixed offsets.
    QVERIFY(bytes.size() > 22 + 40);
    QCOMPARE(littleEndian(bytes, 0, 2), 0u);
    QCOMPARE(littleEndian(bytes, 2, 2), quint32(type));
    QCOMPARE(littleEndian(bytes, 4, 2), 1u);
    // The entry has one byte for each side, enough for the sizes tested here; the format writes
    // 256 as 0.
    QCOMPARE(QSize(quint8(bytes.at(6)), quint8(bytes.at(7))), size);
    // 4 bits give 16 colours. For 8 bits, 256 doesn't fit into the byte and wraps to 0, which is
    // how the format writes 256 colours.
    QCOMPARE(quint8(bytes.at(8)), quint8(1 << bits));
    const quint32 imageBytes = littleEndian(bytes, 14, 4);
    const quint32 offset = littleEndian(bytes, 18, 4);
    QCOMPARE(imageBytes, quint32(iconImageBytes(size, bits)));
    // The image must end exactly where the file ends, so trailing bytes and wrong offsets both
    // fail.
    QCOMPARE(qsizetype(offset + imageBytes), bytes.size());
    QCOMPARE(littleEndian(bytes, offset, 4), 40u);
    QCOMPARE(qint32(littleEndian(bytes, offset + 4, 4)), size.width());
    // The header counts the rows of the picture and of its mask together: 54 rows are stored as
    // 108.
    QCOMPARE(qint32(littleEndian(bytes, offset + 8, 4)), 2 * size.height());
    QCOMPARE(littleEndian(bytes, offset + 14, 2), quint32(bits));
}

void verifyBitmapHeader(const QByteArray& bytes, QSize size) {
    QVERIFY(bytes.startsWith("BM"));
    // The last field read below takes bytes 30..33.
    QVERIFY(bytes.size() > 34);
    // The height is signed: a negative value marks rows stored from top to bottom, so only its
    // magnitude is compared.
    const qint32 height = qint32(littleEndian(bytes, 22, 4));
    QCOMPARE(QSize(littleEndian(bytes, 18, 4), qAbs(height)), size);
    QCOMPARE(littleEndian(bytes, 28, 2), 24u);
    QCOMPARE(littleEndian(bytes, 30, 4), 0u); // uncompressed
}

// Walks the markers up to the scan: one baseline frame (SOF0) of three 8-bit components.
void verifyJpegHeader(const QByteArray& bytes, QSize size) {
    QVERIFY(bytes.startsWith("\xFF\xD8"));
    QList<int> frames;
    // At the start of each round pos stands on the 0xFF of a marker. The start-of-image marker has
    // no length field, so it is skipped by hand.
    qsizetype pos = 2;
    while (true) {
        // Marker and length take 4 bytes. This also ends the walk, with a failure, when the
        // segments run out before a scan begins.
        QVERIFY2(pos + 4 <= bytes.size(), "no start of scan");
        QCOMPARE(quint8(bytes.at(pos)), quint8(0xFF));
        const int marker = quint8(bytes.at(pos + 1));
        if (marker == 0xDA)
            break;
        // C4, C8 and CC lie within the range of frame markers but don't start a frame: C4 holds
        // Huffman tables, for instance.
        const bool isFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            frames << marker;
            QVERIFY(pos + 10 <= bytes.size());
            // Behind marker and length come the sample depth, the height, the width and the number
            // of components. Height precedes width, so the offsets 7 and 5 are swapped when the
            // QSize is built.
            QCOMPARE(quint8(bytes.at(pos + 4)), quint8(8));
            QCOMPARE(QSize(bigEndian16(bytes, pos + 7), bigEndian16(bytes, pos + 5)), size);
            QCOMPARE(quint8(bytes.at(pos + 9)), quint8(3));
        }
        // The length counts its own two bytes but not the marker: a length of 17 moves pos on by
        // 19. As at least 2 is added, the walk always advances.
        pos += 2 + bigEndian16(bytes, pos + 2);
    }
    // All frames are gathered before the comparison, so a progressive file (0xC2) or a second
    // frame shows up in the failure message.
    QCOMPARE(frames, QList<int>{0xC0});
}

// A weighted mean of the three colours from 0 to 255, in which green counts most. Alpha is
// ignored.
int lightness(QRgb pixel) {
    return qGray(pixel);
}

} // namespace

// Keeps no state between tests: each one reads its pictures anew from the compiled-in resources,
// so they can run alone or in any order.
class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void fileHeaderMatchesFormat_data() { addPictureRows(); }
    void fileHeaderMatchesFormat();
    void decodesWithSizeAndTransparency_data() { addPictureRows(); }
    void decodesWithSizeAndTransparency();
    void resourcesHoldNoUntestedPicture();
    void channelPicturesAreDistinct();
    void channelLetteringIsCentred_data();
    void channelLetteringIsCentred();
    void cursorHotspotIsTheFingertip();
    void panelKeepsWidgetPlacesPlain_data();
    void panelKeepsWidgetPlacesPlain();
    void panelScreenIsDarkWithTextInClickAreas();
    void logoFitsTheSplashRows_data();
    void logoFitsTheSplashRows();
};

void TestAssets::fileHeaderMatchesFormat() {
    QFETCH(QString, path);
    QFETCH(Format, format);
    QFETCH(QSize, size);

    const QByteArray bytes = contents(path);
    QVERIFY2(!bytes.isEmpty(), qPrintable(path + QStringLiteral(" is not in the resources")));
    // A failed check inside a helper leaves only that helper. Each case returns straight after its
    // call, so nothing goes on with bytes that have already failed.
    switch (format) {
    case Format::Gif:
        return verifyGifHeader(bytes, size);
    case Format::Icon:
        // In a cursor the same two fields hold the hotspot, so they are checked here for the icon
        // and not in the shared verifyIconHeader().
        QCOMPARE(littleEndian(bytes, 10, 2), 1u); // planes
        QCOMPARE(littleEndian(bytes, 12, 2), 8u); // bits per pixel
        return verifyIconHeader(bytes, 1, size, 8);
    case Format::Cursor:
        return verifyIconHeader(bytes, 2, size, 4);
    case Format::Bitmap:
        return verifyBitmapHeader(bytes, size);
    case Format::Jpeg:
        return verifyJpegHeader(bytes, size);
    }
}

void TestAssets::decodesWithSizeAndTransparency() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(Transparency, transparency);

    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(" does not decode")));
    QCOMPARE(image.size(), size);
    const QRect r = image.rect();
    const QList<QPoint> corners = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    if (transparency == Transparency::None) {
        // A picture that has an alpha channel fails even if every pixel is opaque.
        QVERIFY(!image.hasAlphaChannel());
        for (const QPoint& corner : corners)
            QCOMPARE(qAlpha(image.pixel(corner)), 255);
    } else {
        QVERIFY(image.hasAlphaChannel());
        for (const QPoint& corner : corners)
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // Without this check a picture that is clear all over would pass.
        QCOMPARE(qAlpha(image.pixel(r.center())), 255);
    }
}

// Compares both ways: a file without a test row and a listed name without a file each make the
// lists differ.
void TestAssets::resourcesHoldNoUntestedPicture() {
    QStringList tested;
    for (const QString& name : channelPictures)
        tested << channelPath(name);
    // Written out a second time beside addPictureRows(), so a picture outside :/channels has to be
    // entered in both places.
    tested << QStringLiteral(":/abouts.gif") << QStringLiteral(":/pelwick3.gif")
           << QStringLiteral(":/panel.gif") << QStringLiteral(":/play.gif")
           << QStringLiteral(":/stop.gif") << QStringLiteral(":/fullcreen.gif")
           << QStringLiteral(":/tru.gif") << QStringLiteral(":/cong.gif")
           << QStringLiteral(":/turnoff.gif") << QStringLiteral(":/icon.ico")
           << QStringLiteral(":/hand.cur") << QStringLiteral(":/orvendalogo.bmp")
           << QStringLiteral(":/logo.jpg");

    QStringList found;
    const QStringList pictures = {QStringLiteral("*.gif"), QStringLiteral("*.ico"),
                                  QStringLiteral("*.cur"), QStringLiteral("*.bmp"),
                                  QStringLiteral("*.jpg")};
    QDirIterator it(QStringLiteral(":/"), pictures, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own pictures live in the same resource tree and are not part of this program.
        if (!path.startsWith(QLatin1String(":/qt-project.org/")))
            found << path;
    }
    // The iterator promises no order, so both lists are sorted before they are compared.
    tested.sort();
    found.sort();
    QCOMPARE(found, tested);
}

void TestAssets::channelPicturesAreDistinct() {
    QSet<QByteArray> pixels;
    for (const QString& name : channelPictures) {
        // A palette image would hold only colour indices, which can agree between pictures of
        // different colours. At 4 bytes a pixel the rows need no padding either, so the buffer
        // holds nothing but the 80 * 34 * 4 = 10880 bytes of colour.
        const QImage image = QImage(channelPath(name)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(name));
        // This constructor copies the bytes, so the set's entries outlive the image. Equal
        // pictures collapse into one entry, and the count below falls short.
        pixels.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(pixels.size(), channelPictures.size());
}

void TestAssets::channelLetteringIsCentred_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : channelPictures)
        if (name != QLatin1String("infotv")) // dark letters on a white badge
            QTest::newRow(qPrintable(name)) << name;
}

// The white lettering, on one line or two, whatever its ascenders and descenders: as many
// clear rows above it as below (give or take one), and clear of the badge's rim.
void TestAssets::channelLetteringIsCentred() {
    QFETCH(QString, name);
    const QImage image(channelPath(name));
    QVERIFY(!image.isNull());
    const int corner = 7; // the badge's rounded corners lie outside its face
    // Both start outside the picture, so the first lettering pixel sets them both. A bottom still
    // at -1 means that none was found.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Leaves out the four 7 by 7 corner squares only. In an 80 by 34 badge the pixel (3,
            // 3) is skipped, while (3, 10) is on the face because its row lies within 7..26.
            const bool onFace = (x >= corner && x < image.width() - corner) ||
                                (y >= corner && y < image.height() - corner);
            const QRgb pixel = image.pixel(x, y);
            // The smallest of the three colours must be high, so white passes and a bright but
            // saturated colour doesn't.
            if (onFace && std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 200) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    QVERIFY2(bottom >= 0, "no lettering");
    // With lettering in rows 9..24 of 34, there are 9 clear rows above and 34 - 1 - 24 = 9 below.
    const int above = top;
    const int below = image.height() - 1 - bottom;
    const QString rows = QStringLiteral("%1 rows above, %2 below").arg(above).arg(below);
    QVERIFY2(qAbs(above - below) <= 1, qPrintable(rows));
    QVERIFY2(qMin(above, below) >= 4, qPrintable(rows));
}

void TestAssets::cursorHotspotIsTheFingertip() {
    const QByteArray bytes = contents(QStringLiteral(":/hand.cur"));
    // The hotspot takes bytes 10..13 of the directory entry, where an icon keeps its planes and
    // bit depth.
    QVERIFY(bytes.size() > 14);
    const QPoint hotspot(littleEndian(bytes, 10, 2), littleEndian(bytes, 12, 2));
    QCOMPARE(hotspot, QPoint(12, 1));

    const QImage hand(QStringLiteral(":/hand.cur"));
    QVERIFY(!hand.isNull());
    QCOMPARE(qAlpha(hand.pixel(hotspot)), 255);
    // The pixel above the hotspot is clear, and so are those two to the left and three to the
    // right. The opaque run through (12, 1) thus lies within columns 11..14, as narrow as a
    // fingertip.
    QCOMPARE(qAlpha(hand.pixel(hotspot - QPoint(0, 1))), 0);
    QCOMPARE(qAlpha(hand.pixel(hotspot - QPoint(2, 0))), 0);
    QCOMPARE(qAlpha(hand.pixel(hotspot + QPoint(3, 0))), 0);
}

void TestAssets::panelKeepsWidgetPlacesPlain_data() {
    QTest::addColumn<QRect>("place");
    QTest::newRow("status line") << statusStrip;
    // The keys share one row, so x alone tells them apart in the tags.
    for (const QRect& key : keyPlaces)
        QTest::newRow(qPrintable(QStringLiteral("key at x %1").arg(key.x()))) << key;
}

// Text and keys drawn over these places must not fight with artwork underneath.
void TestAssets::panelKeepsWidgetPlacesPlain() {
    QFETCH(QRect, place);
    const QImage panel(QStringLiteral(":/panel.gif"));
    QVERIFY(!panel.isNull());
    // Starts with the extremes swapped, so the first pixel sets both.
    int darkest = 255;
    int lightest = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const int value = lightness(panel.pixel(x, y));
            darkest = qMin(darkest, value);
            lightest = qMax(lightest, value);
        }
    }
    QVERIFY2(darkest >= 170, qPrintable(QStringLiteral("darkest %1").arg(darkest)));
    // Light alone isn't enough: values from 180 to 190 pass, while 180 to 195 fail with a range of
    // 15.
    QVERIFY2(lightest - darkest <= 12,
             qPrintable(QStringLiteral("range %1").arg(lightest - darkest)));
}

void TestAssets::panelScreenIsDarkWithTextInClickAreas() {
    const QImage panel(QStringLiteral(":/panel.gif"));
    QVERIFY(!panel.isNull());
    qint64 red = 0;
    qint64 blue = 0;
    qint64 light = 0;
    for (int y = panelScreen.top(); y <= panelScreen.bottom(); ++y) {
        for (int x = panelScreen.left(); x <= panelScreen.right(); ++x) {
            const QRgb pixel = panel.pixel(x, y);
            red += qRed(pixel);
            blue += qBlue(pixel);
            // The comparison adds 1 for each pixel lighter than the middle of the scale, so this
            // is a count and not a sum of lightness.
            light += lightness(pixel) > 128;
        }
    }
    const qint64 area = qint64(panelScreen.width()) * panelScreen.height();
    // Both sums run over the same pixels, so comparing them compares the average colours: blue
    // must be more than twice as strong as red.
    QVERIFY(blue > 2 * red);
    // Fewer than a tenth of the pixels may be light. Of the 323 * 244 = 78812 pixels, 7881 still
    // pass.
    QVERIFY2(light * 10 < area, "the screen is not dark");

    // Text is measured with the same limit of 128 as above, so these light pixels also use up part
    // of the tenth allowed for the whole screen.
    for (const QRect& clickArea : {siteArea, logoArea}) {
        int textPixels = 0;
        for (int y = clickArea.top(); y <= clickArea.bottom(); ++y)
            for (int x = clickArea.left(); x <= clickArea.right(); ++x)
                textPixels += lightness(panel.pixel(x, y)) > 128;
        QVERIFY2(textPixels > 100, qPrintable(QStringLiteral("%1 text pixels").arg(textPixels)));
    }
}

void TestAssets::logoFitsTheSplashRows_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("bitmap") << ":/orvendalogo.bmp";
    QTest::newRow("jpeg") << ":/logo.jpg";
}

// The farewell splash shows only rows 0..91: the word mark must be there, white below.
void TestAssets::logoFitsTheSplashRows() {
    QFETCH(QString, path);
    const QImage logo(path);
    QVERIFY(!logo.isNull());
    // The pictures are 109 rows high, so rows 92..108 have to be nearly white.
    const int shownRows = 92;
    // A pixel counts when green leads red by more than 60 and blue by more than 40: (40, 150, 80)
    // counts, (100, 150, 80) doesn't. White and grey have no lead at all, so only the coloured
    // mark is measured.
    int greenPixels = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            const QRgb pixel = logo.pixel(x, y);
            // The first dark pixel ends the test and is named in the message. The check macro
            // expands to a single statement, which lets the else below belong to this if without
            // braces.
            if (y >= shownRows)
                QVERIFY2(std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 240,
                         qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            else
                greenPixels +=
                    qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 40;
        }
    }
    QVERIFY2(greenPixels > 500, qPrintable(QStringLiteral("%1 green pixels").arg(greenPixels)));
}

// Decoding into QImage needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
