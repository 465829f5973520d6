// An Ogg stream cut into whole pages as its bytes come, whatever their pieces, read back
// by ffmpeg's own Ogg reader: nothing of it lost but the sound before the first timed
// page's last packet, nothing taken for a page that is none, and a chain of more logical
// streams than a radio stream has refused.
#include "player/stream/oggpages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using player::OggPages;

namespace {

QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Four seconds of a tone as an Ogg Vorbis radio stream: a page of headers, one of the
// setup, then a page for each second. serialOffset moves its serial number.
QByteArray toneStream(const QTemporaryDir& dir, int serialOffset = 0) {
    const QString path = dir.filePath(QStringLiteral("tone.ogg"));
    run(QStringLiteral("ffmpeg"),
        QStringLiteral("-hide_banner -loglevel error -y -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100:duration=4 -ac 2 -c:a libvorbis "
                       "-b:a 96k -f ogg -serial_offset %1")
                .arg(serialOffset)
                .split(u' ')
            << path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no tone");
    return file.readAll();
}

// "pts,size," of each packet, as ffprobe reads the stream; empty lines dropped.
QList<QByteArray> packets(const QTemporaryDir& dir, const QByteArray& stream) {
    const QString path = dir.filePath(QStringLiteral("read.ogg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size())
        qFatal("cannot write");
    file.close();
    QList<QByteArray> lines =
        run(QStringLiteral("ffprobe"),
            QStringLiteral("-v error -show_entries packet=pts,size -of csv=p=0").split(u' ')
                << path)
            .split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// Segments from words: each a letter, its bytes, and how many of them ("a255 b2").
QList<QByteArray> segments(const QString& words) {
    QList<QByteArray> made;
    for (const QString& word : words.split(u' ', Qt::SkipEmptyParts))
        made.append(QByteArray(word.sliced(1).toInt(), char(word[0].unicode())));
    return made;
}

// A page of logical stream serial, as Ogg frames it: its flags, its time (granule
// position), its segments (by default a packet of ten bytes), and its checksum (CRC-32,
// polynomial 0x04c11db7, not reflected).
QByteArray page(char flags, quint32 serial, quint32 sequence,
                const QList<QByteArray>& body = {QByteArray(10, 'p')}, quint64 granule = 0) {
    QByteArray bytes("OggS\0", 5);
    bytes += flags;
    for (int i = 0; i < 8; ++i)
        bytes += char(granule >> (8 * i));
    for (const quint32 value : {serial, sequence, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += char(value >> (8 * i));
    bytes += char(body.size());
    for (const QByteArray& segment : body)
        bytes += char(segment.size());
    bytes += body.join();
    quint32 crc = 0;
    for (const char byte : std::as_const(bytes)) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = char(crc >> (8 * i));
    return bytes;
}

// Pages from words: b begins the logical stream of the number after it, e ends it, x does
// both on one page, d is a page in between.
QList<QByteArray> pages(const QString& words) {
    QList<QByteArray> made;
    for (const QString& word : words.split(u' ')) {
        const char flags = word[0] == u'b'   ? 0x02
                           : word[0] == u'e' ? 0x04
                           : word[0] == u'x' ? 0x06
                                             : 0;
        made.append(page(flags, word.sliced(1).toUInt(), quint32(made.size())));
    }
    return made;
}

// The words for count chains of streams streams each, one after the other: each stream's
// first page, a page, and each stream's last.
QString chains(int count, int streams) {
    QStringList words;
    for (int chain = 0; chain < count; ++chain) {
        const int first = chain * streams + 1;
        for (int stream = first; stream < first + streams; ++stream)
            words.append(QStringLiteral("b%1").arg(stream));
        words.append(QStringLiteral("d%1").arg(first));
        for (int stream = first; stream < first + streams; ++stream)
            words.append(QStringLiteral("e%1").arg(stream));
    }
    return words.join(u' ');
}

QByteArray takeInPieces(const QByteArray& stream, qsizetype piece, QList<QByteArray>* taken) {
    OggPages pages;
    QByteArray all;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const QByteArray out = pages.take(
            QByteArrayView(stream).sliced(at).first(std::min(piece, stream.size() - at)));
        if (!out.isEmpty() && taken)
            taken->append(out);
        all += out;
    }
    return all;
}

} // namespace

class OggPagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_stream = toneStream(m_dir);
        m_whole = OggPages().take(m_stream);
    }

    // ffmpeg reads the same packets from the pages as from the stream, from the first
    // timed page's last packet on; the ones before it are gone.
    void keepsTheSoundFromTheFirstTimedPagesLastPacket() {
        const QList<QByteArray> before = packets(m_dir, m_stream);
        const QList<QByteArray> after = packets(m_dir, m_whole);
        QVERIFY2(before.size() > 150, qPrintable(QString::number(before.size())));
        // A second is some 40 packets; all but one of them go.
        QVERIFY2(after.size() < before.size() - 30 && after.size() > before.size() - 60,
                 qPrintable(QStringLiteral("%1 of %2").arg(after.size()).arg(before.size())));
        const qsizetype dropped = before.size() - after.size();
        QCOMPARE(after.mid(1), before.mid(dropped + 1));
        QCOMPARE(after.first().split(',').at(1), before.at(dropped).split(',').at(1)); // size
    }

    // The first timed page goes on with its last whole packet alone. The end of a packet
    // begun on the page before is no whole packet: its start is not there (a stream joined
    // between the two pages), so it goes with the packets before the last.
    void firstTimedPageKeepsItsLastWholePacket_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("continued"); // its first segments end a packet begun before
        QTest::addColumn<QString>("kept");
        QTest::newRow("three packets") << "a3 b4 c5" << false << "c5";
        QTest::newRow("one packet") << "a7" << false << "a7";
        QTest::newRow("one of two segments") << "a255 b4" << false << "a255 b4";
        QTest::newRow("a packet, then one of two segments") << "a3 b255 c4" << false << "b255 c4";
        QTest::newRow("a packet going on to the next page") << "a3 b255" << false << "a3";
        QTest::newRow("an end, then a packet") << "a255 b2 c5" << true << "c5";
        QTest::newRow("an end alone") << "a255 b2" << true << "";
        QTest::newRow("an end of one segment alone") << "a9" << true << "";
        QTest::newRow("an end, then one of two segments") << "a3 b255 c4" << true << "b255 c4";
        QTest::newRow("an end, then a packet going on") << "a2 b255" << true << "";
    }
    void firstTimedPageKeepsItsLastWholePacket() {
        QFETCH(QString, body);
        QFETCH(bool, continued);
        QFETCH(QString, kept);
        const QByteArray headers = page(0x02, 7, 0);
        const char goesOn = body.endsWith(u"255") ? 0x01 : 0;
        const QByteArray next = page(goesOn, 7, 2, segments(QStringLiteral("d6")), 88200);
        const QByteArray stream =
            headers + page(continued ? 0x01 : 0, 7, 1, segments(body), 44100) + next;
        QCOMPARE(OggPages().take(stream),
                 QByteArray(headers + page(0, 7, 1, segments(kept), 44100) + next));
    }

    // However the bytes come, only whole pages go on, and the same ones.
    void givesWholePagesOnly_data() {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("a byte at a time") << qsizetype(1);
        QTest::newRow("less than a page's header") << qsizetype(20);
        QTest::newRow("an odd size") << qsizetype(1001);
        QTest::newRow("more than a page") << qsizetype(4096);
    }
    void givesWholePagesOnly() {
        QFETCH(qsizetype, piece);
        QList<QByteArray> taken;
        QCOMPARE(takeInPieces(m_stream, piece, &taken), m_whole);
        QVERIFY(taken.size() > 3);
        for (const QByteArray& out : taken)
            QVERIFY(out.startsWith("OggS") && m_whole.contains(out));
    }

    // Bytes that are no page are dropped, even one with the capture pattern and a wrong
    // checksum, and the pages after them go on whole.
    void dropsWhatIsNoPage_data() {
        QTest::addColumn<QByteArray>("stream");
        const qsizetype second = m_stream.indexOf("OggS", 4);
        const qsizetype third = m_stream.indexOf("OggS", second + 4);
        QByteArray badChecksum = m_stream.sliced(second, third - second);
        badChecksum[22] = char(badChecksum[22] ^ 0x5a);
        QTest::newRow("before the first page") << QByteArray("HTTP junk\r\n") + m_stream;
        QTest::newRow("between pages")
            << m_stream.first(second) + QByteArray(300, '\0') + m_stream.sliced(second);
        QTest::newRow("a page's copy with a wrong checksum")
            << m_stream.first(second) + badChecksum + m_stream.sliced(second);
        QTest::newRow("a page cut short")
            << m_stream.first(second) + m_stream.sliced(second, 100) + m_stream.sliced(second);
    }
    void dropsWhatIsNoPage() {
        QFETCH(QByteArray, stream);
        QCOMPARE(takeInPieces(stream, 512, nullptr), m_whole);
    }

    // A chain (the streams begun together, until each has ended) of more logical streams
    // than a radio stream has is refused before any of its pages go; chains of a few, one
    // after another, go on whole. A chain's first pages go together, with the page after.
    // A stream's sound codec comes from its chain's first pages, a picture's stream
    // before it.
    void tellsTheCodec_data() {
        QTest::addColumn<QList<QByteArray>>("heads"); // each a first page's packet
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("streams");
        using C = OggPages::Codec;
        const QByteArray vorbis("\x01vorbis\0\0\0\0\x02", 12);
        const QByteArray theora("\x80theora\x03\x02", 9);
        QTest::newRow("Vorbis") << QList<QByteArray>{vorbis} << int(C::Vorbis) << 1;
        QTest::newRow("Opus") << QList<QByteArray>{"OpusHead\x01\x02"} << int(C::Opus) << 1;
        QTest::newRow("FLAC") << QList<QByteArray>{"\x7F"
                                                   "FLAC\x01\0"}
                              << int(C::Flac) << 1;
        QTest::newRow("Theora, then Vorbis")
            << QList<QByteArray>{theora, vorbis} << int(C::Vorbis) << 2;
        QTest::newRow("Theora alone") << QList<QByteArray>{theora} << int(C::Other) << 1;
        QTest::newRow("Speex") << QList<QByteArray>{"Speex   1.2"} << int(C::Other) << 1;
    }
    void tellsTheCodec() {
        QFETCH(QList<QByteArray>, heads);
        QFETCH(int, codec);
        QFETCH(int, streams);
        QByteArray first;
        for (qsizetype i = 0; i < heads.size(); ++i)
            first += page(0x02, quint32(i + 1), 0, {heads[i]});
        const QByteArray pages = first + page(0, 1, 1); // a page after them, of no codec
        QCOMPARE(int(OggPages::codecOf(pages)), codec);
        QCOMPARE(OggPages::streamsOf(pages), streams);
    }

    void boundsTheStreamsOfAChain_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("given"); // pages, from the first
        QTest::addColumn<bool>("refused");
        QTest::newRow("a chain of 8 streams") << chains(1, 8) << 17 << false;
        QTest::newRow("a chain of 9 streams") << chains(1, 9) << 0 << true;
        QTest::newRow("20 chains of one stream") << chains(20, 1) << 60 << false;
        QTest::newRow("3 chains of 8 streams") << chains(3, 8) << 51 << false;
        // The chain goes on while one of its streams has not ended.
        QTest::newRow("streams that come and go beside one that stays")
            << "b1 d1 x2 x3 x4 x5 x6 x7 x8 x9 d1" << 2 << true;
        QTest::newRow("a new stream before the last one ends")
            << "b1 b2 b3 b4 b5 b6 b7 b8 d1 e1 e2 e3 e4 e5 e6 e7 b9 d9" << 16 << true;
        QTest::newRow("first pages and nothing after them") << "b1 b2" << 0 << false;
        // Chains too short to carry sound count as one.
        QTest::newRow("a chain every page")
            << "x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11 x12" << 8 << true;
        QTest::newRow("chains of two pages")
            << "b1 e1 b2 e2 b3 e3 b4 e4 b5 e5 b6 e6 b7 e7 b8 e8 b9 e9" << 16 << true;
        QTest::newRow("a chain of three pages between")
            << "x1 x2 x3 x4 x5 x6 x7 b8 d8 e8 x9 x10 x11 x12 x13 x14 x15" << 16 << false;
    }
    void boundsTheStreamsOfAChain() {
        QFETCH(QString, words);
        QFETCH(int, given);
        QFETCH(bool, refused);
        const QList<QByteArray> stream = pages(words);
        OggPages cutter;
        QByteArray out;
        for (const QByteArray& piece : stream)
            out += cutter.take(piece);
        QCOMPARE(out, stream.first(given).join());
        QCOMPARE(cutter.hasRefused(), refused);
        if (refused) // nothing goes any more, not even a chain of its own
            QCOMPARE(cutter.take(pages(QStringLiteral("b100 d100 e100")).join()), QByteArray());
    }

    // Radio stations begin a new chain at each song: the pages go on as they came, but for
    // the first timed page.
    void chainsOfRealStreamsGoOn() {
        const QByteArray second = toneStream(m_dir, 1000);
        const QByteArray third = toneStream(m_dir, 2000);
        QVERIFY(second.mid(14, 4) != m_stream.mid(14, 4)); // serial numbers of their own
        const QByteArray chained = m_stream + second + third;
        OggPages cutter;
        QCOMPARE(cutter.take(chained), QByteArray(m_whole + second + third));
        QVERIFY(!cutter.hasRefused());
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_stream;
    QByteArray m_whole; // the stream, taken at once
};

QTEST_GUILESS_MAIN(OggPagesTest)
#include "tst_oggpages.moc"
