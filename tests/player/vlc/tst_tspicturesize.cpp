// The picture size read from a transport stream's H.264 parameters, on streams ffmpeg's
// encoder and muxer make: cropped to sizes that are no whole macroblocks, in every chroma
// format, interlaced, with scaling lists; and nothing from other video or from noise.
#include "player/vlc/tspicturesize.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using player::TsPictureSize;

namespace {

// One second of the test picture at this size, encoded with these options, in MPEG-TS.
QByteArray transportStream(QSize size, const QStringList& options) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=%1x%2:rate=25:duration=1")
                        .arg(size.width())
                        .arg(size.height())} +
            options +
            QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"), QStringLiteral("-")});
    // If ffmpeg can't start, runs past a minute or exits with an error, this only warns. Whatever
    // was written is still returned, perhaps nothing, so callers check the stream before relying
    // on it.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
    return ffmpeg.readAllStandardOutput();
}

// Feeds the stream to a new reader in pieces and asks for the size only at the end; 400 bytes in
// pieces of 187 go in as 187, 187 and 26. The piece must be above zero, or the loop would not move
// on.
QSize sizeIn(QByteArrayView stream, qsizetype piece) {
    TsPictureSize reader;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        reader.take(stream.sliced(at, std::min(piece, stream.size() - at)));
    return reader.size();
}

// The pixel format sets the chroma format, and with it how many rows or columns one step of
// cropping removes.
QStringList h264(const QString& pixels, const QStringList& more = {}) {
    return QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                       QStringLiteral("-pix_fmt"), pixels} +
           more;
}

} // namespace

class TestTsPictureSize : public QObject {
    Q_OBJECT
private slots:
    void statedSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("options");
        const QString yuv420 = QStringLiteral("yuv420p");
        // H.264 stores whole macroblocks of 16 x 16: 1080 rows need 68 of them, 1088 rows, and the
        // 8 left over are cropped.
        QTest::newRow("1920 x 1080, 8 rows cropped") << QSize(1920, 1080) << h264(yuv420);
        QTest::newRow("320 x 240, uncropped, baseline")
            << QSize(320, 240)
            << h264(yuv420, {QStringLiteral("-profile:v"), QStringLiteral("baseline")});
        // Stored as 656 x 368, so 14 columns and 6 rows go. In 4:2:0 cropping counts in twos,
        // which makes the stated values 7 and 3.
        QTest::newRow("642 x 362, cropped right and below") << QSize(642, 362) << h264(yuv420);
        // 4:2:2 halves the chroma in width only, so the 6 rows cropped from 368 are stated as 6,
        // not 3.
        QTest::newRow("4:2:2, rows cropped one by one")
            << QSize(640, 362) << h264(QStringLiteral("yuv422p"));
        QTest::newRow("4:4:4, columns cropped one by one")
            << QSize(330, 250) << h264(QStringLiteral("yuv444p"));
        QTest::newRow("monochrome") << QSize(200, 150) << h264(QStringLiteral("gray"));
        // Interlaced coding states the height in pairs of macroblock rows, 34 x 32 = 1088, and
        // 4:2:0 cropping then counts in fours: the 8 rows are stated as 2.
        QTest::newRow("interlaced 1920 x 1080")
            << QSize(1920, 1080)
            << h264(yuv420, {QStringLiteral("-flags"), QStringLiteral("+ildct+ilme")});
        // Where the sequence parameters carry scaling lists, these come before the size and vary
        // in length, so the reader has to step through them exactly to find it.
        QTest::newRow("scaling lists")
            << QSize(352, 200)
            << h264(yuv420, {QStringLiteral("-x264-params"), QStringLiteral("cqm=jvt")});
    }
    void statedSize() {
        QFETCH(QSize, size);
        QFETCH(QStringList, options);
        const QByteArray stream = transportStream(size, options);
        // More than ten packets of 188 bytes: a failed encoding stops here, not as a wrong size
        // below.
        QVERIFY(stream.size() > 10 * 188);
        QCOMPARE(sizeIn(stream, stream.size()), size);
        QCOMPARE(sizeIn(stream, 7), size); // a packet, a PES header, the set cut anywhere
        // One byte short of a packet, so each cut falls one byte earlier in its packet than the
        // last.
        QCOMPARE(sizeIn(stream, 187), size);
    }

    void nothingStated_data() {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray mpeg2 = transportStream(
            QSize(320, 180), {QStringLiteral("-c:v"), QStringLiteral("mpeg2video")});
        QTest::newRow("MPEG-2 video") << mpeg2;
        const QByteArray h264Stream =
            transportStream(QSize(320, 180), h264(QStringLiteral("yuv420p")));
        // The tables and the first PES header, but not the set after it.
        const qsizetype set = h264Stream.indexOf(QByteArray("\0\0\1\x67", 4));
        // Without a match, set would be -1 and the row below a mere 4 bytes, which would pass
        // without testing anything.
        QVERIFY(set > 0);
        QTest::newRow("cut before the parameters") << h264Stream.first(set + 5);
        QByteArray noise(188 * 200, '\0');
        // A fixed seed gives the same noise in each run, so a failure can be repeated.
        QRandomGenerator random(1080);
        for (qsizetype at = 0; at < noise.size(); ++at)
            noise[at] = at % 188 == 0 ? char(0x47) : char(random.bounded(256));
        QTest::newRow("noise in packets") << noise;
        QByteArray tablesOnly = h264Stream;
        // The packet identifier is 13 bits: the low five of the second byte, then the third.
        // Identifier 0 is the PAT's; setting those five bits turns it into 0x1f00. The other
        // packets, video included, stay as they were, so only the way to them is gone.
        for (qsizetype at = 0; at + 188 <= tablesOnly.size(); at += 188)
            if ((((tablesOnly[at + 1] & 0x1f) << 8) | uchar(tablesOnly[at + 2])) == 0)
                tablesOnly[at + 1] = char(tablesOnly[at + 1] | 0x1f); // the PAT lost
        QTest::newRow("no programs' table") << tablesOnly;
    }
    void nothingStated() {
        QFETCH(QByteArray, stream);
        // QSize() is -1 x -1, the invalid size, so a reader that answers 0 x 0 fails too.
        QCOMPARE(sizeIn(stream, stream.size()), QSize());
        QCOMPARE(sizeIn(stream, 5), QSize());
    }
};

QTEST_MAIN(TestTsPictureSize)
#include "tst_tspicturesize.moc"
