// An Ogg stream cut into whole pages as its bytes come, whatever their pieces, read back
// by ffmpeg's own Ogg reader: nothing of it lost but the sound before the first timed
// page's last packet, and nothing taken for a page that is none.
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
// setup, then a page for each second.
QByteArray toneStream(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("tone.ogg"));
    run(QStringLiteral("ffmpeg"),
        QStringLiteral("-hide_banner -loglevel error -y -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100:duration=4 -ac 2 -c:a libvorbis "
                       "-b:a 96k -f ogg")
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

private:
    QTemporaryDir m_dir;
    QByteArray m_stream;
    QByteArray m_whole; // the stream, taken at once
};

QTEST_GUILESS_MAIN(OggPagesTest)
#include "tst_oggpages.moc"
