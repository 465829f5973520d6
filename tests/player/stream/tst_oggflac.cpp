// FLAC in Ogg, unwrapped into native FLAC: chained songs made by ffmpeg come out as one
// stream that ffmpeg itself decodes whole.
#include "player/stream/oggflac.h"
#include "player/stream/oggpages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int rate = 44100;

// A tone of that many seconds, at that rate, as FLAC in Ogg of one chain.
QByteArray song(const QString& title, int seconds, int sampleRate = rate) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                      .arg(sampleRate)
                      .arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-metadata"),
                  QStringLiteral("title=") + title, QStringLiteral("-c:a"), QStringLiteral("flac"),
                  QStringLiteral("-f"), QStringLiteral("ogg"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

// Through the page cutter and the unwrapper, a KiB at a time, as the feed has them.
struct Unwrapped {
    QByteArray flac;
    bool failed = false;
};

Unwrapped unwrap(const QByteArray& ogg) {
    player::OggPages pages;
    player::OggFlac flac;
    Unwrapped out;
    for (qsizetype at = 0; at < ogg.size(); at += 1024)
        out.flac += flac.take(pages.take(
            QByteArrayView(ogg).sliced(at).first(std::min<qsizetype>(1024, ogg.size() - at))));
    out.failed = flac.failed();
    return out;
}

// The 16-bit stereo samples ffmpeg decodes from native FLAC, and what it said.
QByteArray decode(const QByteArray& flac, QByteArray& errors) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("flac"), QStringLiteral("-i"),
                  QStringLiteral("-"), QStringLiteral("-f"), QStringLiteral("s16le"),
                  QStringLiteral("-")});
    ffmpeg.write(flac);
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(60000);
    errors = ffmpeg.readAllStandardError();
    return ffmpeg.readAllStandardOutput();
}

} // namespace

class OggFlacTest : public QObject {
    Q_OBJECT

private slots:
    void chainsBecomeOneStream();
    void aChainOfAnotherRateEndsIt();
};

// Two songs of 3 s: the first timed page keeps its last frame alone (oggpages.h), some
// 0.9 s of the first song going; the rest decodes without a fault.
void OggFlacTest::chainsBecomeOneStream() {
    const QByteArray chained = song(QStringLiteral("One"), 3) + song(QStringLiteral("Two"), 3);
    QVERIFY(chained.startsWith("OggS"));
    const Unwrapped out = unwrap(chained);
    QVERIFY(!out.failed);
    QVERIFY(out.flac.startsWith("fLaC"));
    QCOMPARE(out.flac.count("fLaC"), 1);
    QByteArray errors;
    const QByteArray samples = decode(out.flac, errors);
    QCOMPARE(errors, QByteArray());
    const double seconds = double(samples.size()) / (rate * 4);
    qInfo("%.2f s decoded", seconds);
    QVERIFY2(seconds > 4.8 && seconds <= 6.0, qPrintable(QString::number(seconds)));
}

void OggFlacTest::aChainOfAnotherRateEndsIt() {
    const Unwrapped out =
        unwrap(song(QStringLiteral("One"), 3) + song(QStringLiteral("Two"), 3, 48000));
    QVERIFY(out.failed);
    QByteArray errors;
    const double seconds = double(decode(out.flac, errors).size()) / (rate * 4);
    QVERIFY2(seconds > 1.8 && seconds <= 3.0, qPrintable(QString::number(seconds)));
}

QTEST_GUILESS_MAIN(OggFlacTest)
#include "tst_oggflac.moc"
