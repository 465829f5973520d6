// The playlist reader against what servers and web pages really send.
#include "player/stream/playlist.h"

#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>

// Feeds small playlists to player::readPlaylistEntries and compares the list of addresses it
// returns with the expected one, then times the same function on large inputs. Qt Test runs a slot
// whose name ends in _data before the slot of the same name, which then runs once for each row and
// fetches its values by column name, so both names and column titles have to match. The slots
// share no state, and each row stands by itself.
class PlaylistTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void latin1AndUtf8();
    void readingIsLinear_data();
    void readingIsLinear();
};

// A row is a whole document and the addresses it must give, in order. An empty list means that the
// document yields no entry at all.
void PlaylistTest::reads_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("http://host/a.asf");
    const QString b = QStringLiteral("mms://host/b");

    QTest::newRow("plain")
        << QByteArray(R"(<asx version="3.0"><entry><ref href="http://host/a.asf"/></entry>
<entry><ref href="mms://host/b"/></entry></asx>)")
        << QStringList{a, b};
    // The bytes EF BB BF are the UTF-8 byte-order mark; it and the blank lines must not hide the
    // opening tag.
    QTest::newRow("byte-order mark and blank lines")
        << QByteArray("\xEF\xBB\xBF\r\n\r\n<asx version=\"3.0\"><entry><ref "
                      "href=\"http://host/a.asf\"/></entry></asx>")
        << QStringList{a};
    QTest::newRow("upper-case tags and attributes")
        << QByteArray(R"(<ASX VERSION="3.0"><ENTRY><REF HREF="http://host/a.asf" /></ENTRY></ASX>)")
        << QStringList{a};
    QTest::newRow("mixed case")
        << QByteArray(R"(<Asx Version="3.0"><Entry><Ref Href="mms://host/b"></Ref></Entry></Asx>)")
        << QStringList{b};
    // The & before y=2 has no semicolon after it, so it is no entity and has to stay in the
    // address as it is.
    QTest::newRow("bare ampersands")
        << QByteArray(R"(<asx version="3.0"><title>News & Weather</title><entry>
<ref href="http://host/a.asf?x=1&y=2"/></entry></asx>)")
        << QStringList{QStringLiteral("http://host/a.asf?x=1&y=2")};
    // &amp; becomes &, the decimal &#50; becomes 2 and the hexadecimal &#x33; becomes 3, so the
    // address ends in y=23.
    QTest::newRow("entities")
        << QByteArray(
               R"(<asx version="3.0"><entry><ref href="http://host/a.asf?x=1&amp;y=&#50;&#x33;"/></entry></asx>)")
        << QStringList{QStringLiteral("http://host/a.asf?x=1&y=23")};
    // Without quotes the value ends at the tag's end: the slash of the first "/>" must not stick
    // to a.asf, and the second tag ends with ">" alone.
    QTest::newRow("unquoted")
        << QByteArray("<asx version=3.0><entry><ref href=http://host/a.asf/></entry><entry><ref "
                      "href=mms://host/b></entry></asx>")
        << QStringList{a, b};
    QTest::newRow("single quotes and spaces")
        << QByteArray("<asx version='3.0'><entry><ref  href = 'http://host/a.asf' /></entry></asx>")
        << QStringList{a};
    QTest::newRow("comments")
        << QByteArray(
               R"(<asx version="3.0"><!-- <ref href="http://host/old"/> --><entry><ref href="mms://host/b"/></entry></asx>)")
        << QStringList{b};
    // The entryref's address is listed like that of a ref, in its place between the two; the
    // playlist it points to is not read here.
    QTest::newRow("entryref in order")
        << QByteArray(
               R"(<asx version="3.0"><entry><ref href="http://host/a.asf"/></entry><entryref href="http://host/more.asx"/><entry><ref href="mms://host/b"/></entry></asx>)")
        << QStringList{a, QStringLiteral("http://host/more.asx"), b};
    QTest::newRow("several refs in one entry")
        << QByteArray(
               R"(<asx version="3.0"><entry><ref href="mms://host/b"/><ref href="http://host/a.asf"/></entry></asx>)")
        << QStringList{b, a};
    // Only the href of a ref counts here, though moreinfo, banner and logo carry one too, the last
    // even inside the entry.
    QTest::newRow("other links are not entries")
        << QByteArray(
               R"(<asx version="3.0"><moreinfo href="http://site/"/><banner href="http://site/b.gif"/><entry><logo href="http://site/l.gif"/><ref href="http://host/a.asf"/></entry></asx>)")
        << QStringList{a};
    QTest::newRow("whitespace in the address")
        << QByteArray(
               "<asx version=\"3.0\"><entry><ref href=\"\n  http://host/a.asf  \"/></entry></asx>")
        << QStringList{a};
    // An empty href and a missing one both give no entry, rather than an empty string in the list.
    QTest::newRow("empty href")
        << QByteArray(R"(<asx version="3.0"><entry><ref href=""/><ref/></entry></asx>)")
        << QStringList{};
    // The reader is given only the document, not where it came from, so resolving a relative
    // address is left to the caller.
    QTest::newRow("relative address kept")
        << QByteArray(R"(<asx version="3.0"><entry><ref href="live/a.asf"/></entry></asx>)")
        << QStringList{QStringLiteral("live/a.asf")};
    // Only what stands between the asx tags counts: the ref after the closing tag is left out.
    QTest::newRow("inside a web page")
        << QByteArray(
               R"(<html><body><a href="http://site/">x</a><asx version="3.0"><entry><ref href="http://host/a.asf"/></entry></asx><ref href="http://after/"/></body></html>)")
        << QStringList{a};
    // The text stops after the closing quote, before any ">", and the address still counts.
    QTest::newRow("not closed") << QByteArray(
                                       R"(<asx version="3.0"><entry><ref href="http://host/a.asf")")
                                << QStringList{a};
    // The next quote mark is the one that opens the second href. A value read up to there would
    // swallow the second entry, so ">" has to end it first.
    QTest::newRow("unclosed quote ends with its tag")
        << QByteArray(
               R"(<asx version="3.0"><entry><ref href="http://host/a.asf></entry><entry><ref href="mms://host/b"/></entry></asx>)")
        << QStringList{a, b};
    QTest::newRow("no asx") << QByteArray(R"(<html><ref href="http://host/a.asf"/></html>)")
                            << QStringList{};
    QTest::newRow("empty playlist") << QByteArray(R"(<asx version="3.0"></asx>)") << QStringList{};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // The explicit length carries the array past the zero byte, where a C string would end, so the
    // reader also meets an <asx that has no end.
    QTest::newRow("binary garbage")
        << QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9<\x00\xAA<asx\xff", 17)
        << QStringList{};
    // The literal stands twice, once for its address and once for its size, and both must be
    // changed together. sizeof counts bytes, including the two of the closing zero, hence the 2
    // taken off.
    QTest::newRow("utf-16 with a byte-order mark")
        << QByteArray(
               reinterpret_cast<const char*>(
                   u"\uFEFF<asx version=\"3.0\"><entry><ref href=\"mms://host/b\"/></entry></asx>"),
               int(sizeof(u"\uFEFF<asx version=\"3.0\"><entry><ref "
                          u"href=\"mms://host/b\"/></entry></asx>") -
                   2))
        << QStringList{b};
    // In this format http addresses come back as mmsh, while an asx document keeps its http.
    QTest::newRow("reference file")
        << QByteArray(
               "[Reference]\r\nRef1=http://host/live?MSWMExt=.asf\r\nRef2=http://host2/live\r\n")
        << QStringList{QStringLiteral("mmsh://host/live?MSWMExt=.asf"),
                       QStringLiteral("mmsh://host2/live")};
    // The scheme is matched whatever its case, so HTTP turns into mmsh too, but an mms address
    // stays as it is.
    QTest::newRow("reference file with a byte-order mark, case and spaces")
        << QByteArray("\xEF\xBB\xBF\n[reference]\nREF1 = HTTP://host/live\nref2=mms://host/b\n")
        << QStringList{QStringLiteral("mmsh://host/live"), b};
    // The lists radio sites hand out.
    const QString radio = QStringLiteral("http://radio.example:8000/live");
    QTest::newRow("m3u") << QByteArray("http://radio.example:8000/live\n") << QStringList{radio};
    QTest::newRow("extended m3u, CRLF")
        << QByteArray("#EXTM3U\r\n#EXTINF:-1,Station - Live\r\nhttp://radio.example:8000/live\r\n"
                      "\r\n#EXTINF:-1,Backup\r\nhttps://radio.example/live.aac\r\n")
        << QStringList{radio, QStringLiteral("https://radio.example/live.aac")};
    QTest::newRow("extended m3u with a byte-order mark and a relative entry")
        << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,Here\nlive/stream.mp3\n")
        << QStringList{QStringLiteral("live/stream.mp3")};
    // Only a list of addresses is an m3u without its head: no text page is one.
    QTest::newRow("plain text is no m3u")
        << QByteArray("Not Found\nThe stream is off the air.\n") << QStringList{};
    // Entries are not filtered by scheme or form, so being in the list does not mean that an
    // address may be opened.
    QTest::newRow("local names come back as written, to be refused")
        << QByteArray("#EXTM3U\nfile:///etc/passwd\ndata:audio/mpeg;base64,AAAA\n/dev/dsp\n")
        << QStringList{QStringLiteral("file:///etc/passwd"),
                       QStringLiteral("data:audio/mpeg;base64,AAAA"), QStringLiteral("/dev/dsp")};
    // A relative line such as seg0.ts would pass as an entry under #EXTM3U, as live/stream.mp3
    // does above; the #EXT-X- line is what tells this list apart.
    QTest::newRow("HLS is no radio playlist")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n") << QStringList{};
    QTest::newRow("pls")
        << QByteArray("[playlist]\r\nNumberOfEntries=2\r\nFile1=http://radio.example:8000/live\r\n"
                      "Title1=Station\r\nLength1=-1\r\nFile2=live/backup\r\nVersion=2\r\n")
        << QStringList{radio, QStringLiteral("live/backup")};
    // The space after the address is cut off, and FILE2 with nothing after its sign gives no
    // entry.
    QTest::newRow("pls with a byte-order mark, case and spaces")
        << QByteArray("\xEF\xBB\xBF\n[Playlist]\nfile1 = http://radio.example:8000/live \nFILE2=\n")
        << QStringList{radio};
}

void PlaylistTest::reads() {
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    QCOMPARE(player::readPlaylistEntries(document), expected);
}

// Old servers write Latin-1, newer ones UTF-8; the address must come out the same.
void PlaylistTest::latin1AndUtf8() {
    // The é is the bytes C3 A9 in UTF-8 but the single byte E9 in Latin-1. E9 followed by a full
    // stop is not valid UTF-8, which lets the two be told apart though the document names no
    // encoding.
    const QString expected = QStringLiteral("http://host/caf\u00e9.asf");
    const QString document =
        QStringLiteral("<asx version=\"3.0\"><entry><ref href=\"%1\"/></entry></asx>")
            .arg(expected);
    QCOMPARE(player::readPlaylistEntries(document.toUtf8()), QStringList{expected});
    QCOMPARE(player::readPlaylistEntries(document.toLatin1()), QStringList{expected});
}

// Crafted pages that a scan searching from each mark to a far end would take quadratic
// time over: reading eight times the text must take about eight times as long, not 64.
// The two sizes are read in turn, the fastest of several runs counting, so that a busy
// machine slows both alike; the time is the process's own CPU time, which time spent
// waiting for a core does not swell.
void PlaylistTest::readingIsLinear_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<QByteArray>("end");
    // Each & could start a search for a semicolon that never comes, about a million times in the
    // larger page.
    QTest::newRow("ampersands without semicolons")
        << QByteArray("<asx><ref href=\"") << QByteArray("&") << QByteArray("\"/>");
    QTest::newRow("unclosed comments")
        << QByteArray("<asx>") << QByteArray("<!--") << QByteArray("</asx>");
    // No ">" follows the first tag, so a search for a tag's end would run to the end of the text
    // from each ref.
    QTest::newRow("tags without ends")
        << QByteArray("<asx>") << QByteArray("<ref href=\"") << QByteArray("");
    QTest::newRow("unquoted values")
        << QByteArray("<asx><ref ") << QByteArray("a=b ") << QByteArray("/>");
}

void PlaylistTest::readingIsLinear() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, filler);
    QFETCH(QByteArray, end);
    // The division rounds down to whole fillers: for the 11 bytes of <ref href=" and 131072 bytes
    // it gives 11915 repeats, 131065 bytes, with start and end added on top.
    const auto page = [&](qsizetype size) -> QByteArray {
        return start + filler.repeated(size / filler.size()) + end;
    };
    const QByteArray pages[] = {page(128 * 1024), page(1024 * 1024)};
    // The ticks are widened to 64 bits before the multiplication, which a 32-bit clock_t would
    // overflow after some 2147 ticks.
    const auto microseconds = [](std::clock_t ticks) {
        return qint64(ticks) * 1000000 / CLOCKS_PER_SEC;
    };
    // Starting from the largest value lets the first run replace it.
    qint64 fastest[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int run = 0; run < 7; ++run)
        for (int i = 0; i < 2; ++i) {
            const std::clock_t before = std::clock();
            player::readPlaylistEntries(pages[i]);
            fastest[i] = std::min(fastest[i], microseconds(std::clock() - before));
        }
    qInfo("128 KiB in %lld us, 1 MiB in %lld us", fastest[0], fastest[1]);
    // The limit is three times the eightfold growth of a linear read and well below the 64-fold
    // growth of a quadratic one. If 128 KiB take 1000 us, 1 MiB must take less than 24000 us.
    QVERIFY2(fastest[1] < 24 * fastest[0],
             "reading eight times the text took over 24 times as long");
}

// This main creates no application object, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(PlaylistTest)
#include "tst_playlist.moc"
