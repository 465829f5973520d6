// The retiming of live ASF and the MMS-over-HTTP framing, on headers and packets built
// byte by byte: the preroll leaves the header, presentation times move back by the lead
// the stream shows over its send times, send times stay the stream's own (carried on over a
// server's jumps, a step ahead from the first whole picture while libVLC buffers), video
// before the first key frame is hidden, and nothing else changes; what
// cannot be read is refused or passed on untouched, never overrun.
#include "player/stream/asfretimer.h"
#include "player/stream/mmsh.h"

#include <QtEndian>
#include <QTest>

using player::AsfRetimer;

namespace {

constexpr quint32 preroll = 3100;
constexpr quint32 packetSize = 64;

QByteArray le(quint64 value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

QByteArray object(const char* guidHex, const QByteArray& body) {
    const QByteArray guid = QByteArray::fromHex(guidHex);
    return guid + le(quint64(24 + body.size()), 8) + body;
}

const char fileProperties[] = "a1dcab8c47a9cf118ee400c00c205365";
const char streamProperties[] = "9107dcb7b7a9cf118ee600c00c205365";
const char audio[] = "409e69f84d5bcf11a8fd00805f5c442b";
const char video[] = "c0ef19bc4d5bcf11a8fd00805f5c442b";

QByteArray filePropertiesObject(quint32 minPacket, quint32 maxPacket) {
    QByteArray body(56, '\0'); // file id, sizes, dates, counts, durations
    body += le(preroll, 8);
    body += le(1, 4); // broadcast
    body += le(minPacket, 4) + le(maxPacket, 4) + le(100000, 4);
    return object(fileProperties, body);
}

// A video stream's compression goes in its bitmap header.
QByteArray streamPropertiesObject(const char* type, int number,
                                  const QByteArray& compression = {}) {
    QByteArray body = QByteArray::fromHex(type) + QByteArray(16, '\0'); // type, correction
    body += QByteArray(8 + 4 + 4, '\0') + le(number, 2) + QByteArray(4, '\0');
    if (!compression.isEmpty()) // sizes and flags, then the bitmap header
        body += QByteArray(11, '\0') + le(40, 4) + QByteArray(12, '\0') + compression +
                QByteArray(20, '\0');
    return object(streamProperties, body);
}

// The header object of the given sub-objects, then the data object's start.
QByteArray head(const QList<QByteArray>& objects) {
    QByteArray inner;
    for (const QByteArray& o : objects)
        inner += o;
    QByteArray header = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
    header += le(quint64(30 + inner.size()), 8) + le(quint64(objects.size()), 4) + "\x01\x02";
    header += inner;
    return header + QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c") + QByteArray(34, '\0');
}

// A header of that many audio streams, numbered 1 to 127 and on from 1 again.
QByteArray headOfStreams(int count) {
    QList<QByteArray> objects{filePropertiesObject(packetSize, packetSize)};
    for (int i = 0; i < count; ++i)
        objects.append(streamPropertiesObject(audio, 1 + i % 127));
    return head(objects);
}

QByteArray soundHead() {
    return head({filePropertiesObject(packetSize, packetSize), streamPropertiesObject(audio, 2)});
}

QByteArray standardHead(quint32 minPacket = packetSize, quint32 maxPacket = packetSize) {
    return head({filePropertiesObject(minPacket, maxPacket), streamPropertiesObject(video, 1),
                 streamPropertiesObject(audio, 2), streamPropertiesObject(video, 3)});
}

quint64 prerollOf(const QByteArray& head) {
    const qsizetype at = head.indexOf(QByteArray::fromHex(fileProperties));
    return qFromLittleEndian<quint64>(head.constData() + at + 80);
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// A packet's layout, and where its times are.
struct Packet {
    QByteArray bytes;
    qsizetype sendTime = 0;
    QList<qsizetype> times;
};

constexpr quint32 sendTime = 2000;
constexpr char keyFrame = char(0x80);
constexpr qsizetype streamNumberAt = 9; // of a single payload without error correction

// One payload with 8 bytes of replicated data (object size, presentation time), of the
// given stream number byte (with its key frame flag) and offset in its media object.
Packet singlePayload(quint32 time, char stream = keyFrame | 1, quint32 offset = 0,
                     bool errorCorrection = false, const QByteArray& frame = QByteArray(10, 'v')) {
    Packet p;
    if (errorCorrection)
        p.bytes += QByteArray("\x82\x00\x00", 3);
    // Length flags: padding length as a byte; property flags: replicated data length as a
    // byte, offset as 4 bytes, object number as a byte.
    p.bytes += QByteArray("\x08\x5d", 2);
    p.bytes += char(0); // padding: none beyond what the packet size leaves
    p.sendTime = p.bytes.size();
    p.bytes += le(sendTime, 4) + le(40, 2);
    p.bytes += stream + QByteArray(1, '\x07') + le(offset, 4) + char(8);
    p.times = {p.bytes.size() + 4};
    p.bytes += le(20, 4) + le(time, 4) + frame.leftJustified(10, 'v', true);
    return p;
}

// The packet as sent at another time.
Packet sentAt(Packet p, quint32 time) {
    p.bytes.replace(p.sendTime, 4, le(time, 4));
    return p;
}

// Two payloads of stream (audio unless told) with a byte of length each, then a
// compressed audio one whose offset field holds its presentation time.
Packet multiplePayloads(quint32 first, quint32 second, quint32 compressed, char stream = 0x02) {
    Packet p;
    p.bytes += QByteArray("\x01\x5d", 2); // multiple payloads
    p.sendTime = p.bytes.size();
    p.bytes += le(sendTime, 4) + le(40, 2);
    p.bytes += char(0x40 | 3); // three payloads, byte lengths
    for (const quint32 time : {first, second}) {
        p.bytes += stream + QByteArray(1, '\x01') + le(0, 4) + char(8);
        p.times.append(p.bytes.size() + 4);
        p.bytes += le(4, 4) + le(time, 4) + char(4) + QByteArray(4, 'a');
    }
    p.bytes += char(0x02) + QByteArray(1, '\x02');
    p.times.append(p.bytes.size());
    p.bytes += le(compressed, 4) + char(1) + char(1) /* delta */ + char(3) + QByteArray(3, 'c');
    return p;
}

} // namespace

class AsfRetimerTest : public QObject {
    Q_OBJECT

private slots:
    void headSize();
    void headLosesOnlyThePreroll();
    void refusesHeads_data();
    void refusesHeads();
    void takesAsManyStreamsAsAsfNumbers();
    void timesMoveBackByTheirLead_data();
    void timesMoveBackByTheirLead();
    void theShiftFollowsTheSmallestLead();
    void sendTimesStepAheadForTheFirstPicture_data();
    void sendTimesStepAheadForTheFirstPicture();
    void timesCarryOnOverAJump_data();
    void timesCarryOnOverAJump();
    void videoWaitsForAKeyFrame();
    void hiddenPayloadsLeaveTheirPacket();
    void aFramesOwnHeaderTellsAKeyFrame_data();
    void aFramesOwnHeaderTellsAKeyFrame();
    void unreadablePacketsPassUntouched_data();
    void unreadablePacketsPassUntouched();
    void chunks();
    void requests();
};

void AsfRetimerTest::headSize() {
    const QByteArray h = standardHead();
    QCOMPARE(AsfRetimer::headSize(h), h.size());
    QCOMPARE(AsfRetimer::headSize(h.first(23)), 0);
    QCOMPARE(AsfRetimer::headSize(QByteArray(24, 'x')), 0);
    QByteArray huge = h;
    huge.replace(16, 8, le(AsfRetimer::maxHeaderSize + 1, 8));
    QCOMPARE(AsfRetimer::headSize(huge), 0);
}

void AsfRetimerTest::headLosesOnlyThePreroll() {
    const QByteArray original = standardHead();
    AsfRetimer retimer;
    QVERIFY(retimer.start(original));
    const QByteArray retimed = retimer.head();
    QCOMPARE(prerollOf(original), preroll);
    QCOMPARE(prerollOf(retimed), 0u);
    QCOMPARE(retimed.size(), original.size());
    const qsizetype at = original.indexOf(QByteArray::fromHex(fileProperties)) + 80;
    QCOMPARE(retimed.first(at), original.first(at));
    QCOMPARE(retimed.sliced(at + 8), original.sliced(at + 8));
    QCOMPARE(retimer.packetSize(), packetSize);
    QVERIFY(retimer.broadcast());
    const QList<AsfRetimer::Stream> streams = retimer.streams();
    QCOMPARE(streams.size(), 3);
    QCOMPARE(streams[0].number, 1);
    QVERIFY(streams[0].kind == AsfRetimer::StreamKind::Video);
    QCOMPARE(streams[1].number, 2);
    QVERIFY(streams[1].kind == AsfRetimer::StreamKind::Audio);
}

void AsfRetimerTest::refusesHeads_data() {
    QTest::addColumn<QByteArray>("head");
    const QByteArray good = standardHead();
    QTest::newRow("packets of no fixed size") << standardHead(64, 128);
    QTest::newRow("no packet size") << standardHead(0, 0);
    QTest::newRow("packets beyond the limit")
        << standardHead(AsfRetimer::maxPacketSize + 1, AsfRetimer::maxPacketSize + 1);
    QTest::newRow("no file properties") << head({streamPropertiesObject(video, 1)});
    QTest::newRow("file properties cut short")
        << head({object(fileProperties, QByteArray(40, '\0'))});
    QByteArray overrun = good;
    overrun.replace(30 + 16, 8, le(1 << 20, 8)); // the first object runs past the header
    QTest::newRow("an object past the header's end") << overrun;
    QByteArray noData = good;
    noData[good.size() - 50] = 'x';
    QTest::newRow("no data object after it") << noData;
    QTest::newRow("cut short") << good.first(good.size() - 1);
    QTest::newRow("not ASF") << QByteArray(good.size(), 'x');
    QTest::newRow("more streams than ASF numbers") << headOfStreams(128);
    QTest::newRow("4,000 streams") << headOfStreams(4000);
}

void AsfRetimerTest::refusesHeads() {
    QFETCH(QByteArray, head);
    AsfRetimer retimer;
    QVERIFY(!retimer.start(head));
}

void AsfRetimerTest::takesAsManyStreamsAsAsfNumbers() {
    AsfRetimer retimer;
    QVERIFY(retimer.start(headOfStreams(127)));
    QCOMPARE(retimer.streams().size(), 127);
    QCOMPARE(retimer.streams().last().number, 127);
}

void AsfRetimerTest::timesMoveBackByTheirLead_data() {
    QTest::addColumn<Packet>("packet");
    QTest::addColumn<QList<quint32>>("expected");
    // Send time 2000 ms, a preroll of 3100 ms in the header.
    QTest::newRow("a full preroll ahead") << singlePayload(5100) << QList<quint32>{2000};
    QTest::newRow("times equal to send times") << singlePayload(2000) << QList<quint32>{2000};
    QTest::newRow("further ahead than the preroll") << singlePayload(9000) << QList<quint32>{5900};
    QTest::newRow("behind the send time") << singlePayload(1000) << QList<quint32>{1000};
    QTest::newRow("after error correction data")
        << singlePayload(3000, keyFrame | 1, 0, true) << QList<quint32>{2000};
    // The smallest lead in the packet decides, compressed payloads included.
    QTest::newRow("several payloads, one compressed")
        << multiplePayloads(9100, 5000, 4000000000u)
        << QList<quint32>{6100, 2000, 4000000000u - 3000};
    QTest::newRow("several payloads, one behind")
        << multiplePayloads(5300, 1500, 6000) << QList<quint32>{5300, 1500, 6000};
}

void AsfRetimerTest::timesMoveBackByTheirLead() {
    QFETCH(Packet, packet);
    QFETCH(QList<quint32>, expected);
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    QVERIFY(packet.bytes.size() < qsizetype(packetSize));
    const QByteArray retimed = retimer.packet(packet.bytes, 0); // padding left off, as MMS does
    QCOMPARE(retimed.size(), qsizetype(packetSize));
    QCOMPARE(retimed.sliced(packet.bytes.size()),
             QByteArray(retimed.size() - packet.bytes.size(), '\0'));
    QCOMPARE(u32(retimed, packet.sendTime), sendTime);
    QByteArray rest = retimed.first(packet.bytes.size());
    for (qsizetype i = 0; i < packet.times.size(); ++i) {
        QCOMPARE(u32(retimed, packet.times[i]), expected[i]);
        rest.replace(packet.times[i], 4, packet.bytes.sliced(packet.times[i], 4));
    }
    QCOMPARE(rest, packet.bytes); // nothing else changed
}

// A later payload closer to its send time lowers the shift, so that nothing arrives
// late; a larger lead after it does not raise it again.
void AsfRetimerTest::theShiftFollowsTheSmallestLead() {
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    const QList<std::pair<quint32, quint32>> timesAndRetimed = {
        {5100, 2000}, {6000, 2900}, {3000, 2000}, {5100, 4100}, {1500, 1500}, {2000, 2000}};
    const QList<std::int64_t> shifts = {3100, 3100, 1000, 1000, 0, 0};
    for (qsizetype i = 0; i < timesAndRetimed.size(); ++i) {
        const Packet p = singlePayload(timesAndRetimed[i].first);
        QCOMPARE(u32(retimer.packet(p.bytes, 40 * i), p.times[0]), timesAndRetimed[i].second);
        QCOMPARE(retimer.shift(), shifts[i]);
    }
}

// libVLC plays paced by the stream's own times, so send times go on as the server sent
// them, however the packets came, but for a step of 100 ms from the packet that makes the
// first picture whole (the demuxer knows a frame whole once the next one of its stream
// begins), when that comes within libVLC's buffering (400 ms of the first packet): its
// demuxer hands that picture on at once, not after its next step. Packets, by kind: k a key
// frame's start, c a frame's continuation, n the next frame's start, a a sound frame.
void AsfRetimerTest::sendTimesStepAheadForTheFirstPicture_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("kinds");
    QTest::addColumn<QList<quint32>>("sent");
    QTest::addColumn<QList<quint32>>("arrived"); // on the feed's clock
    QTest::addColumn<QList<quint32>>("expected");
    QTest::newRow("paced") << standardHead() << QByteArray("kcnnnnnn")
                           << QList<quint32>{1000, 1046, 1046, 1200, 1300, 1350, 1500, 1600}
                           << QList<quint32>{0, 46, 46, 200, 300, 350, 510, 700}
                           << QList<quint32>{1000, 1046, 1146, 1300, 1400, 1450, 1600, 1700};
    QTest::newRow("a first burst")
        << standardHead() << QByteArray("kcnnnn")
        << QList<quint32>{1000, 1046, 1046, 1400, 1900, 2000} << QList<quint32>{5, 5, 5, 5, 5, 255}
        << QList<quint32>{1000, 1046, 1146, 1500, 2000, 2100};
    QTest::newRow("joined between key frames")
        << standardHead() << QByteArray("cknn") << QList<quint32>{1000, 1100, 1140, 1600}
        << QList<quint32>{0, 100, 140, 600} << QList<quint32>{1000, 1100, 1240, 1700};
    // Sound played by then: the step would only take from its margin.
    QTest::newRow("the first picture after the buffering")
        << standardHead() << QByteArray("aaknn") << QList<quint32>{1000, 1300, 1350, 1400, 1500}
        << QList<quint32>{0, 300, 350, 400, 500} << QList<quint32>{1000, 1300, 1350, 1400, 1500};
    QTest::newRow("sound before the first picture")
        << standardHead() << QByteArray("aaa") << QList<quint32>{1000, 1023, 1046}
        << QList<quint32>{0, 23, 46} << QList<quint32>{1000, 1023, 1046};
    QTest::newRow("sound alone") << soundHead() << QByteArray("aaa")
                                 << QList<quint32>{1000, 1023, 1046} << QList<quint32>{0, 23, 46}
                                 << QList<quint32>{1000, 1123, 1146};
}

void AsfRetimerTest::sendTimesStepAheadForTheFirstPicture() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, kinds);
    QFETCH(QList<quint32>, sent);
    QFETCH(QList<quint32>, arrived);
    QFETCH(QList<quint32>, expected);
    AsfRetimer retimer;
    QVERIFY(retimer.start(head));
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const char kind = kinds[i];
        const Packet p = sentAt(kind == 'a'   ? singlePayload(4100 + sent[i], 2)
                                : kind == 'k' ? singlePayload(5100)
                                              : singlePayload(5100, 1, kind == 'c' ? 500 : 0),
                                sent[i]);
        QCOMPARE(u32(retimer.packet(p.bytes, arrived[i]), p.sendTime), expected[i]);
    }
}

// A server's clock that jumps between the fifth packet and the sixth: what libVLC gets
// carries on from before, as far on as the arrivals. Each payload is timed 300 ms after
// its packet's send time (a shift of 300 ms), so send and presentation times carry on
// alike, but for the step the send times take from the second packet on, which makes the
// first picture whole.
void AsfRetimerTest::timesCarryOnOverAJump_data() {
    QTest::addColumn<QList<quint32>>("sent");
    QTest::addColumn<QList<quint32>>("arrived");
    QTest::addColumn<QList<quint32>>("expected");
    const QList<quint32> paced = {0, 100, 200, 300, 400, 500, 600, 700};
    // The presentation times wrap at the third packet, the send times at the sixth; all
    // of it moves down by half the range.
    QTest::newRow("past 2^32 ms") << QList<quint32>{4294966796u, 4294966896u, 4294966996u,
                                                    4294967096u, 4294967196u, 0,
                                                    100,         200}
                                  << paced << QList<quint32>{2147483148u, 2147483248u, 2147483348u,
                                                             2147483448u, 2147483548u, 2147483648u,
                                                             2147483748u, 2147483848u};
    QTest::newRow("three hours ahead")
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 10801500, 10801600, 10801700} << paced
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
    QTest::newRow("an hour back") << QList<quint32>{3601000, 3601100, 3601200, 3601300,
                                                    3601400, 1500,    1600,    1700}
                                  << paced << QList<quint32>{3601000, 3601100, 3601200, 3601300,
                                                             3601400, 3601500, 3601600, 3601700};
    // Eight seconds of the stream after eight seconds without a packet: no jump.
    QTest::newRow("a gap the arrivals share")
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 9500, 9600, 9700}
        << QList<quint32>{0, 100, 200, 300, 400, 8500, 8600, 8700}
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 9500, 9600, 9700};
    // Send times a little out of order, as some muxers stamp them, are no jump: the
    // stream's clock would drift on at each.
    QTest::newRow("a small step back")
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 1100, 1200, 1300} << paced
        << QList<quint32>{1000, 1100, 1200, 1300, 1400, 1100, 1200, 1300};
}

void AsfRetimerTest::timesCarryOnOverAJump() {
    QFETCH(QList<quint32>, sent);
    QFETCH(QList<quint32>, arrived);
    QFETCH(QList<quint32>, expected);
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    QList<quint32> outSent;
    QList<quint32> outTimes;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Packet p = sentAt(singlePayload(sent[i] + 300, i == 0 ? keyFrame | 1 : 1), sent[i]);
        const QByteArray out = retimer.packet(p.bytes, arrived[i]);
        outSent.append(u32(out, p.sendTime));
        outTimes.append(u32(out, p.times[0]));
    }
    QList<quint32> steppedAhead = expected;
    for (qsizetype i = 1; i < steppedAhead.size(); ++i)
        steppedAhead[i] += 100;
    QCOMPARE(outSent, steppedAhead);
    QCOMPARE(outTimes, expected);
    QCOMPARE(retimer.shift(), 300);
}

// Stream 1 and 3 are video, 2 is audio. A payload hidden from the demuxer keeps its key
// frame flag and has stream number 0, which no stream has.
void AsfRetimerTest::videoWaitsForAKeyFrame() {
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    const QList<std::pair<char, char>> streamAndPassed = {
        {1, 0},                       // video before a key frame
        {2, 2},                       // audio passes at once
        {keyFrame | 1, keyFrame},     // a key frame joined in its middle (offset below)
        {keyFrame | 1, keyFrame | 1}, // a key frame's start: video from here on
        {1, 1},
        {3, 0}, // the other video stream waits for its own
        {keyFrame | 2, keyFrame | 2},
    };
    for (qsizetype i = 0; i < streamAndPassed.size(); ++i) {
        const auto [stream, passed] = streamAndPassed[i];
        const Packet p = singlePayload(5100, stream, i == 2 ? 500 : 0);
        const QByteArray out = retimer.packet(p.bytes, 0);
        QCOMPARE(out[streamNumberAt], passed);
        QCOMPARE(u32(out, p.times[0]), 2000u); // retimed all the same
    }
}

// In a packet of several payloads, video before its key frame is cut out, and what
// follows it moves up: libVLC's demuxer would lose its place after an unknown stream.
void AsfRetimerTest::hiddenPayloadsLeaveTheirPacket() {
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    const Packet p = multiplePayloads(5100, 5140, 5180, 0x01); // video, no key frame; audio
    const QByteArray out = retimer.packet(p.bytes, 0);
    QCOMPARE(out.size(), qsizetype(packetSize));
    constexpr qsizetype countAt = 8;
    QCOMPARE(quint8(out[countAt]), quint8(0x40 | 1)); // byte lengths, one payload left
    QCOMPARE(out[countAt + 1], char(0x02));           // the audio payload, moved up
    QCOMPARE(u32(out, countAt + 3), 5180u - preroll); // its time, retimed
    const qsizetype audioAt = p.times[2] - 2;         // its stream byte in the original
    const qsizetype audioSize = p.bytes.size() - audioAt;
    QCOMPARE(out.sliced(countAt + 1 + 6, audioSize - 6), p.bytes.sliced(audioAt + 6));
    QCOMPARE(out.sliced(countAt + 1 + audioSize),
             QByteArray(packetSize - countAt - 1 - audioSize, '\0'));
}

// Some servers flag every video payload as a key frame: where the coding's frame header
// tells an intra frame, it decides.
void AsfRetimerTest::aFramesOwnHeaderTellsAKeyFrame_data() {
    QTest::addColumn<QByteArray>("compression");
    QTest::addColumn<QByteArray>("interFrame");
    QTest::addColumn<QByteArray>("intraFrame");
    QTest::newRow("Windows Media Video 8")
        << QByteArray("WMV2") << QByteArray("\x80\x12") << QByteArray("\x3f\x12");
    QTest::newRow("Windows Media Video 7")
        << QByteArray("WMV1") << QByteArray("\x40\x12") << QByteArray("\x3f\x12");
    QTest::newRow("MS-MPEG4 v3") << QByteArray("MP43") << QByteArray("\x40\x12")
                                 << QByteArray("\x00\x12", 2);
}

void AsfRetimerTest::aFramesOwnHeaderTellsAKeyFrame() {
    QFETCH(QByteArray, compression);
    QFETCH(QByteArray, interFrame);
    QFETCH(QByteArray, intraFrame);
    AsfRetimer retimer;
    QVERIFY(retimer.start(
        head({filePropertiesObject(packetSize, packetSize),
              streamPropertiesObject(video, 1, compression), streamPropertiesObject(audio, 2)})));
    QCOMPARE(retimer.streams()[0].compression, compression);
    const auto passedStream = [&](const QByteArray& frame) {
        const QByteArray out =
            retimer.packet(singlePayload(5100, keyFrame | 1, 0, false, frame).bytes, 0);
        return out[streamNumberAt] & 0x7F;
    };
    QCOMPARE(passedStream(interFrame), 0); // flagged a key frame, and is none: hidden
    QCOMPARE(passedStream(interFrame), 0);
    QCOMPARE(passedStream(intraFrame), 1);
    QCOMPARE(passedStream(interFrame), 1); // from the key frame on, all passes
}

void AsfRetimerTest::unreadablePacketsPassUntouched_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray claimsMore = multiplePayloads(5200, 5300, 5400).bytes;
    claimsMore[8] = char(0x40 | 40); // forty payloads in a packet of three
    QTest::newRow("more payloads than bytes") << claimsMore;
    QByteArray longPayload = multiplePayloads(5200, 5300, 5400).bytes;
    longPayload[24] = char(200); // the first payload's length runs past the packet
    QTest::newRow("a payload past the packet") << longPayload;
    QTest::newRow("a lone byte") << QByteArray("\x08", 1);
}

void AsfRetimerTest::unreadablePacketsPassUntouched() {
    QFETCH(QByteArray, bytes);
    AsfRetimer retimer;
    QVERIFY(retimer.start(standardHead()));
    const QByteArray out = retimer.packet(bytes, 0);
    QCOMPARE(out.first(bytes.size()), bytes);
    QCOMPARE(out.size(), qsizetype(packetSize));
    QVERIFY(retimer.packet(QByteArray(packetSize + 1, '\0'), 0).isEmpty());
}

void AsfRetimerTest::chunks() {
    using Type = player::mmsh::Chunk::Type;
    const auto chunk = [](char type, const QByteArray& ext,
                          const QByteArray& payload) -> QByteArray {
        return QByteArray(1, '$') + type + le(ext.size() + payload.size(), 2) + ext + payload;
    };
    QByteArray stream = chunk('H', QByteArray(8, '\0'), "header") +
                        chunk('D', QByteArray(8, '\1'), "data") + chunk('M', {}, "meta") +
                        chunk('E', QByteArray(4, '\0'), {});
    const QByteArray whole = stream;
    QByteArray partial = whole.first(5);
    QVERIFY(!player::mmsh::takeChunk(partial));
    QCOMPARE(partial, whole.first(5)); // left for more bytes

    const QList<std::pair<Type, QByteArray>> expected = {
        {Type::Header, "header"}, {Type::Data, "data"}, {Type::Other, {}}, {Type::End, {}}};
    for (const auto& [type, payload] : expected) {
        const auto taken = player::mmsh::takeChunk(stream);
        QVERIFY(taken);
        QVERIFY(taken->type == type);
        QCOMPARE(taken->payload, payload);
    }
    QVERIFY(stream.isEmpty());

    QByteArray notFramed("HTTP/1.0 200 OK");
    QVERIFY(player::mmsh::takeChunk(notFramed)->type == Type::Invalid);
    QByteArray tooShort = QByteArray("$D") + le(3, 2) + "abc"; // shorter than its extension
    QVERIFY(player::mmsh::takeChunk(tooShort)->type == Type::Invalid);

    QVERIFY(player::mmsh::isFramed("application/x-mms-framed", {}));
    QVERIFY(player::mmsh::isFramed("text/plain", "$H"));
    QVERIFY(!player::mmsh::isFramed("video/x-ms-asf", "0&"));
}

void AsfRetimerTest::requests() {
    using player::mmsh::Request;
    const QUuid client = QUuid::createUuid();
    const QByteArray guid = client.toByteArray(QUuid::WithBraces);
    const QList<AsfRetimer::Stream> streams = {{1, AsfRetimer::StreamKind::Video, {}},
                                               {2, AsfRetimer::StreamKind::Audio, {}},
                                               {3, AsfRetimer::StreamKind::Video, {}}};
    const QUrl url(QStringLiteral("http://127.0.0.1:557/live?x=1"));
    const QNetworkRequest describe = player::mmsh::request(Request::Describe, url, client, streams);
    QCOMPARE(describe.url(), url);
    QCOMPARE(describe.rawHeader("User-Agent"), "NSPlayer/7.10.0.3059");
    QCOMPARE(describe.rawHeader("Pragma"), "no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,"
                                           "request-context=1,max-duration=0, xClientGUID=" +
                                               guid);

    // The first video and the first audio stream, the other video turned off.
    const QNetworkRequest play = player::mmsh::request(Request::Play, url, client, streams);
    QCOMPARE(play.rawHeader("Pragma"),
             "no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,request-context=2,"
             "max-duration=0, xClientGUID=" +
                 guid +
                 ", xPlayStrm=1, stream-switch-count=3, "
                 "stream-switch-entry=ffff:1:0 ffff:2:0 ffff:3:2 ");
    const QNetworkRequest live = player::mmsh::request(Request::Play, url, client, streams, true);
    QCOMPARE(live.rawHeader("Pragma"),
             "no-cache,rate=1.000000,request-context=2, xClientGUID=" + guid +
                 ", xPlayStrm=1, stream-switch-count=3, "
                 "stream-switch-entry=ffff:1:0 ffff:2:0 ffff:3:2 ");
}

QTEST_APPLESS_MAIN(AsfRetimerTest)
#include "tst_asfretimer.moc"
