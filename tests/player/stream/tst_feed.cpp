// The player's own feed against the tests' stream server: which answers it takes, and
// as what, which it reads as playlists and which fail, what it hands on, and that a
// reader never waits on an aborted feed.
#include "player/stream/feed.h"
#include "player/stream/playlist.h"
#include "tests/support/streamserverfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

using player::Feed;
using player::FeedPipe;
using testing::StreamServer;
using namespace std::chrono_literals;

// Both enums are column types in the table of verdicts(), where QTest keeps the cells by meta-type
// and QFETCH takes them out again.
Q_DECLARE_METATYPE(FeedPipe::Verdict)
Q_DECLARE_METATYPE(FeedPipe::Format)

namespace {

// The offsets used below count from the first of these 16 bytes. With 16 bytes of id, 8 of object
// size and 56 of other fields, the preroll is at 80 (8 bytes); 4 bytes of flags follow at 88, and
// the smallest packet size is at 92.
const QByteArray filePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");

// Reads exactly size bytes, or fewer at the end of the stream.
QByteArray readExactly(FeedPipe& pipe, qsizetype size) {
    // The buffer has its full size from the start, so that reads can write straight into it; what
    // stays unfilled is cut off at the end.
    QByteArray bytes(size, '\0');
    qsizetype done = 0;
    while (done < size) {
        // One read may bring fewer bytes than asked for, so each next one goes on behind the last.
        // Asked for 1000 and given 600, the loop asks for the remaining 400 at offset 600.
        const qint64 count = pipe.read(bytes.data() + done, size - done);
        // Nothing more comes after the end or an abort, and asking again would loop without end.
        if (count <= 0)
            break;
        done += count;
    }
    // Without this the zeros of the unfilled rest would count as stream bytes. Callers compare the
    // size of the result to learn whether the stream was long enough.
    bytes.truncate(done);
    return bytes;
}

// The feed's verdict, waited for at most limit: Aborted when none came by then.
FeedPipe::Verdict verdictWithin(Feed& feed, std::chrono::seconds limit) {
    // waitForVerdict takes no limit of its own, so it runs on another thread and the limit is put
    // on its future. The lambda refers to the caller's feed, which is sound because get() below
    // joins it before this returns.
    auto verdict = std::async(std::launch::async, [&] { return feed.pipe().waitForVerdict(); });
    if (verdict.wait_for(limit) != std::future_status::ready)
        feed.pipe().abort(); // ends the wait
    // After an abort this is reached too, since the abort wakes the waiting thread. Leaving
    // without the abort would hang, because the future of std::async waits for its thread when it
    // is destroyed.
    return verdict.get();
}

// Everything up to the end of the stream, in reads of pieceSize; what came before an abort.
QByteArray readToEnd(FeedPipe& pipe, qsizetype pieceSize) {
    // Blocks for as long as the stream goes on, so for a stream without an end it has to run on
    // another thread, with an abort to stop it.
    QByteArray bytes;
    QByteArray piece(pieceSize, '\0');
    // Zero and negative counts both end the loop. Only count bytes are appended, since the rest of
    // the piece still holds what an earlier, longer read left there.
    for (qint64 count; (count = pipe.read(piece.data(), pieceSize)) > 0;)
        bytes.append(piece.constData(), count);
    return bytes;
}

// readToEnd on another thread, for at most limit: the feed is aborted when its end does
// not come by then. Whether it came.
bool readsToEnd(Feed& feed, QByteArray& bytes, std::chrono::seconds limit,
                qsizetype pieceSize = 4096) {
    // The lambda holds references to the feed and to pieceSize, a parameter of this function; they
    // stay valid because get() waits for the thread on both paths.
    auto reading =
        std::async(std::launch::async, [&] { return readToEnd(feed.pipe(), pieceSize); });
    // Noted before the abort: afterwards the reading finishes as well, and the two cases could no
    // longer be told apart.
    const bool ended = reading.wait_for(limit) == std::future_status::ready;
    if (!ended)
        feed.pipe().abort(); // lets the reader go
    bytes = reading.get();
    return ended;
}

// The ASF packet size its head gives, or 0.
quint32 packetSizeOf(const QByteArray& head) {
    // indexOf gives -1 when the id is missing. Position 0 is no match either, since a head opens
    // with the header object's own id and this object lies within it.
    const qsizetype properties = head.indexOf(filePropertiesGuid);
    // The size field takes bytes 92 to 95 after the id's start, so 96 bytes must be there before
    // it is read. A head cut short gives 0, which callers refuse.
    return properties > 0 && head.size() >= properties + 96
               ? qFromLittleEndian<quint32>(head.constData() + properties + 92)
               : 0;
}

// tinyproxy on a free loopback port with a configuration of its own, logging each request,
// for the life of the object.
class Tinyproxy {
public:
    // When a step fails the constructor returns early without a process. Nothing is thrown:
    // listening() then stays false, and the test fails on that.
    Tinyproxy() {
        QTcpServer probe;
        // Listening without naming a port lets the system choose a free one.
        if (!m_folder.isValid() || !probe.listen(QHostAddress::LocalHost))
            return;
        m_port = probe.serverPort();
        // The port has to be given up before the proxy starts, or the proxy could not bind it.
        probe.close();
        QFile config(m_folder.filePath(QStringLiteral("tinyproxy.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The log goes to a file in the object's own folder, so log() shows the requests of this
        // one proxy and not those of an earlier row.
        config.write("Port " + QByteArray::number(m_port) +
                     "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                     "LogLevel Info\nLogFile \"" +
                     QFile::encodeName(logPath()) + "\"\n");
        // QFile buffers what is written. Closing puts the whole text on disk before the proxy,
        // another process, reads it.
        config.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -d tinyproxy stays in the foreground, so the process held here is the proxy itself
        // and terminate() reaches it. start() returns before the proxy listens, which is why the
        // test polls listening().
        m_process.start(QStringLiteral("tinyproxy"),
                        {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    }
    // Asks the proxy to end, and kills it when it has not done so after 5 s. The last wait sees
    // the process gone before the members are destroyed. If none was started, these calls do
    // nothing and return at once.
    ~Tinyproxy() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    // Both conditions count: a connection alone could be answered by another program on that port,
    // and a running process may not listen yet. One call can block for up to a second, so it is
    // meant to be polled.
    bool listening() const {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        return m_process.state() == QProcess::Running && socket.waitForConnected(1000);
    }
    // A log that does not exist yet reads as empty, so a test can poll for a line without treating
    // that as an error.
    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString logPath() const { return m_folder.filePath(QStringLiteral("tinyproxy.log")); }

    // Declared before the process, so destroyed after it: the folder with the configuration and
    // the log is removed only once the process object is gone.
    QTemporaryDir m_folder;
    quint16 m_port = 0;
    QProcess m_process;
};

// Sets the environment's proxy variables for the life of the object.
class ProxyEnvironment {
public:
    // The old values are read in the initialiser list, before the body overwrites them. The
    // environment belongs to the whole process, so an object of this class has to exist before the
    // feed that is to see the proxy.
    ProxyEnvironment(const QByteArray& proxy, const QByteArray& noProxy)
        : m_proxy(qgetenv("http_proxy"))
        , m_noProxy(qgetenv("no_proxy")) {
        qputenv("http_proxy", proxy);
        qputenv("no_proxy", noProxy);
    }
    // Runs on every way out of the test, a failed QCOMPARE's return included, so that later tests
    // don't go through a proxy that is gone.
    ~ProxyEnvironment() {
        qputenv("http_proxy", m_proxy);
        qputenv("no_proxy", m_noProxy);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    const QByteArray m_proxy;
    const QByteArray m_noProxy;
};

} // namespace

// One stream server and one feed thread serve all the tests; each feed made here is given
// m_thread. Tests against m_server may block their own thread while they wait. Tests that answer
// from a QTcpServer or QSslServer of their own may not: those sockets live on the test's thread,
// so they wait with QTRY macros, which process events, and ask for the verdict only once the feed
// has settled.
class FeedTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs initTestCase first, cleanupTestCase last and the other slots in the order
    // declared here. A slot ending in _data fills the table for the test of the same name, which
    // then runs once for each row.
    void initTestCase();
    void cleanupTestCase();
    void verdicts_data();
    void verdicts();
    void radioPlaylistsLeadOnlyToStreams_data();
    void radioPlaylistsLeadOnlyToStreams();
    void titlesAreTold_data();
    void titlesAreTold();
    void metadataIsNotHandedOn();
    void readsPlaylistsOnce();
    void playlistsLeadOnlyToStreams();
    void handsOnTheStreamWithoutPreroll_data();
    void handsOnTheStreamWithoutPreroll();
    void aKeptOpenPlaylistIsReadAtOnce();
    void relativeEntriesComeFromTheFinalAddress();
    void aSizedStreamEndsWithItsLastPacket();
    void aSlowReaderGetsEveryByte();
    void goesThroughTheEnvironmentsProxy_data();
    void goesThroughTheEnvironmentsProxy();
    void abortWakesTheReader();
    void anEndlessPageIsReadAsFarAsTheLimit();
    void anEndlessCompressedPageIsReadAsFarAsTheLimit();
    void aStreamJoinedOnMarkupIsNoPage();
    void httpsTrustsOnlyCertifiedServers();
    void anMp4WithItsIndexFirstIsSkippedAheadIn();

private:
    // Takes its pattern by value because QString::replace changes the string in place.
    QString address(QString pattern) const;

    // Each entry is a path, an equals sign and the kind of answer, with its arguments after
    // colons; a bar parts lines, titles or playlist entries. Some arguments are tied to numbers in
    // the tests: the 40 of /packets is the packet count aSizedStreamEndsWithItsLastPacket expects,
    // and the 5 of /burst.mp3 is the repeated(5) in aSlowReaderGetsEveryByte. Change both sides
    // together.
    StreamServer m_server{{
        QStringLiteral("/live=live:clip"),
        QStringLiteral("/mms=mmsh:clip"),
        QStringLiteral("/moved=redirect:/live"),
        QStringLiteral("/elsewhere=redirect:mms://127.0.0.1:{port}/mms"),
        QStringLiteral("/tofile=redirect:file:///etc/passwd"),
        QStringLiteral("/tobarefile=redirect:file:/etc/passwd"),
        // Where a stream really answers, were the scheme not read.
        QStringLiteral("/toftp=redirect:ftp://127.0.0.1:{port}/live"),
        QStringLiteral("/todevice=redirect:v4l2:///dev/video0"),
        QStringLiteral("/lf=lfhead:clip"),
        QStringLiteral("/quiet=mmshquiet:clip"),
        QStringLiteral("/mp3=sound:mp3"),
        QStringLiteral("/icy=sound:mp3:icy"),
        QStringLiteral("/ogg=sound:ogg"),
        QStringLiteral("/aac=sound:aac"),
        QStringLiteral("/opus=sound:opus"),
        QStringLiteral("/oggflac=sound:oggflac"),
        QStringLiteral("/flac=sound:flac"),
        QStringLiteral("/titled.mp3=icymeta:mp3:16000:StreamTitle='Band - One';|"
                       "StreamTitle='Two';StreamUrl='';"),
        QStringLiteral("/titled.aac=icymeta:aac:8192:StreamTitle='AAC';"),
        QStringLiteral("/titled-icy=icymeta:mp3/icy:8192:StreamTitle='Over ICY';"),
        QStringLiteral("/metaint0=icymeta:mp3:0:StreamTitle='x';"),
        QStringLiteral("/metaint1=icymeta:mp3:1:StreamTitle='x';"),
        QStringLiteral("/metaint2g=icymeta:mp3:2147483648:StreamTitle='x';"),
        QStringLiteral("/binarymeta=icymeta:mp3:256:binary:4080"),
        QStringLiteral("/chain.opus=oggchain:opus:First|Second"),
        QStringLiteral("/radio.m3u=text:audio/x-mpegurl:#EXTM3U|#EXTINF:-1,Live|"
                       "http://127.0.0.1:{port}/mp3"),
        QStringLiteral("/radio2.m3u=text:audio/mpegurl:http://127.0.0.1:{port}/mp3"),
        QStringLiteral("/radio.pls=text:audio/x-scpls:[playlist]|NumberOfEntries=1|"
                       "File1=http://127.0.0.1:{port}/mp3|Title1=Live"),
        QStringLiteral("/plain.m3u=text:text/plain:#EXTM3U|http://127.0.0.1:{port}/mp3"),
        QStringLiteral("/octet.pls=text:application/octet-stream:[playlist]|"
                       "File1=http://127.0.0.1:{port}/mp3"),
        QStringLiteral("/moved.pls=redirect:lists/here.pls"),
        QStringLiteral("/lists/here.pls=text:audio/x-scpls:[playlist]|File1=file:///etc/passwd|"
                       "File2=data:audio/mpeg;base64,AAAA|File3=../mp3|File4=http://radio.invalid/|"
                       "File5=mms://127.0.0.1:1/b"),
        QStringLiteral("/moved.m3u=redirect:lists/here.m3u"),
        QStringLiteral("/lists/here.m3u=text:audio/x-mpegurl:#EXTM3U|file:///etc/passwd|"
                       "data:,x|live/a.mp3|https://127.0.0.1:1/d"),
        QStringLiteral("/hls.m3u=text:audio/x-mpegurl:#EXTM3U|#EXT-X-TARGETDURATION:2|"
                       "#EXTINF:2.0,|seg0.ts"),
        QStringLiteral("/chain.ogg=oggchain:ogg:Vorbis one|Vorbis two"),
        QStringLiteral("/chain.oggflac=oggchain:oggflac:Flac one|Flac two"),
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
        QStringLiteral("/chunked=chunked+live:clip"),
        QStringLiteral("/chunkext=chunkext+live:clip"),
        // Kept open: only the last chunk ends them.
        QStringLiteral("/chunked.asx=chunked+keepalive+asx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/chunkext.asx=chunkext+keepalive+asx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/continue=continue+live:clip"),
        QStringLiteral("/kept.asx=keepalive+asx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/textfirst.aspx=text:text/html:Now on the air, click below.|"
                       "<ASX VERSION=\"3.0\"><ENTRY><REF HREF=\"http://127.0.0.1:{port}/live\"/>"
                       "</ENTRY></ASX>"),
        QStringLiteral("/gzip.asx=gzip+asx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/deflate.asx=deflate+asx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/gzip.aspx=gzip+aspx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/deflate.aspx=deflate+aspx:http://127.0.0.1:{port}/live"),
        QStringLiteral("/moved301=redirect:301:/live"),
        QStringLiteral("/moved303=redirect:303:/live"),
        QStringLiteral("/moved307=redirect:307:/live"),
        QStringLiteral("/moved308=redirect:308:/live"),
        QStringLiteral("/hop1=redirect:/live"),
        QStringLiteral("/hop2=redirect:/hop1"),
        QStringLiteral("/hop3=redirect:/hop2"),
        QStringLiteral("/hop4=redirect:/hop3"),
        QStringLiteral("/hop5=redirect:/hop4"),
        QStringLiteral("/up/moved=redirect:sub/dir/list.asx"),
        QStringLiteral("/up/sub/dir/list.asx=asx:goodsub"),
        QStringLiteral("/up/sub/dir/goodsub=live:clip"),
        QStringLiteral("/packets=keepalive+packets:clip:40"),
        QStringLiteral("/burst.mp3=soundburst:mp3:5"),
        QStringLiteral("/proxied=live:clip"),
        QStringLiteral("/direct=live:clip"),
        QStringLiteral("/live.ts=video:ts"),
        QStringLiteral("/joined.ts=video:ts:1000"),
        QStringLiteral("/live.mp4=video:fmp4"),
        QStringLiteral("/indexfirst.mp4=videofile:faststart"),
        QStringLiteral("/indexlast.mp4=videofile:indexlast"),
        QStringLiteral("/huge.mp4=mp4boxes:huge"),
    }};
    // Filled in by initTestCase, put in place of {refused} by address().
    quint16 m_refusedPort = 0;
    // Has to be running before the first feed is made, and stopped before it is destroyed: Qt ends
    // the program when a running QThread is destroyed.
    QThread m_thread;
};

QString FeedTest::address(QString pattern) const {
    return pattern.replace(QStringLiteral("{port}"), QString::number(m_server.port()))
        .replace(QStringLiteral("{refused}"), QString::number(m_refusedPort));
}

void FeedTest::initTestCase() {
    // A failure here makes QTest skip the test functions, so none of them has to check that the
    // server runs.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QTcpServer closed; // a port where nothing listens any more
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The number is kept while the socket is not: it closes at the end of this method, and
    // connections to the port are refused from then on.
    m_refusedPort = closed.serverPort();
    m_thread.start();
}

void FeedTest::cleanupTestCase() {
    // quit() only asks the thread's event loop to end; wait() is what makes sure the thread has
    // finished before m_thread is destroyed.
    m_thread.quit();
    m_thread.wait();
}

// The format column means something only in rows that expect Accepted. verdicts() does not compare
// it in the others, where F::Asf merely fills the cell.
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
    QTest::newRow("Opus radio") << "http://127.0.0.1:{port}/opus" << V::Accepted << F::OggOpus;
    QTest::newRow("FLAC in Ogg") << "http://127.0.0.1:{port}/oggflac" << V::Accepted << F::OggFlac;
    QTest::newRow("native FLAC") << "http://127.0.0.1:{port}/flac" << V::Accepted << F::Flac;
    QTest::newRow("MP3 with titles between")
        << "http://127.0.0.1:{port}/titled.mp3" << V::Accepted << F::MpegAudio;
    QTest::newRow("AAC with titles between")
        << "http://127.0.0.1:{port}/titled.aac" << V::Accepted << F::Aac;
    QTest::newRow("ICY answer with titles between")
        << "http://127.0.0.1:{port}/titled-icy" << V::Accepted << F::MpegAudio;
    // Metadata intervals out of reason, and a block that is no text before the stream
    // was known.
    QTest::newRow("metadata every 0 bytes")
        << "http://127.0.0.1:{port}/metaint0" << V::Failed << F::Asf;
    QTest::newRow("metadata every byte")
        << "http://127.0.0.1:{port}/metaint1" << V::Failed << F::Asf;
    QTest::newRow("metadata every 2 GiB")
        << "http://127.0.0.1:{port}/metaint2g" << V::Failed << F::Asf;
    QTest::newRow("metadata of binary")
        << "http://127.0.0.1:{port}/binarymeta" << V::Failed << F::Asf;
    // The route's 307200 bytes are 300 × 1024. The first frame lies behind all of them, so the
    // format can't be told from the first few KiB of the answer.
    QTest::newRow("MP3 after cover art of 300 KiB")
        << "http://127.0.0.1:{port}/tagged.mp3" << V::Accepted << F::MpegAudio;
    QTest::newRow("a playlist") << "http://127.0.0.1:{port}/list.asx" << V::Playlist << F::Asf;
    QTest::newRow("a page naming a stream")
        << "http://127.0.0.1:{port}/PlayList.aspx" << V::Playlist << F::Asf;
    QTest::newRow("m3u, audio/x-mpegurl")
        << "http://127.0.0.1:{port}/radio.m3u" << V::Playlist << F::Asf;
    QTest::newRow("m3u, audio/mpegurl")
        << "http://127.0.0.1:{port}/radio2.m3u" << V::Playlist << F::Asf;
    QTest::newRow("pls, audio/x-scpls")
        << "http://127.0.0.1:{port}/radio.pls" << V::Playlist << F::Asf;
    QTest::newRow("m3u, text/plain")
        << "http://127.0.0.1:{port}/plain.m3u" << V::Playlist << F::Asf;
    QTest::newRow("pls, application/octet-stream")
        << "http://127.0.0.1:{port}/octet.pls" << V::Playlist << F::Asf;
    QTest::newRow("HLS is no radio playlist")
        << "http://127.0.0.1:{port}/hls.m3u" << V::Failed << F::Asf;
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
    // ASF numbers its streams from 1 to 127, so 128 is the smallest count that has to be refused.
    // The retimer's own test covers the same border, with 127 taken and 128 not.
    QTest::newRow("ASF of 128 streams")
        << "http://127.0.0.1:{port}/asfstreams" << V::Failed << F::Asf;
    // {refused} is the port that initTestCase opened and closed again, so the connection itself
    // fails and no answer is ever read.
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
    QTest::newRow("301") << "http://127.0.0.1:{port}/moved301" << V::Accepted << F::Asf;
    QTest::newRow("303") << "http://127.0.0.1:{port}/moved303" << V::Accepted << F::Asf;
    QTest::newRow("307") << "http://127.0.0.1:{port}/moved307" << V::Accepted << F::Asf;
    QTest::newRow("308") << "http://127.0.0.1:{port}/moved308" << V::Accepted << F::Asf;
    // /hop4 leads over /hop3, /hop2 and /hop1 to /live, which makes four redirects, the most that
    // are followed.
    QTest::newRow("4 redirects") << "http://127.0.0.1:{port}/hop4" << V::Accepted << F::Asf;
    // One hop more than the row above. /live would still answer at the end of the chain, so it is
    // the count alone that fails this one.
    QTest::newRow("5 redirects") << "http://127.0.0.1:{port}/hop5" << V::Failed << F::Asf;
    // HTTP/1.1's manners of answering.
    QTest::newRow("chunked live ASF") << "http://127.0.0.1:{port}/chunked" << V::Accepted << F::Asf;
    QTest::newRow("chunked live ASF, chunk extensions")
        << "http://127.0.0.1:{port}/chunkext" << V::Accepted << F::Asf;
    QTest::newRow("chunked playlist")
        << "http://127.0.0.1:{port}/chunked.asx" << V::Playlist << F::Asf;
    QTest::newRow("chunked playlist, chunk extensions")
        << "http://127.0.0.1:{port}/chunkext.asx" << V::Playlist << F::Asf;
    QTest::newRow("100 Continue first")
        << "http://127.0.0.1:{port}/continue" << V::Accepted << F::Asf;
    QTest::newRow("gzip playlist") << "http://127.0.0.1:{port}/gzip.asx" << V::Playlist << F::Asf;
    QTest::newRow("deflate playlist")
        << "http://127.0.0.1:{port}/deflate.asx" << V::Playlist << F::Asf;
    QTest::newRow("gzip page") << "http://127.0.0.1:{port}/gzip.aspx" << V::Playlist << F::Asf;
    QTest::newRow("deflate page") << "http://127.0.0.1:{port}/deflate.aspx" << V::Playlist
                                  << F::Asf;
    QTest::newRow("a line of text before the playlist")
        << "http://127.0.0.1:{port}/textfirst.aspx" << V::Playlist << F::Asf;
    // Today's containers; an MP4 that cannot be read in order, or whose boxes are broken,
    // is refused at once, the line left open.
    QTest::newRow("MPEG-TS") << "http://127.0.0.1:{port}/live.ts" << V::Accepted << F::MpegTs;
    QTest::newRow("MPEG-TS joined within a packet")
        << "http://127.0.0.1:{port}/joined.ts" << V::Accepted << F::MpegTs;
    QTest::newRow("fragmented MP4") << "http://127.0.0.1:{port}/live.mp4" << V::Accepted << F::Mp4;
    QTest::newRow("MP4, its index first")
        << "http://127.0.0.1:{port}/indexfirst.mp4" << V::Accepted << F::Mp4;
    QTest::newRow("MP4, its index last")
        << "http://127.0.0.1:{port}/indexlast.mp4" << V::Failed << F::Asf;
    QTest::newRow("MP4, its index of 2^64-1 bytes")
        << "http://127.0.0.1:{port}/huge.mp4" << V::Failed << F::Asf;
}

// libVLC reads an MP4 whose samples follow its index only from a stream it may skip ahead
// in, and one of fragments only from one it may not: it would look for fragments to the
// stream's end. Its reader skips ahead to where it asks, never back.
void FeedTest::anMp4WithItsIndexFirstIsSkippedAheadIn() {
    // Makes a feed of its own for each path, and asks skipsAhead only after the verdict, when the
    // container is known.
    const auto skips = [&](const QString& path) {
        Feed feed(m_thread, QUrl(m_server.url(path)));
        return verdictWithin(feed, 20s) == FeedPipe::Verdict::Accepted && feed.pipe().skipsAhead();
    };
    QVERIFY(skips(QStringLiteral("/indexfirst.mp4")));
    QVERIFY(!skips(QStringLiteral("/live.mp4")));
    QVERIFY(!skips(QStringLiteral("/live.ts")));

    const QUrl url(m_server.url(QStringLiteral("/indexfirst.mp4")));
    Feed whole(m_thread, url);
    QCOMPARE(verdictWithin(whole, 20s), FeedPipe::Verdict::Accepted);
    // Reads the first 300000 bytes in order and keeps the last 100000 of them, offsets 200000 to
    // 299999. The file has to be at least that long, since sliced may not start past the end.
    const QByteArray expected = readExactly(whole.pipe(), 300000).sliced(200000);
    Feed skipping(m_thread, url);
    QCOMPARE(verdictWithin(skipping, 20s), FeedPipe::Verdict::Accepted);
    QCOMPARE(readExactly(skipping.pipe(), 1000).size(), 1000);
    // The target counts from the stream's start, not from the reader's place: 1000 bytes have been
    // read, so this passes over 199000.
    QVERIFY(skipping.pipe().skipTo(200000));
    // One byte before the reader's place is already refused. The refusal must not move the reader
    // either, as the comparison below reads on from 200000.
    QVERIFY(!skipping.pipe().skipTo(199999));
    QCOMPARE(readExactly(skipping.pipe(), 100000), expected);
    QVERIFY(!skipping.pipe().skipTo(100000000)); // past its end
}

void FeedTest::verdicts() {
    QFETCH(QString, url);
    QFETCH(FeedPipe::Verdict, verdict);
    QFETCH(FeedPipe::Format, format);
    // Atomic because the callback need not run on the test's thread. It is declared before the
    // feed and so destroyed after it, which keeps the captured reference valid for as long as the
    // feed can call back.
    std::atomic<int> settled = 0;
    Feed feed(m_thread, QUrl(address(url)), [&] { ++settled; });
    QCOMPARE(verdictWithin(feed, 20s), verdict);
    // Holds both ways: a playlist verdict comes with at least one entry, and any other verdict
    // with none.
    QCOMPARE(feed.pipe().playlist().isEmpty(), verdict != FeedPipe::Verdict::Playlist);
    if (verdict == FeedPipe::Verdict::Accepted)
        QCOMPARE(feed.pipe().format(), format);
    // The callback may come a little after the verdict has woken the waiting thread, so its count
    // is polled for instead of being read once.
    QTRY_COMPARE(settled.load(), 1);
}

void FeedTest::titlesAreTold_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("titles"); // in this order, others between allowed
    // The server's blocks take turns every 2 s, its Ogg chains every 4 s.
    QTest::newRow("MP3, icecast2's blocks")
        << "/titled.mp3" << QStringList{u"Band - One"_qs, u"Two"_qs, u"Band - One"_qs};
    QTest::newRow("AAC") << "/titled.aac" << QStringList{u"AAC"_qs};
    QTest::newRow("an ICY answer") << "/titled-icy" << QStringList{u"Over ICY"_qs};
    // The third title checks that a title heard before is told again when it returns. At 4 s a
    // chain it is due after about 8 s, within the 15 s that titlesAreTold waits.
    QTest::newRow("chained Opus") << "/chain.opus"
                                  << QStringList{u"First"_qs, u"Second"_qs, u"First"_qs};
    QTest::newRow("chained Vorbis")
        << "/chain.ogg" << QStringList{u"Vorbis one"_qs, u"Vorbis two"_qs};
    QTest::newRow("chained FLAC in Ogg")
        << "/chain.oggflac" << QStringList{u"Flac one"_qs, u"Flac two"_qs};
}

void FeedTest::titlesAreTold() {
    QFETCH(QString, path);
    QFETCH(QStringList, titles);
    // Guards told, which the title callback appends to while the test's thread looks through it.
    // Both are declared before the feed so that they outlive it.
    std::mutex mutex;
    QStringList told;
    // Looks for the wanted titles as a subsequence: next counts how many have been found in order,
    // and titles that don't fit are passed over. If Two, Band - One, Two, Band - One were told and
    // Band - One, Two, Band - One are wanted, next goes 0, 1, 2, 3 and the result is true. The
    // bounds test comes first, so that titles[next] isn't read once all are found.
    const auto saw = [&] {
        std::lock_guard lock(mutex);
        qsizetype next = 0;
        for (const QString& title : told)
            next += next < titles.size() && title == titles[next];
        return next == titles.size();
    };
    Feed feed(m_thread, QUrl(m_server.url(path)), {}, {}, [&](const QString& title) {
        std::lock_guard lock(mutex);
        told.append(title);
    });
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Accepted);
    // The stream has to be read while the titles are awaited. The pipe holds a limited amount, and
    // once it is full no more is taken from the server, so later titles would never come.
    auto reading = std::async(std::launch::async, [&] { return readToEnd(feed.pipe(), 4096); });
    QTRY_VERIFY2_WITH_TIMEOUT(saw(), qPrintable(told.join(u'|')), 15000);
    // These streams go on without an end. The abort stops the reader, and get() joins it before
    // the feed is destroyed.
    feed.pipe().abort();
    reading.get();
}

// What is handed on of a stream with titles between is the stream's sound alone, byte
// for byte as the same server sends it without them.
void FeedTest::metadataIsNotHandedOn() {
    // That is 49152 bytes. With a block after every 16000 bytes of sound, the range passes the
    // blocks at 16000, 32000 and 48000.
    const qsizetype size = 48 * 1024; // three blocks' worth at icecast2's interval
    Feed plain(m_thread, QUrl(m_server.url(QStringLiteral("/mp3"))));
    Feed titled(m_thread, QUrl(m_server.url(QStringLiteral("/titled.mp3"))));
    QCOMPARE(verdictWithin(titled, 20s), FeedPipe::Verdict::Accepted);
    QCOMPARE(verdictWithin(plain, 20s), FeedPipe::Verdict::Accepted);
    const QByteArray sound = readExactly(titled.pipe(), size);
    // Checked before the contents, as two streams that both ended early could be equal and prove
    // nothing.
    QCOMPARE(sound.size(), size);
    // A single metadata byte left in, or a sound byte taken out, would shift all that follows and
    // make the two differ.
    QVERIFY(sound == readExactly(plain.pipe(), size));
}

void FeedTest::readsPlaylistsOnce() {
    // Other tests ask the shared server for the same path, so only the difference between two
    // counts says something about this feed.
    const int before = m_server.requestCount(QStringLiteral("/list.asx"));
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/list.asx"))));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Playlist);
    QCOMPARE(feed.pipe().playlist(),
             QStringList({address(QStringLiteral("http://127.0.0.1:{port}/live")),
                          QStringLiteral("mms://127.0.0.1/b")}));
    // One request shows that the entries were read from the very answer that was found to be a
    // playlist, without fetching it again.
    QCOMPARE(m_server.requestCount(QStringLiteral("/list.asx")) - before, 1);
}

// Entries are streams the feed reads, relative ones taken from the playlist's address:
// never a local file, a device, a camera, the screen, or a name that cannot resolve.
void FeedTest::playlistsLeadOnlyToStreams() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/dir/mixed.asx"))));
    QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Playlist);
    // Six of the eleven entries are left, in their order. The bare "/etc/passwd" is a relative
    // address here and so becomes a path on the server that sent the list, not a local file.
    // "live/e.asf" is taken from /dir/. MMSH in capitals is accepted and keeps its spelling, and
    // the name under .invalid is dropped.
    QCOMPARE(feed.pipe().playlist(),
             QStringList(
                 {address(QStringLiteral("http://127.0.0.1:{port}/etc/passwd")),
                  QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("mms://127.0.0.1:1/b"),
                  QStringLiteral("MMSH://127.0.0.1:1/c"), QStringLiteral("https://127.0.0.1:1/d"),
                  address(QStringLiteral("http://127.0.0.1:{port}/dir/live/e.asf"))}));
}

void FeedTest::radioPlaylistsLeadOnlyToStreams_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("entries");
    // /moved.pls leads to /lists/here.pls, so "../mp3" is taken from /lists/ and gives /mp3. The
    // file, data and .invalid entries are left out.
    QTest::newRow("pls") << "http://127.0.0.1:{port}/moved.pls"
                         << QStringList{u"http://127.0.0.1:{port}/mp3"_qs,
                                        u"mms://127.0.0.1:1/b"_qs};
    // "live/a.mp3" gives /lists/live/a.mp3, as the list came from /lists/. Taken from the first
    // address, /moved.m3u, it would have been /live/a.mp3.
    QTest::newRow("m3u") << "http://127.0.0.1:{port}/moved.m3u"
                         << QStringList{u"http://127.0.0.1:{port}/lists/live/a.mp3"_qs,
                                        u"https://127.0.0.1:1/d"_qs};
}

// As an ASX's: relative entries from where the list finally came from, and never a local
// file, data, or a name that cannot resolve.
void FeedTest::radioPlaylistsLeadOnlyToStreams() {
    QFETCH(QString, url);
    QFETCH(QStringList, entries);
    Feed feed(m_thread, QUrl(address(url)));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Playlist);
    // By reference, so that the expected entries themselves get the server's port before they are
    // compared.
    for (QString& entry : entries)
        entry = address(entry);
    QCOMPARE(feed.pipe().playlist(), entries);
}

void FeedTest::handsOnTheStreamWithoutPreroll_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("live ASF over http") << "http://127.0.0.1:{port}/live";
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms";
    QTest::newRow("chunked") << "http://127.0.0.1:{port}/chunked";
    QTest::newRow("chunked, chunk extensions") << "http://127.0.0.1:{port}/chunkext";
    QTest::newRow("100 Continue first") << "http://127.0.0.1:{port}/continue";
}

void FeedTest::handsOnTheStreamWithoutPreroll() {
    QFETCH(QString, url);
    const QString path = QUrl(address(url)).path();
    // Taken before the feed is made, since it may send its request at once.
    const int requestsBefore = m_server.requestCount(path);
    Feed feed(m_thread, QUrl(address(url)));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Accepted);
    // An ASF object opens with 16 bytes of id and 8 of size. These 24 bytes are the least from
    // which headSize can tell how long the head is.
    const QByteArray start = readExactly(feed.pipe(), 24);
    const qsizetype headSize = player::AsfRetimer::headSize(start);
    QVERIFY(headSize > 0);
    // The head runs up to the first packet, with the start of the data object counted in, so the
    // packets can be read directly after it.
    const QByteArray head = start + readExactly(feed.pipe(), headSize - start.size());
    const qsizetype properties = head.indexOf(filePropertiesGuid);
    QVERIFY(properties > 0);
    // The preroll's place, 80 bytes after the id. The feed is to hand on 0 there, whatever the
    // server sent.
    QCOMPARE(qFromLittleEndian<quint64>(head.constData() + properties + 80), 0u);
    const quint32 packetSize = qFromLittleEndian<quint32>(head.constData() + properties + 92);
    QVERIFY(packetSize > 0);
    // Whole packets follow, from either framing.
    for (int i = 0; i < 25; ++i)
        QCOMPARE(readExactly(feed.pipe(), packetSize).size(), qsizetype(packetSize));
    const int requests = m_server.requestCount(path) - requestsBefore;
    QCOMPARE(requests, path == u"/mms" ? 2 : 1); // describe, then play
}

// A playlist of known length on a connection the server keeps open is read once it is
// whole, not when the connection closes: it does not.
void FeedTest::aKeptOpenPlaylistIsReadAtOnce() {
    QElapsedTimer clock;
    // -1 stands for not settled yet, since 0 ms would be a possible time.
    std::atomic<qint64> settledMs = -1;
    clock.start();
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/kept.asx"))),
              [&] { settledMs = clock.elapsed(); });
    QTRY_VERIFY_WITH_TIMEOUT(settledMs >= 0, 5000);
    qInfo("read after %lld ms", qlonglong(settledMs.load()));
    // The connection stays open after the playlist, so a feed that waited for it to close would
    // settle far later than this, or not at all.
    QVERIFY2(settledMs < 500, "the playlist waited for more than its length");
    QCOMPARE(feed.pipe().playlist(),
             QStringList{address(QStringLiteral("http://127.0.0.1:{port}/live"))});
}

// After a relative redirect, a relative entry is taken from where the playlist came from.
void FeedTest::relativeEntriesComeFromTheFinalAddress() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/up/moved"))));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Playlist);
    // /up/moved leads to /up/sub/dir/list.asx, and its entry "goodsub" belongs beside that file.
    // Taken from the first address it would have been /up/goodsub, which the server has no route
    // for.
    QCOMPARE(feed.pipe().playlist(),
             QStringList{address(QStringLiteral("http://127.0.0.1:{port}/up/sub/dir/goodsub"))});
}

// An ASF answer of known length, its connection kept open after it: every packet is
// handed on, then the end, without waiting for the connection to close.
void FeedTest::aSizedStreamEndsWithItsLastPacket() {
    QElapsedTimer clock;
    clock.start();
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/packets"))));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Accepted);
    QByteArray stream;
    const bool ended = readsToEnd(feed, stream, 10s);
    qInfo("%lld bytes, ended after %lld ms", qlonglong(stream.size()), qlonglong(clock.elapsed()));
    QVERIFY2(ended, "no end after the last packet");
    // The whole stream is in memory here, so its own start tells where the packets begin.
    const qsizetype headSize = player::AsfRetimer::headSize(stream);
    QVERIFY(headSize > 0);
    // first() may not be asked for more than there is. The smaller of the two keeps a stream that
    // ended within its head from overrunning, and the next check can then fail properly.
    const quint32 size = packetSizeOf(stream.first(std::min(headSize, stream.size())));
    QVERIFY(size > 0);
    // Exactly the 40 packets of the route: a lost packet, a partial one or bytes after the last
    // would each change the difference.
    QCOMPARE(stream.size() - headSize, 40 * qsizetype(size));
}

// More than the pipe holds arrives at once: the reading stops at the server while the pipe
// is full, and the reader, coming late and reading in small pieces, gets every byte in
// order.
void FeedTest::aSlowReaderGetsEveryByte() {
    const QDir cache(StreamServer::cacheDir());
    // Sorted by time, the newest first, so that the sound used is the latest one in the cache if
    // older ones are still there.
    const QStringList sounds =
        cache.entryList({QStringLiteral("sound-*.mp3")}, QDir::Files, QDir::Time);
    QVERIFY(!sounds.isEmpty());
    QFile file(cache.filePath(sounds.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sent = file.readAll().repeated(5); // as the server sends it
    // The pipe fills at 512 KiB, so with more than 768 KiB over 256 KiB are still to come when it
    // is full. A shorter sound would not put the stop and the later resumption to the test.
    QVERIFY(sent.size() > 768 * 1024);
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/burst.mp3"))));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Accepted);
    QCOMPARE(feed.pipe().format(), FeedPipe::Format::MpegAudio);
    // Nobody has read yet, so the pipe has to fill up. Only then does the reading below start,
    // which makes the reader late on purpose.
    QTRY_VERIFY_WITH_TIMEOUT(!feed.pipe().hasRoom(), 10000); // 512 KiB wait, none read yet
    QByteArray received;
    QVERIFY2(readsToEnd(feed, received, 30s, 1000), "the stream did not end");
    // All of it from the first frame, after the tag that opens the file.
    QVERIFY2(received.size() > sent.size() - 1024, qPrintable(QString::number(received.size())));
    // The bytes before the first frame are not handed on, so what was received is compared with an
    // equally long tail of what was sent. A byte missing further on would put everything before it
    // one place off.
    QVERIFY2(received == sent.right(received.size()), "bytes lost or out of order");
}

void FeedTest::goesThroughTheEnvironmentsProxy_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("proxied");
    // The two rows use paths of their own, so the request counts and log entries of one can't be
    // taken for those of the other.
    QTest::newRow("http_proxy") << "/proxied" << QByteArray() << true;
    QTest::newRow("no_proxy naming the host") << "/direct" << QByteArray("127.0.0.1") << false;
}

// A stream through the proxy that http_proxy names, unless no_proxy names its host: the
// proxy's log shows which requests went through it.
void FeedTest::goesThroughTheEnvironmentsProxy() {
    QFETCH(QString, path);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, proxied);
    Tinyproxy proxy;
    // The proxy starts in the background. Polling also gives its QProcess the events it needs to
    // notice that the program is running.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.listening(), 10000);
    // Set before the feed is made and destroyed after it, so the feed sees these variables for its
    // whole life.
    const ProxyEnvironment environment(proxy.address(), noProxy);
    const QString url = m_server.url(path);
    const int before = m_server.requestCount(path);
    Feed feed(m_thread, QUrl(url));
    QCOMPARE(verdictWithin(feed, 20s), FeedPipe::Verdict::Accepted);
    const QByteArray start = readExactly(feed.pipe(), 24);
    const qsizetype headSize = player::AsfRetimer::headSize(start);
    // More than the 24 bytes already read, so that the size of the next read is above zero.
    QVERIFY(headSize > start.size());
    const quint32 size = packetSizeOf(start + readExactly(feed.pipe(), headSize - start.size()));
    QVERIFY(size > 0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(readExactly(feed.pipe(), size).size(), qsizetype(size));
    // The stream server has to see one request in both rows: going through the proxy must still
    // end at the server, and must not ask it twice.
    QCOMPARE(m_server.requestCount(path) - before, 1);
    // A client sends a proxy the full address in its request line, not just the path. That is the
    // form looked for in the log.
    const QByteArray request = "GET " + url.toLatin1() + " HTTP/1.1";
    // The log is written by another process and may lag behind the stream, so the line is polled
    // for. In the direct case ten packets have been read by now, and the path must not be in the
    // log at all.
    if (proxied)
        QTRY_VERIFY2_WITH_TIMEOUT(proxy.log().contains(request), proxy.log().constData(), 5000);
    else
        QVERIFY2(!proxy.log().contains(path.toLatin1()), proxy.log().constData());
}

void FeedTest::abortWakesTheReader() {
    Feed feed(m_thread, QUrl(address(QStringLiteral("http://127.0.0.1:{port}/silent"))));
    // On a thread of its own because it blocks: this thread has to stay free to call abort().
    auto verdict = std::async(std::launch::async, [&] { return feed.pipe().waitForVerdict(); });
    // Give the reader time to wait; the server says nothing meanwhile.
    QVERIFY(verdict.wait_for(100ms) == std::future_status::timeout);
    feed.pipe().abort();
    QVERIFY(verdict.wait_for(10s) == std::future_status::ready);
    QCOMPARE(verdict.get(), FeedPipe::Verdict::Aborted);
    char byte = 0;
    // After an abort a read gives -1 at once instead of waiting for a byte, so a reader that comes
    // late is not held up either.
    QCOMPARE(feed.pipe().read(&byte, 1), -1);
}

// A page that never ends is read up to the limit, not waited for.
void FeedTest::anEndlessPageIsReadAsFarAsTheLimit() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The head states no length, and the spaces alone are as long as the limit. The page therefore
    // passes it, and neither a length nor a closed connection can tell the feed to stop.
    const QByteArray page =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
        "<ASX VERSION=\"3.0\"><ENTRY><REF HREF=\"mms://127.0.0.1:1/x\"/></ENTRY>" +
        QByteArray(player::maxPlaylistBytes, ' ');
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The page is captured by value, so the handler holds its own copy for as long as the
        // socket lives.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, page] {
            socket->readAll();
            socket->write(page); // and the connection stays open
        });
    });
    Feed feed(
        m_thread,
        QUrl(QStringLiteral("http://127.0.0.1:%1/PlayList.aspx?TVO=-1").arg(server.serverPort())));
    // The server answers on this thread, so a blocking waitForVerdict would keep it from ever
    // sending the page. QTRY_COMPARE processes events between its looks at the playlist.
    QTRY_COMPARE(feed.pipe().playlist(), QStringList{QStringLiteral("mms://127.0.0.1:1/x")});
}

// The same compressed (HTTP's deflate, zlib's format), in pieces as a slow server sends it:
// each piece is read as it comes, up to the limit.
void FeedTest::anEndlessCompressedPageIsReadAsFarAsTheLimit() {
    const QByteArray page =
        "<ASX VERSION=\"3.0\"><ENTRY><REF HREF=\"mms://127.0.0.1:1/x\"/></ENTRY>" +
        QByteArray(player::maxPlaylistBytes, ' ');
    // qCompress puts the uncompressed size, 4 bytes, before the zlib data. HTTP's deflate has no
    // such field, so it has to go.
    const QByteArray body = qCompress(page).sliced(4); // after qCompress's size
    constexpr qsizetype pieces = 32;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // A child of the socket, so it stops and is deleted with it and can't write to a socket
        // that is gone.
        auto* sender = new QTimer(socket);
        // The lambda keeps its place in at from one timeout to the next. The 1 added to the
        // rounded-down division makes 32 pieces enough: a body of 1000 bytes goes in pieces of 32,
        // the last starting at 992 with 8 bytes. mid() cuts that last one to what is left.
        connect(sender, &QTimer::timeout, socket,
                [socket, sender, body, at = qsizetype(0)]() mutable {
                    socket->write(body.mid(at, body.size() / pieces + 1));
                    at += body.size() / pieces + 1;
                    if (at >= body.size())
                        sender->stop(); // and the connection stays open
                });
        // Connected for one readyRead only. A request that arrives in two parts would otherwise
        // put a second HTTP head in the middle of the compressed body.
        connect(
            socket, &QTcpSocket::readyRead, socket,
            [socket, sender] {
                socket->readAll();
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                              "Content-Encoding: deflate\r\n\r\n");
                // The timer starts after the head is written, so no piece of the body can go out
                // before it.
                sender->start(5);
            },
            Qt::SingleShotConnection);
    });
    Feed feed(m_thread,
              QUrl(QStringLiteral("http://127.0.0.1:%1/list.asx").arg(server.serverPort())));
    QTRY_COMPARE(feed.pipe().playlist(), QStringList{QStringLiteral("mms://127.0.0.1:1/x")});
}

// A radio server starts a listener within a frame, here on a "<": the frames that follow
// tell a stream, not a page.
void FeedTest::aStreamJoinedOnMarkupIsNoPage() {
    QByteArray frame = QByteArray::fromHex("fffb9064"); // MPEG-1 layer III, 128 kbit/s
    // A frame of this kind has 417 bytes at 44.1 kHz: 144 × 128000 / 44100, rounded down. The
    // remainders run from 0 to 250, so no byte of the data is 0xFF and none of it looks like the
    // start of another frame.
    for (int i = 0; frame.size() < 417; ++i)
        frame.append(char(i * 37 % 251)); // sound data: control bytes among the rest
    // The body opens with "<" and the last 100 bytes of a frame, so the first whole frame starts
    // at offset 101. Eight frames follow at their proper distance, which is what tells a stream.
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
    // The server's sockets need this thread's events, so the verdict is asked for only once it is
    // known to be there and can't block.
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
    // Makes a key and a certificate signed with it, so no authority vouches for the server. -nodes
    // leaves the key unencrypted, which lets it be read without a passphrase. The alternative name
    // carries the address because the client checks the certificate against the host it connects
    // to.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    // Both matter: the program has to finish in time, and it can finish and still report failure
    // through its exit code.
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QFile keyFile(key), certificateFile(certificate);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    const QSslCertificate serverCertificate(&certificateFile, QSsl::Pem);
    // A copy of the default that gains the certificate and key. Only the server uses it, so the
    // feed's side does not come to trust the certificate through this.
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
        // QSslServer makes its connections as QSslSocket, though nextPendingConnection is declared
        // to return a QTcpSocket; that is why the static cast holds.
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
        // Made in a block of its own, so this feed is gone before the trust is changed and the
        // server is moved.
        Feed feed(m_thread, url, [&] { settled = true; });
        QTRY_VERIFY_WITH_TIMEOUT(settled, 20000);
        QCOMPARE(feed.pipe().waitForVerdict(), FeedPipe::Verdict::Failed);
    }
    // Kept to be put back at the end: the default configuration holds for the whole process, and
    // later connections would go on trusting the test's certificate.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(serverCertificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Another port: the client keeps what it made for the first with the trust it had.
    server.close();
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server listens on a newly chosen port, so the address has to follow it.
    url.setPort(server.serverPort());
    // Reset before the second feed is made. Left true from the first, the wait below would end at
    // once and waitForVerdict could block the thread the server answers on.
    settled = false;
    Feed feed(m_thread, url, [&] { settled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(settled, 20000);
    const FeedPipe::Verdict verdict = feed.pipe().waitForVerdict();
    // Put back before the comparisons, because a QCOMPARE that fails leaves the method at once.
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(verdict, FeedPipe::Verdict::Accepted);
    QCOMPARE(feed.pipe().format(), FeedPipe::Format::MpegAudio);
}

// Runs with a QCoreApplication and no GUI: the sockets, timers and processes here need an event
// loop but no display.
QTEST_GUILESS_MAIN(FeedTest)
#include "tst_feed.moc"
