// Telling a radio server's sound formats from their first bytes: frames found wherever a
// live server starts a listener, after a tag (one too large to wait for is refused), and
// nothing taken for a frame by chance. Telling MPEG-TS and MP4 apart the same way: packets
// wherever a listener joins, and an MP4 taken only when its index comes first, whole and
// of sane size, and as fragmented only when its index says fragments follow.
#include "player/stream/sniff.h"

#include <QTest>

using player::sniffContainer;
using player::Sniffed;
using player::SniffedContainer;
using player::sniffSound;
using Format = Sniffed::Format;
using Container = SniffedContainer::Format;

Q_DECLARE_METATYPE(Sniffed::Format)
Q_DECLARE_METATYPE(SniffedContainer::Format)

namespace {

// An MPEG-1 layer III frame, without padding, of the bit rate and sample rate that its
// third byte names: 0x90 is 128 kbit/s at 44.1 kHz (417 bytes), 0xE8 320 kbit/s at
// 32 kHz (1440 bytes).
QByteArray mp3Frame(char rates = '\x90', qsizetype size = 417) {
    QByteArray frame(size, '\x55');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = rates;
    frame[3] = '\x64';
    return frame;
}

// An AAC frame in ADTS of 300 bytes (MPEG-4, no CRC): profile 0 Main, 1 LC, 2 SSR, 3 LTP;
// sample rate index 3 is 48 kHz, 4 44.1 kHz, 6 24 kHz.
QByteArray adtsFrame(int profile, int rateIndex, int channels) {
    constexpr int size = 300;
    QByteArray frame(size, '\x21');
    frame[0] = '\xFF';
    frame[1] = '\xF1';
    frame[2] = char(profile << 6 | rateIndex << 2 | channels >> 2);
    frame[3] = char((channels & 3) << 6 | size >> 11);
    frame[4] = char((size >> 3) & 0xFF);
    frame[5] = char(((size & 7) << 5) | 0x1F);
    frame[6] = '\xFC';
    return frame;
}

// The head of an ID3v2.4 tag of that many bytes after it.
QByteArray id3Head(qsizetype size) {
    QByteArray head("ID3\x04\x00\x00", 6);
    for (const int shift : {21, 14, 7, 0})
        head += char((size >> shift) & 0x7F);
    return head;
}

// An ID3v2.4 tag of 20 bytes of content, or of as many as given.
QByteArray id3Tag(qsizetype size = 20) {
    return id3Head(size) + QByteArray(size, '\0');
}

QByteArray noise(qsizetype size) {
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 24);
    }
    return bytes;
}

// A transport stream packet: the sync byte, a PID, and a payload of 0xFF (no sync byte).
QByteArray tsPacket() {
    QByteArray packet(188, '\xFF');
    packet[0] = '\x47';
    packet[1] = '\x01';
    packet[2] = '\x00';
    packet[3] = '\x10';
    return packet;
}

QByteArray bigEndian(quint64 value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// An MP4 box of that type around the payload; its size in 32 bits as given, or its own.
QByteArray box(const char* type, const QByteArray& payload = {}, qint64 size = -1) {
    return bigEndian(size < 0 ? 8 + payload.size() : size, 4) + type + payload;
}

// The same with its size in 64 bits after a 32-bit 1.
QByteArray largeBox(const char* type, const QByteArray& payload, quint64 size) {
    return bigEndian(1, 4) + type + bigEndian(size, 8) + payload;
}

const QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\2\0isomiso2avc1mp41"));
const QByteArray mvhd = box("mvhd", QByteArray(100, '\0'));
const QByteArray trak = box("trak", box("tkhd", QByteArray(84, '\0')));

} // namespace

class SniffTest : public QObject {
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void containers_data();
    void containers();
    void mp3InformationFrames_data();
    void mp3InformationFrames();
};

void SniffTest::formats_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<Format>("format");
    QTest::addColumn<qsizetype>("start");
    const QByteArray mp3 = mp3Frame().repeated(8);
    QTest::newRow("Ogg") << QByteArray("OggS\0\x02", 6) + noise(100) << false << Format::Ogg
                         << qsizetype(0);
    QTest::newRow("MP3 frames") << mp3 << false << Format::MpegAudio << qsizetype(0);
    QTest::newRow("MP3 after a cut frame")
        << mp3.sliced(1000) << false << Format::MpegAudio << qsizetype(251);
    QTest::newRow("MP3 after its tag")
        << id3Tag() + mp3 + noise(8192) << false << Format::MpegAudio << qsizetype(30);
    // A frame of 320 kbit/s at 32 kHz is longer than a KiB: a listener may join that far
    // from the next one.
    QTest::newRow("MP3 of 1440-byte frames, joined 100 bytes into one")
        << mp3Frame('\xE8', 1440).repeated(4).sliced(100) << false << Format::MpegAudio
        << qsizetype(1340);
    // The heads ffmpeg writes for AAC-LC at 44.1 kHz in stereo (FF F1 50 80) and at 24 kHz
    // in mono (FF F1 58 40). The latter is also how HE-AAC of 48 kHz names itself: the SBR
    // that doubles the rate is inside the frame.
    QTest::newRow("AAC-LC in ADTS")
        << adtsFrame(1, 4, 2).repeated(4) << false << Format::Aac << qsizetype(0);
    QTest::newRow("HE-AAC in ADTS")
        << adtsFrame(1, 6, 1).repeated(4) << false << Format::Aac << qsizetype(0);
    QTest::newRow("AAC Main in ADTS")
        << adtsFrame(0, 3, 2).repeated(4) << false << Format::Aac << qsizetype(0);
    QTest::newRow("AAC LTP in ADTS")
        << adtsFrame(3, 4, 2).repeated(4) << false << Format::Aac << qsizetype(0);
    QTest::newRow("ADTS after a cut frame")
        << adtsFrame(1, 4, 2).repeated(4).sliced(120) << false << Format::Aac << qsizetype(180);
    QTest::newRow("one frame, more to come") << mp3Frame() << false << Format::More << qsizetype(0);
    QTest::newRow("one frame, the whole answer")
        << mp3Frame() << true << Format::Unknown << qsizetype(0);
    QTest::newRow("a tag, more to come") << id3Tag() << false << Format::More << qsizetype(0);
    QTest::newRow("MP3 after cover art of 300 KiB")
        << id3Tag(300 * 1024) + mp3 + noise(8192) << false << Format::MpegAudio
        << qsizetype(307210);
    // The tag's head is all there is to go by: a tag of more than 4 MiB is not waited for.
    QTest::newRow("a tag of 4 MiB, more to come")
        << id3Head(4 * 1024 * 1024 - 10) + mp3 << false << Format::More << qsizetype(0);
    QTest::newRow("a tag of a byte more than 4 MiB")
        << id3Head(4 * 1024 * 1024 - 9) + mp3 << false << Format::Unknown << qsizetype(0);
    QTest::newRow("a tag claiming 256 MiB")
        << id3Head(0x0FFFFFFF) + mp3 << false << Format::Unknown << qsizetype(0);
    QTest::newRow("noise") << noise(16384) << false << Format::Unknown << qsizetype(0);
    QTest::newRow("a short answer")
        << QByteArray("\xFF\xFB") << true << Format::Unknown << qsizetype(0);
    // A frame head whose size leads to no second head, the rest noise.
    QTest::newRow("a lone frame head in noise")
        << mp3Frame().first(4) + noise(16384) << false << Format::Unknown << qsizetype(0);
}

void SniffTest::formats() {
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    QFETCH(Format, format);
    QFETCH(qsizetype, start);
    const Sniffed sniffed = sniffSound(body, complete);
    QCOMPARE(sniffed.format, format);
    QCOMPARE(sniffed.start, start);
}

void SniffTest::containers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<Container>("format");
    QTest::addColumn<qsizetype>("start");
    const QByteArray packets = tsPacket().repeated(6);
    QTest::newRow("TS") << packets << false << Container::MpegTs << qsizetype(0);
    QTest::newRow("TS joined 100 bytes into a packet")
        << packets.sliced(100) << false << Container::MpegTs << qsizetype(88);
    QTest::newRow("TS joined at a packet's last byte")
        << packets.sliced(187) << false << Container::MpegTs << qsizetype(1);
    QTest::newRow("four packets, more to come")
        << tsPacket().repeated(4) << false << Container::More << qsizetype(0);
    QTest::newRow("four packets, the whole answer")
        << tsPacket().repeated(4) << true << Container::Unknown << qsizetype(0);
    QTest::newRow("four packets, then another byte where a sync byte is due")
        << tsPacket().repeated(4) + QByteArray(188, '\0') << false << Container::Unknown
        << qsizetype(0);
    QTest::newRow("sync bytes 204 bytes apart")
        << QByteArray(tsPacket() + QByteArray(16, '\xFF')).repeated(6) << false
        << Container::Unknown << qsizetype(0);
    QTest::newRow("noise") << noise(16384) << false << Container::Unknown << qsizetype(0);
    QTest::newRow("MP3 frames") << mp3Frame().repeated(8) << false << Container::Unknown
                                << qsizetype(0);
    QTest::newRow("nothing yet") << QByteArray() << false << Container::More << qsizetype(0);

    const QByteArray fragmentedIndex = box("moov", mvhd + trak + box("mvex", box("trex")));
    QTest::newRow("fragmented MP4")
        << ftyp + fragmentedIndex + box("moof", box("mfhd", QByteArray(8, '\0'))) << false
        << Container::Mp4Fragments << qsizetype(0);
    const QByteArray index = box("moov", mvhd + trak);
    QTest::newRow("MP4, its index first")
        << ftyp + index + box("mdat", noise(1000)) << false << Container::Mp4 << qsizetype(0);
    QTest::newRow("MP4, its index after free space")
        << ftyp + box("free", QByteArray(8, '\0')) + index << false << Container::Mp4
        << qsizetype(0);
    QTest::newRow("MP4, its file type's size in 64 bits")
        << largeBox("ftyp", ftyp.sliced(8), ftyp.size() + 8) + index << false << Container::Mp4
        << qsizetype(0);
    QTest::newRow("MP4, its samples before its index")
        << ftyp + box("free") + box("mdat", noise(1000)) + index << false << Container::Unreadable
        << qsizetype(0);
    QTest::newRow("MP4, a fragment before any index")
        << ftyp + box("moof", QByteArray(8, '\0')) << false << Container::Unreadable
        << qsizetype(0);
    QTest::newRow("MP4, its index on its way")
        << ftyp + index.first(50) << false << Container::More << qsizetype(0);
    QTest::newRow("MP4, its index cut short")
        << ftyp + index.first(50) << true << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, its index of 4 MiB on its way")
        << ftyp + box("moov", {}, 4 * 1024 * 1024) << false << Container::More << qsizetype(0);
    QTest::newRow("MP4, its index a byte over 4 MiB")
        << ftyp + box("moov", {}, 4 * 1024 * 1024 + 1) << false << Container::Unreadable
        << qsizetype(0);
    QTest::newRow("MP4, its index of 2^64-1 bytes")
        << ftyp + largeBox("moov", {}, ~quint64(0)) << false << Container::Unreadable
        << qsizetype(0);
    QTest::newRow("MP4, its index to the end")
        << ftyp + box("moov", mvhd, 0) << false << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, its file type smaller than a box head")
        << box("ftyp", {}, 4) + index << false << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, a box in its index smaller than a box head")
        << ftyp + box("moov", mvhd + box("trak", {}, 7)) << false << Container::Unreadable
        << qsizetype(0);
    QTest::newRow("MP4, a box in its index running past it")
        << ftyp + box("moov", mvhd + box("trak", {}, 200)) + QByteArray(200, '\0') << false
        << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, its file type box cut short")
        << ftyp.first(12) << true << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, the whole answer a file type box")
        << ftyp << true << Container::Unreadable << qsizetype(0);
    QTest::newRow("MP4, its index first of all")
        << index + box("mdat", noise(100)) << false << Container::Unknown << qsizetype(0);
    QTest::newRow("MP4, its index past 64 KiB")
        << ftyp + box("free", QByteArray(64 * 1024, '\0')) + index << false << Container::Unreadable
        << qsizetype(0);
}

void SniffTest::containers() {
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    QFETCH(Container, format);
    QFETCH(qsizetype, start);
    const SniffedContainer sniffed = sniffContainer(body, complete);
    QCOMPARE(sniffed.format, format);
    QCOMPARE(sniffed.start, start);
}

// Its name lies after the frame's head, a checksum if any, and its side information: 32
// bytes for MPEG-1 in stereo, 17 in mono, as for MPEG-2 in stereo.
void SniffTest::mp3InformationFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<qsizetype>("size");
    const auto named = [](QByteArray frame, qsizetype at, const QByteArray& name) {
        return frame.replace(at, name.size(), name);
    };
    QByteArray mono = mp3Frame();
    mono[3] = '\xC4';
    QByteArray checked = mp3Frame();
    checked[1] = '\xFA';
    QByteArray mpeg2 = mp3Frame('\x90', 208); // 64 kbit/s at 22.05 kHz
    mpeg2[1] = '\xF3';
    mpeg2[2] = '\x80';
    QTest::newRow("Info, MPEG-1, stereo") << named(mp3Frame(), 36, "Info") << qsizetype(417);
    QTest::newRow("Xing, MPEG-1, mono") << named(mono, 21, "Xing") << qsizetype(417);
    QTest::newRow("Info after a checksum") << named(checked, 38, "Info") << qsizetype(417);
    QTest::newRow("Info, MPEG-2, stereo") << named(mpeg2, 21, "Info") << qsizetype(208);
    QTest::newRow("a frame of sound") << mp3Frame() << qsizetype(0);
    QTest::newRow("the name where mono's would be, in stereo")
        << named(mp3Frame(), 21, "Info") << qsizetype(0);
    QTest::newRow("an AAC frame") << named(adtsFrame(1, 4, 2), 36, "Info") << qsizetype(0);
    QTest::newRow("too few bytes to tell")
        << named(mp3Frame(), 36, "Info").first(41) << qsizetype(0);
}

void SniffTest::mp3InformationFrames() {
    QFETCH(QByteArray, frame);
    QFETCH(qsizetype, size);
    QCOMPARE(player::mp3InfoFrameSize(frame), size);
}

QTEST_GUILESS_MAIN(SniffTest)
#include "tst_sniff.moc"
