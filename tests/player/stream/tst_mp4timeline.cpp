// A fragmented MP4's times across HLS timelines: a new timeline's fragments start where the
// old one's latest track ended, every track by the same time, in pieces of any size, and
// nothing else changes; boxes that lie pass as they came.
#include "player/stream/mp4timeline.h"

#include <QTest>

using player::Mp4Timeline;

namespace {

QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

QByteArray be64(quint64 value) {
    return be32(quint32(value >> 32)) + be32(quint32(value));
}

QByteArray box(const QByteArray& type, const QByteArray& body) {
    return be32(quint32(8 + body.size())) + type + body;
}

QByteArray fullBox(const QByteArray& type, int version, quint32 flags, const QByteArray& body) {
    return box(type, be32(quint32(version) << 24 | flags) + body);
}

struct Track {
    quint32 id;
    quint32 timescale;
    quint32 defaultDuration; // of its samples, in the index
};

// An init section: a track header and media header of each track, and their defaults.
QByteArray init(const QList<Track>& tracks) {
    QByteArray traks;
    QByteArray trexes;
    for (const Track& track : tracks) {
        const QByteArray tkhd =
            fullBox("tkhd", 0, 3,
                    be32(0) + be32(0) + be32(track.id) + be32(0) + be32(0) + QByteArray(60, 0));
        const QByteArray mdhd =
            fullBox("mdhd", 0, 0, be32(0) + be32(0) + be32(track.timescale) + be32(0) + be32(0));
        traks += box("trak", tkhd + box("mdia", mdhd));
        trexes +=
            fullBox("trex", 0, 0,
                    be32(track.id) + be32(1) + be32(track.defaultDuration) + be32(0) + be32(0));
    }
    return box("ftyp", "iso6") + box("moov", traks + box("mvex", trexes));
}

struct Run {
    quint32 track;
    quint64 time;             // its decode time
    QList<quint32> durations; // of each sample; empty: count samples of the default
    quint32 count = 0;
};

// A fragment header and its media data: each run in a track fragment of its own.
QByteArray fragment(const QList<Run>& runs) {
    QByteArray trafs;
    for (const Run& run : runs) {
        QByteArray samples;
        for (const quint32 duration : run.durations)
            samples += be32(duration) + be32(10);
        const bool named = !run.durations.isEmpty();
        const quint32 count = named ? quint32(run.durations.size()) : run.count;
        if (!named)
            for (quint32 i = 0; i < count; ++i)
                samples += be32(10);
        trafs += box(
            "traf", fullBox("tfhd", 0, 0x20000, be32(run.track)) +
                        fullBox("tfdt", 1, 0, be64(run.time)) +
                        fullBox("trun", 0, named ? 0x301 : 0x201, be32(count) + be32(0) + samples));
    }
    return box("moof", fullBox("mfhd", 0, 0, be32(1)) + trafs) + box("mdat", QByteArray(40, 'm'));
}

const QList<Track> tracks{{1, 12800, 512}, {2, 44100, 1024}};

// Two seconds of both tracks from the given times: pictures of 512 ticks named, and 88
// sound frames of the index's 1,024 (2.043 s).
QByteArray twoSeconds(quint64 video, quint64 audio) {
    return fragment({{1, video, QList<quint32>(50, 512)}, {2, audio, {}, 88}});
}

QByteArray inPieces(Mp4Timeline& timeline, const QByteArray& bytes, qsizetype piece) {
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        out += timeline.take(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    return out;
}

} // namespace

class Mp4TimelineTest : public QObject {
    Q_OBJECT

private slots:
    void followsOnAcrossANewTimeline_data();
    void followsOnAcrossANewTimeline();
    void passesLyingBoxes_data();
    void passesLyingBoxes();
};

void Mp4TimelineTest::followsOnAcrossANewTimeline_data() {
    QTest::addColumn<qsizetype>("piece");
    QTest::newRow("whole parts") << qsizetype(1 << 20);
    QTest::newRow("a byte at a time") << qsizetype(1);
    QTest::newRow("100 bytes at a time") << qsizetype(100);
}

// 100 s in, then a new timeline from 0 s after an init section of its own: the video ended
// at 102 s, the sound at 102.0434 s, so both tracks go on from there; the next fragment of
// the new timeline moves as far. A new init section within a timeline moves nothing.
void Mp4TimelineTest::followsOnAcrossANewTimeline() {
    QFETCH(qsizetype, piece);
    Mp4Timeline timeline;
    const QByteArray index = init(tracks);
    const QList<std::pair<bool, QByteArray>> parts{{false, index},
                                                   {false, twoSeconds(1'280'000, 4'410'000)},
                                                   {false, index},
                                                   {true, twoSeconds(0, 0)},
                                                   {false, twoSeconds(25'600, 88'200)}};
    QByteArray out;
    for (const auto& [newTimeline, bytes] : parts) {
        timeline.startPart(newTimeline);
        out += inPieces(timeline, bytes, piece);
    }
    QCOMPARE(out, index + twoSeconds(1'280'000, 4'410'000) + index +
                      twoSeconds(1'306'155, 4'500'112) + twoSeconds(1'331'755, 4'588'312));
}

void Mp4TimelineTest::passesLyingBoxes_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray moofHead = be32(0) + "moof";
    QTest::newRow("a box of size 0, to the end") << QByteArray(moofHead + twoSeconds(0, 0));
    QTest::newRow("a box smaller than its head") << QByteArray(be32(7) + "moof" + twoSeconds(0, 0));
    QTest::newRow("a fragment header of 2^64 - 1 bytes")
        << QByteArray(be32(1) + "moof" + be64(~quint64(0)) + twoSeconds(0, 0));
    QTest::newRow("a fragment header of 5 MiB")
        << box("moof", fullBox("mfhd", 0, 0, be32(1)) + QByteArray(5 << 20, 'x'));
    QTest::newRow("a run of 2^32 - 1 samples")
        << box("moof", box("traf", fullBox("tfhd", 0, 0, be32(1)) +
                                       fullBox("tfdt", 1, 0, be64(~quint64(0))) +
                                       fullBox("trun", 0, 0xF05, be32(~quint32(0)))));
    QTest::newRow("boxes inside that overrun their fragment")
        << box("moof", be32(1000) + "traf" + fullBox("tfhd", 0, 0, be32(1)));
    QTest::newRow("a decode time cut short")
        << box("moof", box("traf", fullBox("tfhd", 0, 0, be32(1)) + box("tfdt", "\x01")));
}

// Whether the timeline moves or not, a stream of lying boxes after a good fragment comes
// back as long as it went in; unmoved, as it was.
void Mp4TimelineTest::passesLyingBoxes() {
    QFETCH(QByteArray, bytes);
    for (const bool newTimeline : {false, true}) {
        Mp4Timeline timeline;
        timeline.startPart(false);
        const QByteArray before = init(tracks) + twoSeconds(1'280'000, 4'410'000);
        QCOMPARE(timeline.take(before), before);
        timeline.startPart(newTimeline);
        const QByteArray out = inPieces(timeline, bytes, 1000);
        if (newTimeline)
            QCOMPARE(out.size(), bytes.size());
        else
            QCOMPARE(out, bytes);
    }
}

QTEST_APPLESS_MAIN(Mp4TimelineTest)
#include "tst_mp4timeline.moc"
