// HLS playlists as producers write them, and as hostile servers might: what the parser
// takes of each, and where playback starts.
#include "player/stream/hls.h"
#include "player/stream/hlscipher.h"

#include <QProcess>
#include <QTest>

using namespace player;

namespace {

const QUrl base(QStringLiteral("http://host/live/index.m3u8"));

// Ends every line with a bare LF, the last one too. Rows that need CRLF or an odd ending write
// their bytes out by hand instead.
QByteArray lines(const QList<QByteArray>& text) {
    QByteArray joined;
    for (const QByteArray& line : text)
        joined += line + '\n';
    return joined;
}

// Segments of 2 s each, numbered on from first: segments(6) names seg0.ts to seg5.ts, 12 s in all,
// which is what the start positions below are worked out from.
QByteArray segments(int count, int first = 0) {
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += "#EXTINF:2.0,\nseg" + QByteArray::number(i) + ".ts\n";
    return text;
}

// One segment a line: "URL DURATION SEQUENCE [d] [range OFFSET LENGTH] [key METHOD URL IV]
// [map URL]".
QStringList described(const hls::Playlist& playlist) {
    // Rows are plain text so that one QCOMPARE checks whole playlists and a failure shows the row
    // that differs. The order of the optional parts is fixed here, and the expected rows must keep
    // to it.
    QStringList rows;
    for (const hls::Segment& s : playlist.segments) {
        // The duration prints in its shortest form, so a playlist's 2.000000 is expected as "2"
        // and 1.960000 as "1.96".
        QString row =
            QStringLiteral("%1 %2 %3").arg(s.url.toString()).arg(s.duration).arg(s.sequence);
        if (s.discontinuity)
            row += QStringLiteral(" d");
        if (s.range)
            row += QStringLiteral(" range %1 %2").arg(s.range->offset).arg(s.range->length);
        // A segment without encryption gets no key part at all, which is how METHOD=NONE shows. An
        // IV the playlist left out shows as "-", apart from one given as zeros. The three texts go
        // into a single arg call, which does not look for place markers inside the text it has
        // just put in.
        if (s.key.method != hls::Key::Method::None)
            row +=
                QStringLiteral(" key %1 %2 %3")
                    .arg(s.key.method == hls::Key::Method::Aes128 ? QStringLiteral("aes")
                                                                  : QStringLiteral("other"),
                         s.key.url.toString(),
                         s.key.iv ? QString::fromLatin1(s.key.iv->toHex()) : QStringLiteral("-"));
        // The map's address alone goes into the row; a byte range on the map does not show.
        if (s.map)
            row += QStringLiteral(" map ") + s.map->url.toString();
        rows.append(row);
    }
    return rows;
}

} // namespace

class HlsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the functions by name: it runs the one ending in _data first, then the test
    // itself once for each row. Renaming one of a pair means renaming the other.
    void recognises_data();
    void recognises();
    void readsMediaPlaylists_data();
    void readsMediaPlaylists();
    void refuses_data();
    void refuses();
    void readsMasterPlaylists();
    void startsWhereItShould_data();
    void startsWhereItShould();
    void decrypts_data();
    void decrypts();
    void refusesBadCiphertext();
};

// The rows pin down a rule in two parts: the text must open with the M3U header, and then either
// an EXT-X tag or a type used for HLS alone must speak for it. Types shared with plain radio lists
// do not decide.
void HlsTest::recognises_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("hls");
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n";
    QTest::newRow("EXT-X tags, any type") << media << QByteArray("text/plain") << true;
    // The three bytes of a UTF-8 byte-order mark and an empty line stand before the header. The
    // type is empty, so the text has to decide by itself.
    QTest::newRow("byte-order mark and blank lines")
        << "\xEF\xBB\xBF\r\n" + media << QByteArray() << true;
    QTest::newRow("apple type, no EXT-X tag")
        << QByteArray("#EXTM3U\n#EXTINF:2,\na.ts\n") << QByteArray("application/vnd.apple.mpegurl")
        << true;
    // Types compare without regard to case, and what follows the semicolon does not count.
    QTest::newRow("x-mpegurl type with parameters")
        << QByteArray("#EXTM3U\n#EXTINF:2,\na.ts\n")
        << QByteArray("Application/X-MpegURL; charset=utf-8") << true;
    // The counterpart of the two rows above: again a header and no EXT-X tag, but under a type
    // that ordinary station lists carry too. Taking it for HLS would turn a radio's address into a
    // segment.
    QTest::newRow("radio M3U as audio/mpegurl")
        << QByteArray("#EXTM3U\n#EXTINF:-1,Radio\nhttp://host/radio\n")
        << QByteArray("audio/mpegurl") << false;
    QTest::newRow("radio M3U as audio/x-mpegurl")
        << QByteArray("#EXTM3U\nhttp://host/radio\n") << QByteArray("audio/x-mpegurl") << false;
    // An EXT-X tag and the right type together still do not make up for the missing header.
    QTest::newRow("no M3U header") << QByteArray("#EXT-X-TARGETDURATION:2\na.ts\n")
                                   << QByteArray("application/vnd.apple.mpegurl") << false;
    // The text holds "#EXT-X-" inside an attribute, so searching for the tag anywhere in the bytes
    // is not enough.
    QTest::newRow("ASX") << QByteArray("<asx version=\"3.0\"><entry><ref href=\"#EXT-X-\"/>")
                         << QByteArray("video/x-ms-asf") << false;
}

void HlsTest::recognises() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, hls);
    QCOMPARE(hls::isPlaylist(text, contentType), hls);
}

// The last column holds rows as described() writes them; the other three are checked against the
// playlist's own fields.
void HlsTest::readsMediaPlaylists_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("targetDuration");
    QTest::addColumn<qint64>("mediaSequence");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QStringList>("expected");

    // The first segment takes the media sequence, 41, and the next one counts on from it to 42.
    // Without an end tag the playlist is live.
    QTest::newRow("ffmpeg's live playlist")
        << lines({"#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2",
                  "#EXT-X-MEDIA-SEQUENCE:41", "#EXTINF:2.000000,", "seg00041.ts",
                  "#EXTINF:1.960000,", "seg00042.ts"})
        << 2 << qint64(41) << false
        << QStringList{QStringLiteral("http://host/live/seg00041.ts 2 41"),
                       QStringLiteral("http://host/live/seg00042.ts 1.96 42")};
    // Without a media sequence tag the numbers begin at 0. EXTINF is read up to its first comma,
    // so a title may hold commas, and the comma may be missing altogether, as in the second
    // segment.
    QTest::newRow("on demand, CRLF, comments, titles, absolute and rooted addresses")
        << QByteArray("#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n# a comment\r\n"
                      "#EXT-X-PLAYLIST-TYPE:VOD\r\n#EXTINF:9.5,First, with a comma\r\n"
                      "http://other/a.ts\r\n#EXTINF:10\r\n/root/b.ts\r\n#EXT-X-ENDLIST\r\n")
        << 10 << qint64(0) << true
        << QStringList{QStringLiteral("http://other/a.ts 9.5 0"),
                       QStringLiteral("http://host/root/b.ts 10 1")};
    // The tag marks the segment that follows it and no other: b.ts has the mark, c.ts is free of
    // it again. The numbering runs on across it, 7, 8, 9.
    QTest::newRow("discontinuities")
        << lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:7", "#EXTINF:2,",
                  "a.ts", "#EXT-X-DISCONTINUITY", "#EXTINF:2,", "b.ts", "#EXTINF:2,", "c.ts"})
        << 2 << qint64(7) << false
        << QStringList{QStringLiteral("http://host/live/a.ts 2 7"),
                       QStringLiteral("http://host/live/b.ts 2 8 d"),
                       QStringLiteral("http://host/live/c.ts 2 9")};
    // A range without an offset begins where the one before it ended: 1000 bytes from 0, so the
    // next 500 start at 1000. The tag may stand before or after EXTINF; the first segment has it
    // after, the other two before.
    QTest::newRow("byte ranges, following on and with offsets")
        << lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "#EXT-X-BYTERANGE:1000@0",
                  "all.ts", "#EXT-X-BYTERANGE:500", "#EXTINF:2,", "all.ts",
                  "#EXT-X-BYTERANGE:300@5000", "#EXTINF:2,", "all.ts"})
        << 2 << qint64(0) << false
        << QStringList{QStringLiteral("http://host/live/all.ts 2 0 range 0 1000"),
                       QStringLiteral("http://host/live/all.ts 2 1 range 1000 500"),
                       QStringLiteral("http://host/live/all.ts 2 2 range 5000 300")};
    // A comma inside the quoted address of k2 does not end the attribute. The short IV 0xAB is
    // filled with zeros on the left to 16 bytes. A method other than AES-128 leaves the playlist
    // valid and is marked on its segment, so whoever plays it must look at the method.
    QTest::newRow("keys: AES-128 with and without IV, NONE, another method")
        << lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:3",
                  "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\",IV=0x000102030405060708090A0B0C0D0E0F",
                  "#EXTINF:2,", "a.ts", "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys/k2?a=1,b=2\"",
                  "#EXTINF:2,", "b.ts", "#EXT-X-KEY:METHOD=NONE", "#EXTINF:2,", "c.ts",
                  "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k3\"", "#EXTINF:2,", "d.ts",
                  "#EXT-X-KEY:METHOD=AES-128,URI=\"k4\",IV=0xAB", "#EXTINF:2,", "e.ts"})
        << 2 << qint64(3) << false
        << QStringList{
               QStringLiteral("http://host/live/a.ts 2 3 key aes http://host/live/k1.bin "
                              "000102030405060708090a0b0c0d0e0f"),
               QStringLiteral("http://host/live/b.ts 2 4 key aes https://keys/k2?a=1,b=2 -"),
               QStringLiteral("http://host/live/c.ts 2 5"),
               QStringLiteral("http://host/live/d.ts 2 6 key other http://host/live/k3 -"),
               QStringLiteral("http://host/live/e.ts 2 7 key aes http://host/live/k4 "
                              "000000000000000000000000000000ab")};
    // A map holds until the next map tag replaces it. The byte range on the second is there to be
    // parsed past; the expected row shows just the address.
    QTest::newRow("init sections")
        << lines({"#EXTM3U", "#EXT-X-VERSION:7", "#EXT-X-TARGETDURATION:2",
                  "#EXT-X-MAP:URI=\"init.mp4\"", "#EXTINF:2,", "s1.m4s",
                  "#EXT-X-MAP:URI=\"init2.mp4\",BYTERANGE=\"720@0\"", "#EXTINF:2,", "s2.m4s"})
        << 2 << qint64(0) << false
        << QStringList{
               QStringLiteral("http://host/live/s1.m4s 2 0 map http://host/live/init.mp4"),
               QStringLiteral("http://host/live/s2.m4s 2 1 map http://host/live/init2.mp4")};
    // A playlist naming no segment is valid so long as it has a target duration: a live producer
    // may not have written its first segment yet.
    QTest::newRow("an empty live window") << lines({"#EXTM3U", "#EXT-X-TARGETDURATION:6"}) << 6
                                          << qint64(0) << false << QStringList();
}

void HlsTest::readsMediaPlaylists() {
    QFETCH(QByteArray, text);
    QFETCH(int, targetDuration);
    QFETCH(qint64, mediaSequence);
    QFETCH(bool, ended);
    QFETCH(QStringList, expected);
    const hls::Playlist playlist = hls::parse(text, base);
    // A failed check returns from the function, so validity comes first and the fields are
    // compared only on a playlist that was accepted.
    QVERIFY(playlist.valid);
    QVERIFY(!playlist.isMaster());
    QCOMPARE(playlist.targetDuration, targetDuration);
    QCOMPARE(playlist.mediaSequence, mediaSequence);
    QCOMPARE(playlist.ended, ended);
    QCOMPARE(described(playlist), expected);
}

// Each text has one defect in an otherwise acceptable playlist. The test looks at nothing but
// valid, so a row with a second defect would pass without showing that its own was noticed.
void HlsTest::refuses_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    QTest::newRow("no header") << QByteArray("#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n");
    QTest::newRow("no target duration") << QByteArray("#EXTM3U\n#EXTINF:2,\na.ts\n");
    QTest::newRow("target duration of 0")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:2,\na.ts\n");
    QTest::newRow("negative target duration")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:-4\n#EXTINF:2,\na.ts\n");
    QTest::newRow("a segment without EXTINF") << head + "a.ts\n";
    // Qt's number conversion accepts "nan", so a successful conversion proves nothing. NaN is also
    // false in every ordered comparison, which lets it slip through a range check that asks
    // whether the value is too small or too large.
    QTest::newRow("a duration that is no number") << head + "#EXTINF:nan,\na.ts\n";
    QTest::newRow("a negative media sequence") << head + "#EXT-X-MEDIA-SEQUENCE:-1\n";
    // The number is 2^60 + 1. It still fits a qint64, so it is a limit of the parser's own, and
    // not a failed conversion, that has to refuse it.
    QTest::newRow("a media sequence past 2^60")
        << head + "#EXT-X-MEDIA-SEQUENCE:1152921504606846977\n";
    // seg0.ts has its number by the time the tag arrives, so the tag could no longer apply to
    // every segment.
    QTest::newRow("a media sequence after segments")
        << head + segments(1) + "#EXT-X-MEDIA-SEQUENCE:5\n";
    QTest::newRow("a byte range of 0 bytes") << head + "#EXTINF:2,\n#EXT-X-BYTERANGE:0@0\na.ts\n";
    QTest::newRow("100,000 segments") << head + segments(100'000);
    // EXTINF comes first, so the long line stands where a segment's address is due and its length
    // is all that is wrong with it.
    QTest::newRow("a line of 2 MiB") << head + "#EXTINF:2,\n" + QByteArray(2 << 20, 'a') + '\n';
    // Ten bytes 800,000 times. Comments are allowed in any number otherwise, so the total size is
    // what must refuse this.
    QTest::newRow("8 MiB of comments") << head + QByteArray("# comment\n").repeated(800'000);
    QTest::newRow("a variant of no bandwidth")
        << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=0\nlow.m3u8\n");
}

void HlsTest::refuses() {
    QFETCH(QByteArray, text);
    QVERIFY(!hls::parse(text, base).valid);
}

// The variants are written with bandwidths of 2200000, 640000 and 1200000 and must come back in
// rising order, so that the first is the least demanding.
void HlsTest::readsMasterPlaylists() {
    // Two traps for the attribute parser: CODECS has a comma inside its quotes, and
    // AVERAGE-BANDWIDTH stands before BANDWIDTH. Looking for the name as a mere part of the text
    // would read 500000 for the second variant in place of 640000.
    const hls::Playlist master = hls::parse(
        lines({"#EXTM3U", "#EXT-X-VERSION:3",
               "#EXT-X-STREAM-INF:BANDWIDTH=2200000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a."
               "40.2\"",
               "high/index.m3u8", "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=500000,BANDWIDTH=640000",
               "http://cdn/low.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=1200000", "mid.m3u8"}),
        base);
    QVERIFY(master.valid);
    QVERIFY(master.isMaster());
    // Guards the indexing below: with fewer variants the test returns here.
    QCOMPARE(master.variants.size(), 3);
    QCOMPARE(master.variants[0].url, QUrl(QStringLiteral("http://cdn/low.m3u8")));
    QCOMPARE(master.variants[0].bandwidth, 640000);
    QCOMPARE(master.variants[1].url, QUrl(QStringLiteral("http://host/live/mid.m3u8")));
    QCOMPARE(master.variants[1].bandwidth, 1200000);
    QCOMPARE(master.variants[2].url, QUrl(QStringLiteral("http://host/live/high/index.m3u8")));
    QCOMPARE(master.variants[2].bandwidth, 2200000);
}

// The six segments start at 0, 2, 4, 6, 8 and 10 s and end at 12 s. The expected value is an index
// into the segments, not a sequence number.
void HlsTest::startsWhereItShould_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("start");
    const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    QTest::newRow("live: three from the end") << head + segments(6) << qsizetype(3);
    // Three back from the end of two would be index -1, so the start stops at the first.
    QTest::newRow("live, two segments: the first") << head + segments(2) << qsizetype(0);
    QTest::newRow("on demand: the first") << head + segments(6) + "#EXT-X-ENDLIST\n"
                                          << qsizetype(0);
    // A negative offset counts from the end: 12 - 3 = 9 s, which lies in the segment from 8 to 10
    // s, index 4. It takes the place of the usual three from the end.
    QTest::newRow("EXT-X-START from the end")
        << head + "#EXT-X-START:TIME-OFFSET=-3.0\n" + segments(6) << qsizetype(4);
    // 4.5 s lies within the segment from 4 to 6 s, index 2. The start is a whole segment even with
    // PRECISE=YES.
    QTest::newRow("EXT-X-START from the start, on demand")
        << head + "#EXT-X-START:TIME-OFFSET=4.5,PRECISE=YES\n" + segments(6) + "#EXT-X-ENDLIST\n"
        << qsizetype(2);
    // 100 s is past the 12 s there are, so the last segment is taken rather than an index out of
    // range.
    QTest::newRow("EXT-X-START beyond the end")
        << head + "#EXT-X-START:TIME-OFFSET=100\n" + segments(6) << qsizetype(5);
}

void HlsTest::startsWhereItShould() {
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, start);
    const hls::Playlist playlist = hls::parse(text, base);
    QVERIFY(playlist.valid);
    QCOMPARE(hls::startIndex(playlist), start);
}

// Against OpenSSL's own command, fed in pieces of every size around a block's.
void HlsTest::decrypts_data() {
    QTest::addColumn<int>("plainSize");
    QTest::addColumn<int>("pieceSize");
    // 564 bytes are 35 blocks and 4 bytes over, so the last block is part data and part padding.
    // One byte a call means most calls complete no block.
    QTest::newRow("TS packets, read 1 byte at a time") << 188 * 3 << 1;
    // The plain text fills its blocks exactly, so a whole block of padding follows: 80 bytes of
    // ciphertext. Pieces of 15 straddle the block boundaries at a different place each time.
    QTest::newRow("whole blocks, read 15 at a time") << 64 << 15;
    QTest::newRow("a large segment, read 64 KiB at a time") << 1'000'000 << 65536;
    // Ciphertext of nothing is one block of padding, and must decrypt to nothing without counting
    // as an error.
    QTest::newRow("empty") << 0 << 16;
}

void HlsTest::decrypts() {
    QFETCH(int, plainSize);
    QFETCH(int, pieceSize);
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // Two different bytes show the byte order: the number stands big-endian at the end of the 16
    // bytes, 01 before 02.
    const QByteArray iv = hls::SegmentCipher::sequenceIv(0x0102);
    QCOMPARE(iv.toHex(), QByteArray("00000000000000000000000000000102"));
    // The second term shifts the pattern by one every 256 bytes, so blocks that were lost,
    // repeated or swapped do not go unnoticed as they might in a pattern that repeats.
    QByteArray plain(plainSize, Qt::Uninitialized);
    for (int i = 0; i < plainSize; ++i)
        plain[i] = char(i * 7 + i / 256);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                   QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                   QString::fromLatin1(iv.toHex())});
    QVERIFY(openssl.waitForStarted());
    openssl.write(plain);
    // The end of its input is what makes openssl write the padded last block and exit; left open,
    // the wait below would run out.
    openssl.closeWriteChannel();
    QVERIFY(openssl.waitForFinished());
    const QByteArray encrypted = openssl.readAllStandardOutput();
    // PKCS#7 adds between 1 and 16 bytes, never none: 564 becomes 576, 64 becomes 80 and 0 becomes
    // 16.
    QCOMPARE(encrypted.size(), (plainSize / 16 + 1) * 16);

    hls::SegmentCipher cipher(key, iv);
    QByteArray decrypted;
    // The last piece is cut to what is left, since sliced() must stay within the array.
    for (qsizetype at = 0; at < encrypted.size(); at += pieceSize)
        decrypted += cipher.decrypt(
            encrypted.sliced(at, std::min<qsizetype>(pieceSize, encrypted.size() - at)));
    // The padding can be judged only once the ciphertext has ended, so the rest of the plain text
    // comes from finish(), which has no value where the end is bad. Both parts together make up
    // the segment.
    const std::optional<QByteArray> tail = cipher.finish();
    QVERIFY(tail.has_value());
    QCOMPARE(decrypted + *tail, plain);
}

// Neither mistake shows as an exception or a crash: finish() comes back without a value, and the
// caller has to check it.
void HlsTest::refusesBadCiphertext() {
    const QByteArray key(16, 'k');
    hls::SegmentCipher wrongLength(key, QByteArray(16, '\0'));
    // 20 bytes are one block and 4 bytes of another.
    wrongLength.decrypt(QByteArray(20, 'x')); // not whole blocks
    QVERIFY(!wrongLength.finish());
    // A key one byte short. The two whole blocks it is given are well formed, so an empty result
    // comes from the key alone, and finish() fails as well.
    hls::SegmentCipher wrongKey(QByteArray(15, 'k'), QByteArray(16, '\0'));
    QVERIFY(wrongKey.decrypt(QByteArray(32, 'x')).isEmpty());
    QVERIFY(!wrongKey.finish());
}

// Builds a main() around a QCoreApplication, so no display is needed. The class with Q_OBJECT
// lives in this source file, which is why the generated moc file is included after it.
QTEST_GUILESS_MAIN(HlsTest)
#include "tst_hls.moc"
