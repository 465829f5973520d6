// Chained Ogg songs made by ffmpeg, as the feed hands them to libVLC: FLAC unwrapped into
// native FLAC, Opus and Vorbis joined into one logical stream; each decodes whole with
// ffmpeg.
#include "player/stream/oggchains.h"
#include "player/stream/oggflac.h"
#include "player/stream/oggpages.h"

#include <QProcess>
#include <QtEndian>
#include <QTest>

#include <functional>

namespace {

QByteArray ffmpeg(const QStringList& arguments, const QByteArray& input, QByteArray* errors) {
    QProcess process;
    process.start(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")} +
            arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// A tone of 3 s in Ogg, one chain, in the codec: "flac", "libopus" or "libvorbis".
QByteArray song(const QString& codec, int rate = 44100, int channels = 2) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=%1:duration=3").arg(rate),
                   QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"), codec,
                   QStringLiteral("-f"), QStringLiteral("ogg"), QStringLiteral("-")},
                  {}, nullptr);
}

// Through the page cutter, a KiB at a time as the feed has them, and then the step.
template <class Step> QByteArray through(const QByteArray& ogg, Step& step) {
    player::OggPages pages;
    QByteArray out;
    for (qsizetype at = 0; at < ogg.size(); at += 1024)
        out += step.take(pages.take(
            QByteArrayView(ogg).sliced(at).first(std::min<qsizetype>(1024, ogg.size() - at))));
    return out;
}

// Seconds of 16-bit stereo at that rate that ffmpeg decodes from the bytes in the format.
double decodedSeconds(const QByteArray& bytes, const QString& format, int rate,
                      QByteArray& errors) {
    const QByteArray samples = ffmpeg(
        {QStringLiteral("-f"), format, QStringLiteral("-i"), QStringLiteral("-"),
         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QString::number(rate),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
        bytes, &errors);
    return double(samples.size()) / (rate * 4);
}

struct Page {
    char flags;
    qint64 granule;
    quint32 serial;
    quint32 sequence;
};

QList<Page> pagesOf(QByteArrayView bytes) {
    QList<Page> pages;
    while (bytes.size() >= 27 && bytes.startsWith("OggS")) {
        const int segments = quint8(bytes[26]);
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments; ++i)
            size += quint8(bytes[27 + i]);
        pages.append({bytes[5], qFromLittleEndian<qint64>(bytes.data() + 6),
                      qFromLittleEndian<quint32>(bytes.data() + 14),
                      qFromLittleEndian<quint32>(bytes.data() + 18)});
        bytes = bytes.sliced(std::min(size, bytes.size()));
    }
    return pages;
}

} // namespace

class OggChainsTest : public QObject {
    Q_OBJECT

private slots:
    void flacChainsBecomeOneStream();
    void aFlacChainOfAnotherRateEndsIt();
    void chainsBecomeOneLogicalStream_data();
    void chainsBecomeOneLogicalStream();
    void aChainOfAnotherLayoutEndsIt_data();
    void aChainOfAnotherLayoutEndsIt();
};

// Two songs of 3 s: the first timed page keeps its last frame alone (oggpages.h), some
// 0.9 s of the first song going; the rest decodes without a fault, in order.
void OggChainsTest::flacChainsBecomeOneStream() {
    const QString flac = QStringLiteral("flac");
    player::OggFlac unwrapper;
    const QByteArray out = through(song(flac) + song(flac), unwrapper);
    QVERIFY(!unwrapper.failed());
    QVERIFY(out.startsWith("fLaC"));
    QCOMPARE(out.count("fLaC"), 1);
    QByteArray errors;
    const double seconds = decodedSeconds(out, flac, 44100, errors);
    QCOMPARE(errors, QByteArray());
    qInfo("%.2f s decoded", seconds);
    QVERIFY2(seconds > 4.8 && seconds <= 6.0, qPrintable(QString::number(seconds)));
}

void OggChainsTest::aFlacChainOfAnotherRateEndsIt() {
    const QString flac = QStringLiteral("flac");
    player::OggFlac unwrapper;
    const QByteArray out = through(song(flac) + song(flac, 48000), unwrapper);
    QVERIFY(unwrapper.failed());
    QByteArray errors;
    const double seconds = decodedSeconds(out, flac, 44100, errors);
    QVERIFY2(seconds > 1.8 && seconds <= 3.0, qPrintable(QString::number(seconds)));
}

void OggChainsTest::chainsBecomeOneLogicalStream_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("rate");               // decoded at
    QTest::addColumn<QByteArrayList>("headers"); // each once
    // A later chain's first Vorbis packet, joined, decodes to the overlap with the packet
    // before that a stream's first has none of: ffmpeg finds its time taken, at each join.
    QTest::addColumn<int>("retimedJoins");
    QTest::newRow("Opus") << "libopus" << 48000 << QByteArrayList{"OpusHead", "OpusTags"} << 0;
    QTest::newRow("Vorbis") << "libvorbis" << 44100
                            << QByteArrayList{"\x01vorbis", "\x03vorbis", "\x05vorbis"} << 2;
}

// One logical stream: one first page, no last, one serial number, pages numbered in turn,
// times that only go on; only the first chain's headers.
void OggChainsTest::chainsBecomeOneLogicalStream() {
    QFETCH(QString, codec);
    QFETCH(int, rate);
    QFETCH(QByteArrayList, headers);
    QFETCH(int, retimedJoins);
    player::OggChains joiner;
    const QByteArray out = through(song(codec) + song(codec) + song(codec), joiner);
    QVERIFY(!joiner.failed());
    for (const QByteArray& header : headers)
        QCOMPARE(out.count(header), 1);
    const QList<Page> pages = pagesOf(out);
    QVERIFY(pages.size() > 6);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QCOMPARE(bool(pages[i].flags & 0x02), i == 0);
        QVERIFY(!(pages[i].flags & 0x04));
        QCOMPARE(pages[i].serial, pages[0].serial);
        QCOMPARE(pages[i].sequence, quint32(i));
        if (i > 0)
            QVERIFY(pages[i].granule >= pages[i - 1].granule);
    }
    QByteArray errors;
    const double seconds = decodedSeconds(out, QStringLiteral("ogg"), rate, errors);
    QByteArrayList faults = errors.split('\n');
    faults.removeAll(QByteArray());
    QCOMPARE(faults.size(), retimedJoins);
    for (const QByteArray& fault : faults)
        QVERIFY2(fault.contains("non monotonically increasing dts"), fault.constData());
    qInfo("%.2f s decoded", seconds);
    QVERIFY2(seconds > 7.8 && seconds <= 9.0, qPrintable(QString::number(seconds)));
}

void OggChainsTest::aChainOfAnotherLayoutEndsIt_data() {
    QTest::addColumn<QString>("codec");
    QTest::newRow("Opus") << "libopus";
    QTest::newRow("Vorbis") << "libvorbis";
}

// Mono after stereo.
void OggChainsTest::aChainOfAnotherLayoutEndsIt() {
    QFETCH(QString, codec);
    player::OggChains joiner;
    through(song(codec) + song(codec, 44100, 1), joiner);
    QVERIFY(joiner.failed());
}

QTEST_GUILESS_MAIN(OggChainsTest)
#include "tst_oggchains.moc"
