// The player's own feed against the tests' stream server: which answers it takes, and
// as what, which it reads as playlists and which fail, what it hands on, and that a
// reader never waits on an aborted feed.
#include "player/stream/asx.h"
#include "player/stream/feed.h"
#include "tests/support/streamserverfixture.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>

using player::Feed;
using player::FeedPipe;
using testing::StreamServer;
using namespace std::chrono_literals;

// These let QTest carry the two enums in the columns of verdicts_data and hand them back through
// QFETCH. The macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(FeedPipe::Verdict)
Q_DECLARE_METATYPE(FeedPipe::Format)

namespace {

// The bytes are in the order in which they lie in the stream, so indexOf can look for them in the
// head directly.
const QByteArray filePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");

// Reads exactly size bytes, or fewer at the end of the stream.
QByteArray readExactly(FeedPipe& pipe, qsizetype size) {
    QByteArray bytes(size, '\0');
    qsizetype done = 0;
    // One read may deliver less than was asked for, so reading goes on behind what has already
    // arrived.
    while (done < size) {
        const qint64 count = pipe.read(bytes.data() + done, size - done);
        // Zero and negative counts both end the loop, so an aborted pipe, whose read gives -1,
        // cannot keep it spinning.
        if (count <= 0)
            break;
        done += count;
    }
    // The buffer starts at full size, filled with zeros. Without this cut a short read would look
    // complete to callers that check the size.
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
    void playlistsLeadOnlyToStreams();
    void handsOnTheStreamWithoutPreroll_data();
    void handsOnTheStreamWithoutPreroll();
    void abortWakesTheReader();
    void anEndlessPageIsReadAsFarAsTheLimit();
    void aStreamJoinedOnMarkupIsNoPage();
    void httpsTrustsOnlyCertifiedServers();

private:
    // Fills in the ports, which are known only once initTestCase has run. The pattern is taken by
    // value because replace() changes the string in place.
    QString address(QString pattern) const;

    StreamServer m_server{{
        QStringLiteral("/live=live:clip"),
        QStringLiteral("/mms=mmsh:clip"),
        QStringLiteral("/moved=redirect:/live"),
        QStringLiteral("/elsewhere=redirect:mms://127.0.0.1:{port}/mms"),
        QStringLiteral("/tofile=redirect:file:///etc/passwd"),
        QStringLiteral("/tobarefile=redirect:file:/etc/passwd"),
        QStringLiteral("/toftp=redirect:ftp://127.0.0.1:{port}/x.asf"),
        QStringLiteral("/todevice=redirect:v4l2:///dev/video0"),
        QStringLiteral("/lf=lfhead:clip"),
        QStringLiteral("/quiet=mmshquiet:clip"),
        QStringLiteral("/mp3=sound:mp3"),
        QStringLiteral("/icy=sound:mp3:icy"),
        QStringLiteral("/ogg=sound:ogg"),
        QStringLiteral("/aac=sound:aac"),
        QStringLiteral("/tagged.mp3=id3:307200"),
        QStringLiteral("/bigtag.mp3=id3:268435455"),
        QStringLiteral("/oggstreams=oggstreams:8"),
        QStringLiteral("/asfstreams=asfstreams:clip:126"),
        QStringLiteral("/end-first=early:E"),
        QStringLiteral("/change-first=early:C"),
        QStringLiteral("/meta-first=early:M"),
        QStringLiteral("/list.asx=asx:http://127.0.0.1:{port}/live|mms://127.0.0.1/b"),
        QStringLiteral("/PlayList.aspx=aspx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/empty.asx=emptyasx"),
        QStringLiteral("/dir/mixed.asx=asx:file:///etc/passwd|v4l2:///dev/video0|screen://|"
                       "dshow://|/etc/passwd|http://127.0.0.1:1/a|mms://127.0.0.1:1/b|"
                       "MMSH://127.0.0.1:1/c|https://127.0.0.1:1/d|live/e.asf|"
                       "http://stream.invalid/f"),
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
    // The system picked this free port. The local server closes when this function returns, which
    // leaves a number where connections are refused.
    m_refusedPort = closed.serverPort();
    m_thread.start();
}

// Destroying a QThread that is still running aborts the program, so its event loop is told to end
// and the thread is waited for before the member goes away.
void FeedTest::cleanupTestCase() {
    m_thread.quit();
    m_thread.wait();
}

void FeedTest::verdicts_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<FeedPipe::Verdict>("verdict");
    QTest::addColumn<FeedPipe::Format>("format"); // of what is accepted
    using V = FeedPipe::Verdict;
    using F = FeedPipe::Format;
    QTest::newRow("live ASF over http") << "http://127.0.0.1:{port}/live" << V::Accepted << F::Asf;
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms" << V::Accepted << F::Asf;
    QTest::newRow("mms") << "mms://127.0.0.1:{port}/mms" << V::Accepted << F::Asf;
    QTest::newRow("http to an mms server")
        << "http://127.0.0.1:{port}/mms" << V::Accepted << F::Asf;
    QTest::newRow("redirected") << "http://127.0.0.1:{port}/moved" << V::Accepted << F::Asf;
    QTest::newRow("redirected to mms")
        << "http://127.0.0.1:{port}/elsewhere" << V::Accepted << F::Asf;
    QTest::newRow("mms describing nothing")
        << "mms://127.0.0.1:{port}/quiet" << V::Accepted << F::Asf;
    QTest::newRow("head lines ended by LF")
        << "http://127.0.0.1:{port}/lf" << V::Accepted << F::Asf;
    QTest::newRow("MP3 radio") << "http://127.0.0.1:{port}/mp3" << V::Accepted << F::MpegAudio;
    QTest::newRow("ICY answer") << "http://127.0.0.1:{port}/icy" << V::Accepted << F::MpegAudio;
    QTest::newRow("Ogg radio") << "http://127.0.0.1:{port}/ogg" << V::Accepted << F::Ogg;
    QTest::newRow("AAC radio") << "http://127.0.0.1:{port}/aac" << V::Accepted << F::Aac;
    QTest::newRow("MP3 after cover art of 300 KiB")
        << "http://127.0.0.1:{port}/tagged.mp3" << V::Accepted << F::MpegAudio;
    QTest::newRow("a playlist") << "http://127.0.0.1:{port}/list.asx" << V::Playlist << F::Asf;
    QTest::newRow("a page naming a stream")
        << "http://127.0.0.1:{port}/PlayList.aspx" << V::Playlist << F::Asf;
    QTest::newRow("a playlist of nothing")
        << "http://127.0.0.1:{port}/empty.asx" << V::Failed << F::Asf;
    QTest::newRow("not a stream") << "http://127.0.0.1:{port}/garbage" << V::Failed << F::Asf;
    QTest::newRow("404") << "http://127.0.0.1:{port}/missing" << V::Failed << F::Asf;
    QTest::newRow("closed unanswered") << "http://127.0.0.1:{port}/close" << V::Failed << F::Asf;
    QTest::newRow("a header cut short")
        << "http://127.0.0.1:{port}/truncated" << V::Failed << F::Asf;
    // Bounds a stream cannot be played within: refused before anything goes on.
    QTest::newRow("MP3 after a tag of 256 MiB")
        << "http://127.0.0.1:{port}/bigtag.mp3" << V::Failed << F::Asf;
    QTest::newRow("Ogg of 9 streams at once")
        << "http://127.0.0.1:{port}/oggstreams" << V::Failed << F::Asf;
    QTest::newRow("ASF of 128 streams")
        << "http://127.0.0.1:{port}/asfstreams" << V::Failed << F::Asf;
    QTest::newRow("nothing listening") << "http://127.0.0.1:{refused}/live" << V::Failed << F::Asf;
    QTest::newRow("mms, nothing listening")
        << "mms://127.0.0.1:{refused}/mms" << V::Failed << F::Asf;
    QTest::newRow("mmsh, nothing listening")
        << "mmsh://127.0.0.1:{refused}/mms" << V::Failed << F::Asf;
    // Refusals while the line stays open: they end the open at once.
    QTest::newRow("end before the header")
        << "http://127.0.0.1:{port}/end-first" << V::Failed << F::Asf;
    QTest::newRow("change before the header")
        << "http://127.0.0.1:{port}/change-first" << V::Failed << F::Asf;
    QTest::newRow("metadata before the header")
        << "http://127.0.0.1:{port}/meta-first" << V::Failed << F::Asf;
    // Only the network's own schemes are followed.
    QTest::newRow("redirected to a file")
        << "http://127.0.0.1:{port}/tofile" << V::Failed << F::Asf;
    QTest::newRow("redirected to file: without slashes")
        << "http://127.0.0.1:{port}/tobarefile" << V::Failed << F::Asf;
    QTest::newRow("redirected to ftp") << "http://127.0.0.1:{port}/toftp" << V::Failed << F::Asf;
    QTest::newRow("redirected to a camera")
        << "http://127.0.0.1:{port}/todevice" << V::Failed << F::Asf;
}

void FeedTest::verdicts() {
    QFETCH(QString, url);
    QFETCH(FeedPipe::Verdict, verdict);
    QFETCH(FeedPipe::Format, format);
    // The callback need not run on this thread, hence the atomic. It is declared before the feed
    // so that it outlives it, as the callback holds a reference.
    std::atomic<int> settled = 0;
    Feed feed(m_thread, QUrl(address(url)), [&] { ++settled; });
    // This blocks the test thread without running its events, which works because the shared
    // server answers without them.
    QCOMPARE(feed.pipe().waitForVerdict(), verdict);
    // The list must be filled for a Playlist verdict and empty for the others.
    QCOMPARE(feed.pipe().playlist().isEmpty(), verdict != FeedPipe::Verdict::Playlist);
    if (verdict == FeedPipe::Verdict::Accepted)
        QCOMPARE(feed.pipe().format(), format);
    // The callback may come a little after the waiting reader has been woken, so the count is
    // polled. A second call that has already come makes it 2, which never matches.
    QTRY_COMPARE(settled.load(), 1);
}

void FeedTest::readsPlaylistsOnce() {
    // verdicts() has asked for the same path already, so only the difference counts. One request
    // means that the answer which showed itself to be a playlist was also the one read, with no
    // second fetch.
    const int before = m_server.requestCount(QStringLiteral("/list.asx"));
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/list.asx"))));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Playlist);
    QCOMPARE(feed.pipe().playlist(),
             QStringList({address(QStringLiteral("http://127.0.0.1:{port}/live")),
                          QStringLiteral("mms://127.0.0.1/b")}));
    QCOMPARE(m_server.requestCount(QStringLiteral("/list.asx")) - before, 1);
}

// Entries are streams the feed reads, relative ones taken from the playlist's address:
// never a local file, a device, a camera, the screen, or a name that cannot resolve.
void FeedTest::playlistsLeadOnlyToStreams() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/dir/mixed.asx"))));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Playlist);
    QCOMPARE(feed.pipe().playlist(),
             QStringList(
                 {address(QStringLiteral("http://127.0.0.1:{port}/etc/passwd")),
                  QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("mms://127.0.0.1:1/b"),
                  QStringLiteral("MMSH://127.0.0.1:1/c"), QStringLiteral("https://127.0.0.1:1/d"),
                  address(QStringLiteral("http://127.0.0.1:{port}/dir/live/e.asf"))}));
}

void FeedTest::handsOnTheStreamWithoutPreroll_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("live ASF over http") << "http://127.0.0.1:{port}/live";
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms";
}

void FeedTest::handsOnTheStreamWithoutPreroll() {
    QFETCH(QString, url);
    // The path is the key under which the server counts requests, whatever the scheme of the
    // address.
    const QString path = QUrl(address(url)).path();
    const int requestsBefore = m_server.requestCount(path);
    Feed feed(m_thread, QUrl(address(url)));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Accepted);
    // An ASF header object opens with a 16-byte GUID and an 8-byte size, so 24 bytes are enough
    // for headSize to work out the length of the head.
    const QByteArray start = readExactly(feed.pipe(), 24);
    const qsizetype headSize = player::AsfRetimer::headSize(start);
    QVERIFY(headSize > 0);
    // The pipe gives bytes once and in order, so the 24 already taken are kept and only the rest
    // is read: a head of 5000 bytes leaves 4976.
    const QByteArray head = start + readExactly(feed.pipe(), headSize - start.size());
    const qsizetype properties = head.indexOf(filePropertiesGuid);
    // Not found gives -1, and 0 is ruled out as well because the GUID of the header object itself
    // stands there.
    QVERIFY(properties > 0);
    // The preroll lies 80 bytes into the file properties object: GUID 16, size 8, file id 16, then
    // five fields of 8 bytes each. It must read 0 whatever the server sent.
    QCOMPARE(qFromLittleEndian<quint64>(head.constData() + properties + 80), 0u);
    // Behind the 8 bytes of preroll and 4 of flags, 80 + 8 + 4 = 92, comes the smallest packet
    // size, taken here as the size of every packet.
    const quint32 packetSize = qFromLittleEndian<quint32>(head.constData() + properties + 92);
    // With a size of 0 the loop below would compare 0 with 0 and pass without reading a thing.
    QVERIFY(packetSize > 0);
    // Whole packets follow, from either framing.
    for (int i = 0; i < 25; ++i)
        QCOMPARE(readExactly(feed.pipe(), packetSize).size(), qsizetype(packetSize));
    // Counted only after packets have arrived, so that the request to play has been made by then.
    const int requests = m_server.requestCount(path) - requestsBefore;
    QCOMPARE(requests, path == u"/mms" ? 2 : 1); // describe, then play
}

void FeedTest::abortWakesTheReader() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/silent"))));
    // The launch policy matters: a deferred call would not start by itself, and wait_for would
    // report deferred instead of timeout. The future is declared after the feed, so on an early
    // return its destructor waits for the thread while the feed still exists.
    auto verdict = std::async(std::launch::async, [&] { return feed.pipe().waitForVerdict(); });
    // Give the reader time to wait; the server says nothing meanwhile.
    QVERIFY(verdict.wait_for(100ms) == std::future_status::timeout);
    feed.pipe().abort();
    // The limit of ten seconds tells a reader that was woken from one still waiting for the
    // server.
    QVERIFY(verdict.wait_for(10s) == std::future_status::ready);
    QCOMPARE(verdict.get(), FeedPipe::Verdict::Aborted);
    char byte = 0;
    // Reading after an abort returns -1 at once, not the 0 of an ended stream, and does not wait.
    QCOMPARE(feed.pipe().read(&byte, 1), -1);
}

// A page that never ends is read up to the limit, not waited for.
void FeedTest::anEndlessPageIsReadAsFarAsTheLimit() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Nothing marks an end here: no Content-Length, no closing ASX tag and no closed connection.
    // The spaces alone fill maxPlaylistBytes, so with the entry in front of them the body is sure
    // to go past the limit.
    const QByteArray page =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
        "<ASX VERSION=\"3.0\"><ENTRY><REF HREF=\"mms://127.0.0.1:1/x\"/></ENTRY>" +
        QByteArray(player::maxPlaylistBytes, ' ');
    // This server lives on the test thread and answers only while that thread handles events.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, page] {
            socket->readAll();
            socket->write(page); // and the connection stays open
        });
    });
    Feed feed(
        m_thread,
        QUrl(QStringLiteral("http://127.0.0.1:%1/PlayList.aspx?TVO=-1").arg(server.serverPort())));
    // Polling runs the events that the server above needs. A plain waitForVerdict() would block
    // this thread, and the request would never be answered.
    QTRY_COMPARE(feed.pipe().playlist(), QStringList{QStringLiteral("mms://127.0.0.1:1/x")});
}

// A radio server starts a listener within a frame, here on a "<": the frames that follow
// tell a stream, not a page.
void FeedTest::aStreamJoinedOnMarkupIsNoPage() {
    QByteArray frame = QByteArray::fromHex("fffb9064"); // MPEG-1 layer III, 128 kbit/s
    for (int i = 0; frame.size() < 417; ++i)
        frame.append(char(i * 37 % 251)); // sound data: control bytes among the rest
    const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n<" +
                              frame.right(100) + frame.repeated(8);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
            socket->readAll();
            socket->write(answer); // and the connection stays open
        });
    });
    std::atomic<bool> settled = false;
    Feed feed(m_thread, QUrl(QStringLiteral("http://127.0.0.1:%1/radio").arg(server.serverPort())),
              [&] { settled = true; });
    QTRY_VERIFY(settled);
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Accepted);
    QCOMPARE(feed.pipe().format(), FeedPipe::Format::MpegAudio);
}

// An https server with a certificate of the test's own: refused until that certificate
// is trusted, then read as any other.
void FeedTest::httpsTrustsOnlyCertifiedServers() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    const QString certificate = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QFile keyFile(key), certificateFile(certificate);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    const QSslCertificate serverCertificate(&certificateFile, QSsl::Pem);
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(serverCertificate);
    serving.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));

    // The head of an answer, then MPEG audio frames (MPEG-1 layer III, 128 kbit/s).
    QByteArray frame(417, '\x55');
    frame.replace(0, 4, QByteArray::fromHex("fffb9064"));
    const QByteArray answer =
        "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + frame.repeated(8);
    QSslServer server;
    server.setSslConfiguration(serving);
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
        auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection());
        connect(socket, &QSslSocket::readyRead, socket, [socket, answer] {
            socket->readAll();
            socket->write(answer);
        });
    });
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QUrl url(QStringLiteral("https://127.0.0.1:%1/radio").arg(server.serverPort()));

    // The server answers on this thread: the verdict is waited for with its events.
    std::atomic<bool> settled = false;
    {
        Feed feed(m_thread, url, [&] { settled = true; });
        QTRY_VERIFY_WITH_TIMEOUT(settled, 20000);
        QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Failed);
    }
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(serverCertificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Another port: the client keeps what it made for the first with the trust it had.
    server.close();
    QVERIFY(server.listen(QHostAddress::LocalHost));
    url.setPort(server.serverPort());
    settled = false;
    Feed feed(m_thread, url, [&] { settled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(settled, 20000);
    const FeedPipe::Verdict verdict = feed.pipe().waitForVerdict();
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(verdict, FeedPipe::Verdict::Accepted);
    QCOMPARE(feed.pipe().format(), FeedPipe::Format::MpegAudio);
}

// The sockets and polling here need an application object with an event loop, but no windows.
QTEST_GUILESS_MAIN(FeedTest)
#include "tst_feed.moc"
