// The player's own feed against the tests' stream server: which answers it takes, which
// it reads as playlists, which it leaves to libVLC's access and which fail, what it hands
// on, and that a reader never waits on an aborted feed.
#include "feed.h"
#include "streamserverfixture.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <chrono>
#include <future>

using player::Feed;
using player::FeedPipe;
using testing::StreamServer;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(FeedPipe::Verdict)

namespace {

const QByteArray filePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");

// Reads exactly size bytes, or fewer at the end of the stream.
QByteArray readExactly(FeedPipe& pipe, qsizetype size) {
    QByteArray bytes(size, '\0');
    qsizetype done = 0;
    while (done < size) {
        const qint64 count = pipe.read(bytes.data() + done, size - done);
        if (count <= 0)
            break;
        done += count;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace

class FeedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verdicts_data();
    void verdicts();
    void readsPlaylistsOnce();
    void handsOnTheStreamWithoutPreroll_data();
    void handsOnTheStreamWithoutPreroll();
    void abortWakesTheReader();

private:
    QString address(QString pattern) const;

    StreamServer m_server{{
        QStringLiteral("/live=live:clip"),
        QStringLiteral("/mms=mmsh:clip"),
        QStringLiteral("/moved=redirect:/live"),
        QStringLiteral("/elsewhere=redirect:mms://127.0.0.1:{port}/mms"),
        QStringLiteral("/list.asx=asx:http://127.0.0.1:{port}/live|mms://127.0.0.1/b"),
        QStringLiteral("/PlayList.aspx=aspx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/empty.asx=emptyasx"),
        QStringLiteral("/garbage=garbage"),
        QStringLiteral("/missing=status:404"),
        QStringLiteral("/close=close"),
        QStringLiteral("/truncated=truncated:clip"),
        QStringLiteral("/silent=silent"),
    }};
    quint16 m_refusedPort = 0;
    QThread m_thread;
};

QString FeedTest::address(QString pattern) const {
    return pattern.replace(QStringLiteral("{port}"), QString::number(m_server.port()))
        .replace(QStringLiteral("{refused}"), QString::number(m_refusedPort));
}

void FeedTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QTcpServer closed; // a port where nothing listens any more
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refusedPort = closed.serverPort();
    m_thread.start();
}

void FeedTest::cleanupTestCase() {
    m_thread.quit();
    m_thread.wait();
}

void FeedTest::verdicts_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<FeedPipe::Verdict>("verdict");
    using V = FeedPipe::Verdict;
    QTest::newRow("live ASF over http") << "http://127.0.0.1:{port}/live" << V::Accepted;
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms" << V::Accepted;
    QTest::newRow("mms") << "mms://127.0.0.1:{port}/mms" << V::Accepted;
    QTest::newRow("http to an mms server") << "http://127.0.0.1:{port}/mms" << V::Accepted;
    QTest::newRow("redirected") << "http://127.0.0.1:{port}/moved" << V::Accepted;
    QTest::newRow("a playlist") << "http://127.0.0.1:{port}/list.asx" << V::Playlist;
    QTest::newRow("a page naming a stream")
        << "http://127.0.0.1:{port}/PlayList.aspx" << V::Playlist;
    // What libVLC's access reads instead.
    QTest::newRow("a playlist of nothing") << "http://127.0.0.1:{port}/empty.asx" << V::Declined;
    QTest::newRow("not ASF") << "http://127.0.0.1:{port}/garbage" << V::Declined;
    QTest::newRow("redirected to mms") << "http://127.0.0.1:{port}/elsewhere" << V::Declined;
    QTest::newRow("mms, nothing listening") << "mms://127.0.0.1:{refused}/mms" << V::Declined;
    // What libVLC's access would fail on just the same.
    QTest::newRow("404") << "http://127.0.0.1:{port}/missing" << V::Failed;
    QTest::newRow("closed unanswered") << "http://127.0.0.1:{port}/close" << V::Failed;
    QTest::newRow("a header cut short") << "http://127.0.0.1:{port}/truncated" << V::Failed;
    QTest::newRow("nothing listening") << "http://127.0.0.1:{refused}/live" << V::Failed;
    QTest::newRow("mmsh, nothing listening") << "mmsh://127.0.0.1:{refused}/mms" << V::Failed;
}

void FeedTest::verdicts() {
    QFETCH(QString, url);
    QFETCH(FeedPipe::Verdict, verdict);
    Feed feed(m_thread, QUrl(address(url)));
    QCOMPARE(feed.pipe().waitForVerdict(), verdict);
    QCOMPARE(feed.pipe().playlist().isEmpty(), verdict != FeedPipe::Verdict::Playlist);
}

void FeedTest::readsPlaylistsOnce() {
    const int before = m_server.requestCount(QStringLiteral("/list.asx"));
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/list.asx"))));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Playlist);
    QCOMPARE(feed.pipe().playlist(),
             QStringList({address(QStringLiteral("http://127.0.0.1:{port}/live")),
                          QStringLiteral("mms://127.0.0.1/b")}));
    QCOMPARE(m_server.requestCount(QStringLiteral("/list.asx")) - before, 1);
}

void FeedTest::handsOnTheStreamWithoutPreroll_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("live ASF over http") << "http://127.0.0.1:{port}/live";
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms";
}

void FeedTest::handsOnTheStreamWithoutPreroll() {
    QFETCH(QString, url);
    const QString path = QUrl(address(url)).path();
    const int requestsBefore = m_server.requestCount(path);
    Feed feed(m_thread, QUrl(address(url)));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Accepted);
    const QByteArray start = readExactly(feed.pipe(), 24);
    const qsizetype headSize = player::AsfRetimer::headSize(start);
    QVERIFY(headSize > 0);
    const QByteArray head = start + readExactly(feed.pipe(), headSize - start.size());
    const qsizetype properties = head.indexOf(filePropertiesGuid);
    QVERIFY(properties > 0);
    QCOMPARE(qFromLittleEndian<quint64>(head.constData() + properties + 80), 0u);
    const quint32 packetSize = qFromLittleEndian<quint32>(head.constData() + properties + 92);
    QVERIFY(packetSize > 0);
    // Whole packets follow, from either framing.
    for (int i = 0; i < 25; ++i)
        QCOMPARE(readExactly(feed.pipe(), packetSize).size(), qsizetype(packetSize));
    const int requests = m_server.requestCount(path) - requestsBefore;
    QCOMPARE(requests, path == u"/mms" ? 2 : 1); // describe, then play
}

void FeedTest::abortWakesTheReader() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/silent"))));
    auto verdict = std::async(std::launch::async, [&] { return feed.pipe().waitForVerdict(); });
    // Give the reader time to wait; the server says nothing meanwhile.
    QVERIFY(verdict.wait_for(100ms) == std::future_status::timeout);
    feed.pipe().abort();
    QVERIFY(verdict.wait_for(10s) == std::future_status::ready);
    QCOMPARE(verdict.get(), FeedPipe::Verdict::Aborted);
    char byte = 0;
    QCOMPARE(feed.pipe().read(&byte, 1), -1);
}

QTEST_GUILESS_MAIN(FeedTest)
#include "tst_feed.moc"
