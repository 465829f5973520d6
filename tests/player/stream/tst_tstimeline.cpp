// A transport stream's times across HLS timelines: the new one's clock references and PES
// times follow on from the old one's, in pieces of any size, and nothing else changes.
#include "player/stream/tstimeline.h"

#include <QTest>

using player::TsTimeline;

namespace {

constexpr qint64 second = 90000;

// A packet of pid with a clock reference (base) in its adaptation field, or none (-1), and
// a PES start with a presentation time and a decoding time (-1 for none).
QByteArray packet(int pid, qint64 clock, qint64 pts = -1, qint64 dts = -1) {
    QByteArray bytes(188, '\xFF');
    bytes[0] = 0x47;
    bytes[1] = char((pts >= 0 ? 0x40 : 0) | (pid >> 8));
    bytes[2] = char(pid);
    bytes[3] = char(clock >= 0 ? 0x30 : 0x10);
    qsizetype at = 4;
    if (clock >= 0) {
        bytes[4] = 7;
        bytes[5] = 0x10;
        bytes[6] = char(clock >> 25);
        bytes[7] = char(clock >> 17);
        bytes[8] = char(clock >> 9);
        bytes[9] = char(clock >> 1);
        bytes[10] = char((clock & 1) << 7 | 0x7E);
        bytes[11] = 0;
        at = 12;
    }
    if (pts >= 0) {
        const auto time = [&](qsizetype where, int prefix, qint64 t) {
            bytes[where] = char(prefix << 4 | ((t >> 30) & 7) << 1 | 1);
            bytes[where + 1] = char(t >> 22);
            bytes[where + 2] = char(((t >> 15) & 0x7F) << 1 | 1);
            bytes[where + 3] = char(t >> 7);
            bytes[where + 4] = char((t & 0x7F) << 1 | 1);
        };
        const QByteArray head = QByteArray::fromHex("000001e00000");
        bytes.replace(at, head.size(), head);
        bytes[at + 6] = char(0x80);
        bytes[at + 7] = char(dts >= 0 ? 0xC0 : 0x80);
        bytes[at + 8] = char(dts >= 0 ? 10 : 5);
        time(at + 9, dts >= 0 ? 3 : 2, pts);
        if (dts >= 0)
            time(at + 14, 1, dts);
    }
    return bytes;
}

qint64 clockOf(const QByteArray& p) {
    return qint64(quint8(p[6])) << 25 | qint64(quint8(p[7])) << 17 | qint64(quint8(p[8])) << 9 |
           qint64(quint8(p[9])) << 1 | quint8(p[10]) >> 7;
}

qint64 timeAt(const QByteArray& p, qsizetype at) {
    return qint64((quint8(p[at]) >> 1) & 7) << 30 | qint64(quint8(p[at + 1])) << 22 |
           qint64(quint8(p[at + 2]) >> 1) << 15 | qint64(quint8(p[at + 3])) << 7 |
           quint8(p[at + 4]) >> 1;
}

// Fed in pieces of size bytes.
QByteArray fed(TsTimeline& timeline, const QByteArray& bytes, qsizetype size) {
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        out += timeline.take(bytes.mid(at, size));
    return out;
}

} // namespace

class TsTimelineTest : public QObject {
    Q_OBJECT

private slots:
    void leavesOneTimelineAsItIs_data();
    void leavesOneTimelineAsItIs();
    void followsOnAtANewTimeline();
    void wrapsAt33Bits();
    void dropsAPacketCutAtASegmentsEnd();
};

void TsTimelineTest::leavesOneTimelineAsItIs_data() {
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::newRow("whole packets") << qsizetype(188);
    QTest::newRow("1 byte at a time") << qsizetype(1);
    QTest::newRow("pieces across packets") << qsizetype(1000);
}

void TsTimelineTest::leavesOneTimelineAsItIs() {
    QFETCH(qsizetype, pieceSize);
    QByteArray stream;
    for (int i = 0; i < 20; ++i)
        stream += packet(256, 100 * second + i * 3600) +
                  packet(257, -1, 100 * second + i * 3600, 99 * second) + packet(17, -1);
    TsTimeline timeline;
    timeline.startSegment(false);
    QCOMPARE(fed(timeline, stream, pieceSize), stream);
}

// Times jumping back 100 s, as an encoder's that started again: the new timeline's first
// clock reference comes a frame (3,600 ticks) after the old one's last, and its PES times
// move by the same.
void TsTimelineTest::followsOnAtANewTimeline() {
    TsTimeline timeline;
    timeline.startSegment(false);
    const QByteArray old = packet(256, 100 * second) + packet(256, -1, 100 * second + 63000) +
                           packet(256, 104 * second);
    QCOMPARE(timeline.take(old), old);
    timeline.startSegment(true);
    const QByteArray after = timeline.take(
        QByteArray(packet(256, 1260) + packet(256, -1, 64260, 60660) + packet(257, -1, 64000)));
    QCOMPARE(after.size(), 3 * 188);
    const qint64 moved = 104 * second + 3600 - 1260;
    QCOMPARE(clockOf(after.first(188)), 104 * second + 3600);
    QCOMPARE(timeAt(after.sliced(188, 188), 13), 64260 + moved);
    QCOMPARE(timeAt(after.sliced(188, 188), 18), 60660 + moved);
    QCOMPARE(timeAt(after.sliced(376), 13), 64000 + moved);
    // The rest of the packets is untouched: the marker bits, the extension, the payload.
    QCOMPARE(after.sliced(188 + 13, 5).toHex().left(1), QByteArray("3"));
    QCOMPARE(after.sliced(11, 177), packet(256, 1260).sliced(11));
    // The next segment of the same timeline moves as much.
    timeline.startSegment(false);
    QCOMPARE(clockOf(timeline.take(packet(256, 2 * second))), 2 * second + moved);
}

void TsTimelineTest::wrapsAt33Bits() {
    const qint64 top = (qint64(1) << 33) - 1800;
    TsTimeline timeline;
    timeline.startSegment(false);
    timeline.take(packet(256, top));
    timeline.startSegment(true);
    QCOMPARE(clockOf(timeline.take(packet(256, 5 * second))), 1800);
}

void TsTimelineTest::dropsAPacketCutAtASegmentsEnd() {
    TsTimeline timeline;
    timeline.startSegment(false);
    const QByteArray whole = packet(256, second);
    QCOMPARE(timeline.take(QByteArray(whole + whole.first(100))), whole);
    timeline.startSegment(false);
    QCOMPARE(timeline.take(whole), whole);
}

QTEST_GUILESS_MAIN(TsTimelineTest)
#include "tst_tstimeline.moc"
