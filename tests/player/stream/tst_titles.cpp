// The titles a radio stream names: ICY metadata between its sound, and the comment
// headers of Ogg chains, as plain text.
#include "player/stream/icymetadata.h"
#include "player/stream/streamtitle.h"

#include <QTest>

#include <optional>

using player::IcyMetadata;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qsizetype>)

namespace {

// A metadata block as a server sends it: its length byte, the text, zeros to 16 bytes.
QByteArray block(const QByteArray& text) {
    const qsizetype count = (text.size() + 15) / 16;
    return char(count) + text + QByteArray(count * 16 - text.size(), '\0');
}

QByteArray littleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// A comment list: the vendor, then each comment.
QByteArray comments(const QList<QByteArray>& entries) {
    QByteArray list = littleEndian32(6) + "ffmpeg" + littleEndian32(quint32(entries.size()));
    for (const QByteArray& entry : entries)
        list += littleEndian32(quint32(entry.size())) + entry;
    return list;
}

} // namespace

class TitlesTest : public QObject {
    Q_OBJECT

private slots:
    void streamTitle_data();
    void streamTitle();
    void intervals_data();
    void intervals();
    void soundComesWithoutTheBlocks_data();
    void soundComesWithoutTheBlocks();
    void aBlockOfBinaryEndsTheStream();
    void commentTitle_data();
    void commentTitle();
};

void TitlesTest::streamTitle_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<std::optional<QString>>("title");
    using T = std::optional<QString>;
    QTest::newRow("icecast2's") << QByteArray("StreamTitle='Artist - Song';")
                                << T(u"Artist - Song"_qs);
    QTest::newRow("with its address after")
        << QByteArray("StreamTitle='Song';StreamUrl='http://a/';\0\0\0", 44) << T(u"Song"_qs);
    QTest::newRow("quotes inside")
        << QByteArray("StreamTitle='Guns N' Roses - Don't Cry';StreamUrl='';")
        << T(u"Guns N' Roses - Don't Cry"_qs);
    QTest::newRow("a quote and semicolon inside")
        << QByteArray("StreamTitle='Live ';-) at noon';") << T(u"Live ';-) at noon"_qs);
    QTest::newRow("empty") << QByteArray("StreamTitle='';") << T(u""_qs);
    QTest::newRow("without its semicolon") << QByteArray("StreamTitle='Song'") << T(u"Song"_qs);
    QTest::newRow("UTF-8") << QByteArray("StreamTitle='Ph\xe1\xbb\x9f - Ch\xc3\xa8o';")
                           << T(QString::fromUtf8("Phở - Chèo"));
    QTest::newRow("Latin-1") << QByteArray("StreamTitle='Caf\xe9 - Ol\xe9';")
                             << T(QString::fromUtf8("Café - Olé"));
    QTest::newRow("control characters")
        << QByteArray("StreamTitle='\x01\x1b[31mRed\x7f\tSong\r\n';") << T(u"[31mRed Song"_qs);
    QTest::newRow("markup stays text") << QByteArray("StreamTitle='<b>Bold</b> &amp; <a href=x>';")
                                       << T(u"<b>Bold</b> &amp; <a href=x>"_qs);
    QTest::newRow("no end quote") << QByteArray("StreamTitle='Song;StreamUrl=x;") << T();
    QTest::newRow("no title") << QByteArray("StreamUrl='http://a/';") << T();
    QTest::newRow("cut at 256 characters")
        << "StreamTitle='" + QByteArray(300, 'x') + "';" << T(QString(256, u'x'));
    QTest::newRow("cut where a space falls")
        << "StreamTitle='" + QByteArray(255, 'x') + " y" + QByteArray(40, 'z') + "';"
        << T(QString(255, u'x'));
}

void TitlesTest::streamTitle() {
    QFETCH(QByteArray, block);
    QFETCH(std::optional<QString>, title);
    QCOMPARE(player::icyStreamTitle(block), title);
}

void TitlesTest::intervals_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<std::optional<qsizetype>>("interval");
    using I = std::optional<qsizetype>;
    QTest::newRow("icecast2's") << QByteArray("16000") << I(16000);
    QTest::newRow("with blank space") << QByteArray(" 8192 ") << I(8192);
    QTest::newRow("256") << QByteArray("256") << I(256);
    QTest::newRow("1 MiB") << QByteArray("1048576") << I(1048576);
    QTest::newRow("0") << QByteArray("0") << I();
    QTest::newRow("1") << QByteArray("1") << I();
    QTest::newRow("255") << QByteArray("255") << I();
    QTest::newRow("1 MiB and a byte") << QByteArray("1048577") << I();
    QTest::newRow("2^31") << QByteArray("2147483648") << I();
    QTest::newRow("negative") << QByteArray("-16000") << I();
    QTest::newRow("not a number") << QByteArray("16k") << I();
}

void TitlesTest::intervals() {
    QFETCH(QByteArray, field);
    QFETCH(std::optional<qsizetype>, interval);
    QCOMPARE(IcyMetadata::interval(field), interval);
}

void TitlesTest::soundComesWithoutTheBlocks_data() {
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<QStringList>("titles"); // told after each piece
    const QStringList each = {u"One"_qs, u"Two"_qs, u""_qs};
    QTest::newRow("a byte at a time") << qsizetype(1) << each;
    QTest::newRow("7 bytes") << qsizetype(7) << each;
    // Only the latest title counts.
    QTest::newRow("all at once") << qsizetype(4096) << QStringList{u""_qs};
}

// 256 bytes of sound, then a block, over and over; the blocks split anywhere.
void TitlesTest::soundComesWithoutTheBlocks() {
    QFETCH(qsizetype, pieceSize);
    QFETCH(QStringList, titles);
    QByteArray sound;
    for (int i = 0; i < 256 * 4; ++i)
        sound += char(i * 7);
    const QList<QByteArray> blocks = {block("StreamTitle='One';"), QByteArray(1, '\0'),
                                      block("StreamTitle='Two';StreamUrl='';"),
                                      block("StreamTitle='';")};
    QByteArray stream;
    for (int i = 0; i < 4; ++i)
        stream += sound.mid(256 * i, 256) + blocks[i];
    IcyMetadata metadata(256);
    QByteArray out;
    QStringList told;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        out += metadata.take(
            QByteArrayView(stream).sliced(at, std::min(pieceSize, stream.size() - at)));
        if (const std::optional<QString> title = metadata.takeTitle())
            told.append(*title);
    }
    QVERIFY(!metadata.failed());
    QCOMPARE(out, sound);
    QCOMPARE(told, titles);
}

void TitlesTest::aBlockOfBinaryEndsTheStream() {
    QByteArray binary(4080, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 2654435761u) >> 13);
    IcyMetadata metadata(256);
    const QByteArray stream = QByteArray(256, 'a') + char(255) + binary + QByteArray(256, 'b');
    QCOMPARE(metadata.take(stream), QByteArray(256, 'a'));
    QVERIFY(metadata.failed());
    QCOMPARE(metadata.take(QByteArray(256, 'c')), QByteArray());
    QCOMPARE(metadata.takeTitle(), std::nullopt);
}

void TitlesTest::commentTitle_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<std::optional<QString>>("title");
    using T = std::optional<QString>;
    const QByteArray both = comments({"ENCODER=Lavf59", "title=Song", "Artist=Band"});
    QTest::newRow("Vorbis") << "\x03vorbis" + both + '\x01' << T(u"Band - Song"_qs);
    QTest::newRow("Opus") << "OpusTags" + both << T(u"Band - Song"_qs);
    QTest::newRow("FLAC, the last block")
        << QByteArray("\x84\0\0\0", 4) + both << T(u"Band - Song"_qs);
    QTest::newRow("a title alone") << "OpusTags" + comments({"TITLE=Only"}) << T(u"Only"_qs);
    QTest::newRow("an artist alone") << "OpusTags" + comments({"ARTIST=Band"}) << T(u""_qs);
    QTest::newRow("neither") << "OpusTags" + comments({"ENCODER=x"}) << T(u""_qs);
    QTest::newRow("cut short after the title")
        << QByteArray("OpusTags" + comments({"TITLE=Song", "ARTIST=Band"})).chopped(3)
        << T(u"Song"_qs);
    QTest::newRow("a count beyond its comments")
        << "OpusTags" + littleEndian32(0) + littleEndian32(0xFFFFFFFF) << T(u""_qs);
    QTest::newRow("a length beyond the packet")
        << "OpusTags" + littleEndian32(0xFFFFFFF0) + "x" << T(u""_qs);
    QTest::newRow("control characters") << "OpusTags" + comments({"TITLE=A\x01\x02"
                                                                  "B"})
                                        << T(u"A B"_qs);
    QTest::newRow("an audio packet") << QByteArray("\x10\x20\x30", 3) << T();
    QTest::newRow("an identification header") << QByteArray("OpusHead\x01\x02") << T();
}

void TitlesTest::commentTitle() {
    QFETCH(QByteArray, packet);
    QFETCH(std::optional<QString>, title);
    QCOMPARE(player::commentTitle(packet), title);
}

QTEST_GUILESS_MAIN(TitlesTest)
#include "tst_titles.moc"
