// Hostile servers and streams: each ends in open state 6 within a bounded time and
// memory (at its peak: what is buffered and given back counts), the engine opens nothing but
// streams (a canary file beside a local copy of the media is watched for any open), the window
// answers throughout, and a good stream plays right after. Hostile titles in a stream that
// plays leave it playing its sound alone, the title plain text.
#include "player/openstates/openstatemachine.h"
#include "tests/support/mediatesting.h"
#include "tests/support/processprobes.h"
#include "tests/support/streamserverfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

using namespace player::openState;
using namespace std::chrono_literals;
using testing::StreamServer;

namespace {

constexpr auto watchdog = 4s;
// What an answer that ends at the watchdog may take, and a plain refusal.
constexpr int watchdogEndMs = 4000 + 2000;
constexpr int refusalEndMs = 1000;
constexpr qint64 mebibyte = 1 << 20;
constexpr qint64 memoryLimit = 64 * mebibyte;
// A second open of the same answer may add little: nothing piles up.
constexpr qint64 againLimit = 16 * mebibyte;
constexpr qint64 stallLimitMs = 50;
constexpr int playLimitMs = 20000;
constexpr int anyOpens = -1;

// Entries no playlist from the network may make the engine open.
QString localEntries(const QString& mediaFile) {
    return QStringList{QStringLiteral("file://") + mediaFile,
                       QStringLiteral("C:\\media\\clip.asf"),
                       QStringLiteral("v4l2:///dev/video0"),
                       QStringLiteral("dshow://"),
                       QStringLiteral("screen://"),
                       QStringLiteral("gopher://127.0.0.1/clip"),
                       QStringLiteral("rtsp-x://127.0.0.1/clip")}
        .join(u'|');
}

// Reports every open of the files in one folder, and of the folder itself.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool watching() const { return m_fd >= 0; }
    // Whether anything was opened or read since the last call.
    bool touched() {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (read(m_fd, events, sizeof events) > 0)
            any = true;
        return any;
    }

private:
    int m_fd;
};

} // namespace

class HostileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void endsInNoMedia_data();
    void endsInNoMedia();
    void mp4ReferencesAreNotFollowed();
    void playsOnlyItsSound_data();
    void playsOnlyItsSound();

private:
    struct Memory {
        qint64 peak = 0; // the most taken at once
        qint64 kept = 0; // still taken at the end
    };
    // Opens the path in the window and waits for open state 6; the memory it took.
    Memory openUntilNoMedia(player::Media& media, testing::StateLog& log, const QString& path,
                            int opens, int endMs);

    QTemporaryDir m_canaries;
    std::unique_ptr<OpenWatch> m_watch;
    std::unique_ptr<StreamServer> m_server;
};

void HostileTest::initTestCase() {
    // The media file exists once a server has made it; the local entries name it.
    StreamServer maker({QStringLiteral("/clip=file:clip")});
    QVERIFY2(maker.start(), qPrintable(maker.errorString()));
    const QDir cache(StreamServer::cacheDir());
    const QStringList media = cache.entryList({QStringLiteral("media-*.asf")}, QDir::Files);
    QVERIFY(!media.isEmpty());
    const QString local = localEntries(cache.filePath(media.first()));
    // Local copies of a stream, where a server names them.
    QVERIFY(m_canaries.isValid());
    const QString canary = m_canaries.filePath(QStringLiteral("canary.asf"));
    const QString segment = m_canaries.filePath(QStringLiteral("canary.ts"));
    QVERIFY(QFile::copy(cache.filePath(media.first()), canary));
    QVERIFY(QFile::copy(cache.filePath(media.first()), segment));
    m_watch = std::make_unique<OpenWatch>(m_canaries.path());
    QVERIFY(m_watch->watching());
    const QString hls = QStringLiteral("#EXTM3U|#EXT-X-TARGETDURATION:2|#EXT-X-MEDIA-SEQUENCE:0|"
                                       "#EXTINF:2.0,|file://%1|#EXTINF:2.0,|%1")
                            .arg(segment);
    const QString dash =
        QStringLiteral(
            "<?xml version=\"1.0\"?>|<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
            "type=\"static\" mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" "
            "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">|"
            "<BaseURL>file:///nonexistent/x.ts</BaseURL>|<Period><AdaptationSet "
            "mimeType=\"video/mp2t\"><Representation id=\"1\" bandwidth=\"1000\">"
            "<BaseURL>file://%1</BaseURL></Representation></AdaptationSet></Period></MPD>")
            .arg(segment);
    // What an MP4's references name: none may be opened, nor asked for.
    const QString referenced = QStringLiteral("file:///etc/passwd|file://%1|"
                                              "http://127.0.0.1:{port}/referenced|%1")
                                   .arg(canary);
    // HLS media playlists of one segment, which the feed must never take from a file, nor
    // from anywhere but the network.
    const auto hlsRoute = [](const QString& path, const QString& head,
                             const QString& entry) -> QString {
        return path + QStringLiteral("=text:application/vnd.apple.mpegurl:#EXTM3U|") + head +
               QStringLiteral("|#EXTINF:2.0,|") + entry + QStringLiteral("|#EXT-X-ENDLIST");
    };
    const QString target = QStringLiteral("#EXT-X-TARGETDURATION:2");
    const QString aesKey = QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=");
    QStringList deadEntries;
    for (int i = 0; i < 10; ++i)
        deadEntries.append(QStringLiteral("http://127.0.0.1:{port}/dead?%1").arg(i));
    QStringList routes{
        QStringLiteral("/good=live:clip"),
        QStringLiteral("/tofile=redirect:file://") + canary,
        QStringLiteral("/tobarefile=redirect:file:") + canary,
        QStringLiteral("/tofolder=redirect:file://") + m_canaries.path() + u'/',
        QStringLiteral("/toftp=redirect:ftp://127.0.0.1:{port}/clip"),
        QStringLiteral("/tosmb=redirect:smb://127.0.0.1/share/clip.asf"),
        QStringLiteral("/tocamera=redirect:v4l2:///dev/video0"),
        QStringLiteral("/toscreen=redirect:screen://"),
        QStringLiteral("/hls.m3u8=text:application/vnd.apple.mpegurl:") + hls,
        QStringLiteral("/dash.mpd=text:application/dash+xml:") + dash,
        hlsRoute(QStringLiteral("/data.m3u8"), target,
                 QStringLiteral("data:video/mp2t;base64,R0AAEAAAAAAAAAAAAAAA")),
        hlsRoute(QStringLiteral("/rootfiles.m3u8"), target,
                 QStringLiteral("../../../..") + segment),
        hlsRoute(QStringLiteral("/selfsegment.m3u8"), target, QStringLiteral("/selfsegment.m3u8")),
        QStringLiteral("/selfvariant.m3u8=text:application/vnd.apple.mpegurl:#EXTM3U|"
                       "#EXT-X-STREAM-INF:BANDWIDTH=500000|/selfvariant.m3u8"),
        hlsRoute(QStringLiteral("/segmentloop.m3u8"), target, QStringLiteral("/loop1")),
        hlsRoute(QStringLiteral("/notarget.m3u8"), QStringLiteral("#EXT-X-TARGETDURATION:0"),
                 QStringLiteral("/good")),
        hlsRoute(QStringLiteral("/filekey.m3u8"),
                 target + u'|' + aesKey + QStringLiteral("\"file://") + canary + u'"',
                 QStringLiteral("/good")),
        hlsRoute(QStringLiteral("/longkey.m3u8"),
                 target + u'|' + aesKey + QStringLiteral("\"/key17\""), QStringLiteral("/good")),
        QStringLiteral("/key17=text:application/octet-stream:0123456789abcdef"),
        QStringLiteral("/end-first=early:E"),
        QStringLiteral("/change-first=early:C"),
        QStringLiteral("/meta-first=early:M"),
        QStringLiteral("/dead.asx=asx:") + deadEntries.join(u'|'),
        QStringLiteral("/amps.html=amps:250000"),
        QStringLiteral("/garbage=garbage"),
        QStringLiteral("/truncated=truncated:clip"),
        QStringLiteral("/bigheader=bigheader"),
        QStringLiteral("/bigtag.mp3=id3:268435455"),
        QStringLiteral("/oggstreams=oggstreams:20000"),
        QStringLiteral("/asfstreams=asfstreams:clip:4000"),
        QStringLiteral("/huge.asx=bigasx:100000:http://127.0.0.1:{port}/gone"),
        QStringLiteral("/gone=status:404"),
        QStringLiteral("/self.asx=asx:http://127.0.0.1:{port}/self.asx"),
        QStringLiteral("/ping.asx=asx:http://127.0.0.1:{port}/pong.asx"),
        QStringLiteral("/pong.asx=asx:http://127.0.0.1:{port}/ping.asx"),
        QStringLiteral("/local.asx=asx:") + local,
        QStringLiteral("/local.aspx=aspx:") + local,
        QStringLiteral("/slow=slow:clip"),
        QStringLiteral("/loop1=redirect:/loop2"),
        QStringLiteral("/loop2=redirect:/loop1"),
        // A GiB of spaces after the playlist, some 1 MiB compressed.
        QStringLiteral("/bomb.asx=gzip+padasx:1024:http://127.0.0.1:{port}/gone"),
        QStringLiteral("/noise.ts=tsnoise"),
        QStringLiteral("/nopes.ts=tsnopes"),
        QStringLiteral("/huge.mp4=mp4boxes:huge"),
        QStringLiteral("/zero.mp4=mp4boxes:zero"),
        QStringLiteral("/tiny.mp4=mp4boxes:tiny"),
        QStringLiteral("/endless.mp4=mp4boxes:endless"),
        QStringLiteral("/deep.mp4=mp4boxes:deep:100000"),
        QStringLiteral("/hugefragment.mp4=mp4boxes:hugefragment"),
        QStringLiteral("/reference.mp4=mp4ref:") + referenced,
        QStringLiteral("/references.mp4=mp4refs:") + referenced,
        QStringLiteral("/metaint0=icymeta:mp3:0:StreamTitle='Song';"),
        QStringLiteral("/metaint1=icymeta:mp3:1:StreamTitle='Song';"),
        QStringLiteral("/metaint2g=icymeta:mp3:2147483648:StreamTitle='Song';"),
        QStringLiteral("/binarymeta=icymeta:mp3:256:binary:4080"),
        QStringLiteral("/pagechains=oggpagechains:ogg"),
        QStringLiteral("/flacinfo=flachead:absurd-info"),
        QStringLiteral("/flacblock=flachead:huge-block"),
        QStringLiteral("/local.m3u=text:audio/x-mpegurl:#EXTM3U|file://") + canary +
            QStringLiteral("|file:") + canary + QStringLiteral("|data:audio/mpeg;base64,AAAA"),
        QStringLiteral("/local.pls=text:audio/x-scpls:[playlist]|File1=file://") + canary +
            QStringLiteral("|File2=data:audio/mpeg;base64,AAAA|File3=v4l2:///dev/video0"),
        QStringLiteral("/self.m3u=text:audio/x-mpegurl:http://127.0.0.1:{port}/self.m3u"),
        QStringLiteral("/self.pls=text:text/plain:[playlist]|File1=self.pls"),
        QStringLiteral("/huge.m3u=bigm3u:100000:http://127.0.0.1:{port}/gone"),
        QStringLiteral("/huge.pls=bigpls:100000:http://127.0.0.1:{port}/gone"),
        QStringLiteral("/longline.m3u=longline:audio/x-mpegurl:1:#EXTM3U|"),
        QStringLiteral("/longline.pls=longline:audio/x-scpls:1:[playlist]|File1="),
        // Titles of a stream that plays.
        QStringLiteral("/controltitle=icymeta:mp3:16000:"
                       "StreamTitle='\\x01\\x07Bell\\tand\\x1b[2Jescape\\r\\n';"),
        QStringLiteral("/markuptitle=icymeta:mp3:16000:"
                       "StreamTitle='<b>Bold</b><script>alert(1)</script>&amp;';"),
        QStringLiteral("/unquotedtitle=icymeta:mp3:16000:StreamTitle='Never ends;StreamUrl=x|"
                       "StreamTitle='Quoted';"),
        QStringLiteral("/binarylate=icymeta:mp3:16000:binary:4080"),
    };
    for (int i = 0; i < 10; ++i) // routes match the query too
        routes.append(QStringLiteral("/dead?%1=silent").arg(i));
    m_server = std::make_unique<StreamServer>(routes);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void HostileTest::endsInNoMedia_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("opens"); // engine opens, each raising state 8; or any number
    QTest::addColumn<int>("endMs"); // from the open to state 6
    QTest::addColumn<qint64>("memory");
    const int loopOpens = player::maxPlaylistDepth + 1;
    const int watchdogEnd = watchdogEndMs;
    const int refusal = refusalEndMs;
    QTest::newRow("garbage bytes") << "/garbage" << 1 << refusal << memoryLimit;
    QTest::newRow("truncated ASF header") << "/truncated" << 1 << refusal << memoryLimit;
    // The HTTP client reads heads of some MiB; the watchdog ends one that does not end.
    QTest::newRow("1 MiB HTTP header") << "/bigheader" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("ID3v2 tag of 256 MiB before MP3")
        << "/bigtag.mp3" << 1 << refusal << memoryLimit;
    QTest::newRow("Ogg chain of 20,000 logical streams")
        << "/oggstreams" << 1 << refusal << memoryLimit;
    QTest::newRow("ASF header of 4,000 streams") << "/asfstreams" << 1 << refusal << memoryLimit;
    QTest::newRow("playlist of 100,000 entries")
        << "/huge.asx" << player::maxOpensPerAddress << watchdogEnd << memoryLimit;
    QTest::newRow("playlist naming itself") << "/self.asx" << loopOpens << refusal << memoryLimit;
    QTest::newRow("two playlists naming each other")
        << "/ping.asx" << loopOpens << refusal << memoryLimit;
    QTest::newRow("files, devices, the screen, unknown schemes")
        << "/local.asx" << 1 << refusal << memoryLimit;
    QTest::newRow("the same in a playlist page") << "/local.aspx" << 1 << refusal << memoryLimit;
    QTest::newRow("one byte a second") << "/slow" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("redirect loop") << "/loop1" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to a local file") << "/tofile" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to file: without slashes")
        << "/tobarefile" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to a local folder") << "/tofolder" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to ftp") << "/toftp" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to smb") << "/tosmb" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to a camera") << "/tocamera" << 1 << refusal << memoryLimit;
    QTest::newRow("redirect to the screen") << "/toscreen" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS naming local segments") << "/hls.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("DASH naming local segments") << "/dash.mpd" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS naming a data: segment") << "/data.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS naming a segment relative to the root's files")
        << "/rootfiles.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS naming itself as its segment")
        << "/selfsegment.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS naming itself as its variant")
        << "/selfvariant.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS segment in a redirect loop")
        << "/segmentloop.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS target duration of 0") << "/notarget.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS key in a local file") << "/filekey.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("HLS key of 17 bytes") << "/longkey.m3u8" << 1 << refusal << memoryLimit;
    QTest::newRow("end chunk before the header") << "/end-first" << 1 << refusal << memoryLimit;
    QTest::newRow("change chunk before the header")
        << "/change-first" << 1 << refusal << memoryLimit;
    QTest::newRow("metadata chunk before the header")
        << "/meta-first" << 1 << refusal << memoryLimit;
    QTest::newRow("playlist of ten silent entries")
        << "/dead.asx" << anyOpens << watchdogEnd << memoryLimit;
    // Its one entry, an address on the same server, is asked for and not found.
    QTest::newRow("page of 250,000 ampersands") << "/amps.html" << 2 << refusal << memoryLimit;
    // Read as far as a playlist is read; its entry is not found.
    QTest::newRow("gzip bomb") << "/bomb.asx" << 2 << refusal << memoryLimit;
    // Taken for transport streams by their sync bytes, they never give libVLC a picture.
    QTest::newRow("TS of noise after its sync bytes")
        << "/noise.ts" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("TS whose packets never start a PES")
        << "/nopes.ts" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("MP4 index of 2^64-1 bytes") << "/huge.mp4" << 1 << refusal << memoryLimit;
    QTest::newRow("MP4 index running to the end") << "/zero.mp4" << 1 << refusal << memoryLimit;
    QTest::newRow("MP4 box smaller than a box head") << "/tiny.mp4" << 1 << refusal << memoryLimit;
    // Past the feed: libVLC's demuxer refuses the fragment.
    QTest::newRow("MP4 fragment of 2^64-1 bytes")
        << "/hugefragment.mp4" << 1 << refusal << memoryLimit;
    QTest::newRow("MP4 index of 4 GiB that never ends")
        << "/endless.mp4" << 1 << refusal << memoryLimit;
    // libVLC refuses the nesting, and waits for boxes after the index until the watchdog.
    QTest::newRow("MP4 of boxes nested 100,000 deep")
        << "/deep.mp4" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("MP4 reference movie naming files and an address")
        << "/reference.mp4" << 1 << refusal << memoryLimit;
    QTest::newRow("ICY metadata every 0 bytes") << "/metaint0" << 1 << refusal << memoryLimit;
    QTest::newRow("ICY metadata every byte") << "/metaint1" << 1 << refusal << memoryLimit;
    QTest::newRow("ICY metadata every 2 GiB") << "/metaint2g" << 1 << refusal << memoryLimit;
    QTest::newRow("ICY metadata of 4,080 bytes of binary")
        << "/binarymeta" << 1 << refusal << memoryLimit;
    // Refused at the ninth chain, which comes at the stream's own rate.
    QTest::newRow("an Ogg chain every page") << "/pagechains" << 1 << watchdogEnd << memoryLimit;
    QTest::newRow("FLAC blocks of 0 to 65,535 samples")
        << "/flacinfo" << 1 << refusal << memoryLimit;
    QTest::newRow("FLAC metadata block of 16 MiB") << "/flacblock" << 1 << refusal << memoryLimit;
    QTest::newRow("m3u of files and data") << "/local.m3u" << 1 << refusal << memoryLimit;
    QTest::newRow("pls of files, data and a camera") << "/local.pls" << 1 << refusal << memoryLimit;
    QTest::newRow("m3u naming itself") << "/self.m3u" << loopOpens << refusal << memoryLimit;
    QTest::newRow("pls naming itself") << "/self.pls" << loopOpens << refusal << memoryLimit;
    QTest::newRow("m3u of 100,000 entries")
        << "/huge.m3u" << player::maxOpensPerAddress << watchdogEnd << memoryLimit;
    QTest::newRow("pls of 100,000 entries")
        << "/huge.pls" << player::maxOpensPerAddress << watchdogEnd << memoryLimit;
    // Read as far as a playlist is read: the line, cut there, is its one entry, asked for
    // and not found; the entry after it lies beyond.
    QTest::newRow("m3u line of a MiB") << "/longline.m3u" << 2 << refusal << memoryLimit;
    QTest::newRow("pls line of a MiB") << "/longline.pls" << 2 << refusal << memoryLimit;
}

void HostileTest::playsOnlyItsSound_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title"); // the only one it ever names; empty for none
    QTest::newRow("a title of control characters")
        << "/controltitle" << QStringLiteral("Bell and [2Jescape");
    QTest::newRow("a title of markup")
        << "/markuptitle" << QStringLiteral("<b>Bold</b><script>alert(1)</script>&amp;");
    QTest::newRow("a StreamTitle without its end quote")
        << "/unquotedtitle" << QStringLiteral("Quoted");
    // The stream ends there, and is opened again.
    QTest::newRow("metadata of binary after a second") << "/binarylate" << QString();
}

// It plays, and its title, if any, is the text, plain; it opens nothing else, within the
// same bounds of time and memory.
void HostileTest::playsOnlyItsSound() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    player::Media media(nullptr, testing::testOptions(watchdog));
    testing::StateLog log(media);
    QStringList told;
    connect(&media, &player::Media::TitleChange, &media,
            [&](const QString& named) { told.append(named); });
    const qint64 memoryBefore = testing::residentBytes();
    testing::resetPeakResident();
    media.setURL(m_server->url(path));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(mediaOpen), playLimitMs);
    if (!title.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(media.title(), title, playLimitMs);
    QVERIFY2(testing::peakResidentBytes() - memoryBefore < memoryLimit,
             "memory grew beyond the bound");
    told.removeAll(QString());
    QCOMPARE(told, title.isEmpty() ? QStringList() : QStringList(told.size(), title));
    QVERIFY2(!m_watch->touched(), "a local file or folder was opened");
}

void HostileTest::endsInNoMedia() {
    QFETCH(QString, path);
    QFETCH(int, opens);
    QFETCH(int, endMs);
    QFETCH(qint64, memory);
    player::Media media(nullptr, testing::testOptions(watchdog));
    media.resize(320, 240);
    media.show();
    QVERIFY(QTest::qWaitForWindowExposed(&media));
    testing::StateLog log(media);
    const Memory first = openUntilNoMedia(media, log, path, opens, endMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(first.peak < memory, "memory grew beyond the bound");
    const Memory again = openUntilNoMedia(media, log, path, opens, endMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(again.kept < againLimit, "memory piles up");
    QVERIFY2(!m_watch->touched(), "a local file or folder was opened");
    QCOMPARE(m_server->requestCount(QStringLiteral("/referenced")), 0);
    media.setURL(m_server->url(QStringLiteral("/good")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
}

// An MP4 whose index is also a reference movie, and whose tracks' data references name
// files and an address, plays from its own bytes alone, for as long as it is watched.
void HostileTest::mp4ReferencesAreNotFollowed() {
    player::Media media(nullptr, testing::testOptions(watchdog));
    media.setURL(m_server->url(QStringLiteral("/references.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QElapsedTimer playing;
    playing.start();
    QTRY_VERIFY_WITH_TIMEOUT(playing.elapsed() >= 3000, playLimitMs);
    QCOMPARE(media.status(), QStringLiteral("Playing"));
    QVERIFY2(!m_watch->touched(), "a local file or folder was opened");
    QCOMPARE(m_server->requestCount(QStringLiteral("/referenced")), 0);
}

HostileTest::Memory HostileTest::openUntilNoMedia(player::Media& media, testing::StateLog& log,
                                                  const QString& path, int opens, int endMs) {
    log.states.clear();
    const qint64 memoryBefore = testing::residentBytes();
    testing::resetPeakResident();
    testing::StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    media.setURL(m_server->url(path));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia), 2 * watchdogEndMs); }();
    const qint64 ended = clock.elapsed();
    const qint64 longestStall = probe.longestGapMs();
    const qint64 kept = testing::residentBytes() - memoryBefore;
    const Memory grown{testing::peakResidentBytes() - memoryBefore, kept}; // read last: >= kept
    qInfo("ended after %lld ms, %lld KiB more memory (%lld KiB at most), longest stall %lld ms",
          qlonglong(ended), qlonglong(grown.kept / 1024), qlonglong(grown.peak / 1024),
          qlonglong(longestStall));

    [&] {
        QCOMPARE(log.states.last(), playlistOpenNoMedia);
        QCOMPARE(log.states.count(playlistOpenNoMedia), 1);
        if (opens != anyOpens)
            QCOMPARE(log.states.count(mediaChanging), opens);
        QVERIFY2(ended <= endMs, "it took too long to end");
        QCOMPARE(media.status(), QStringLiteral("Connection not found"));
        QVERIFY(media.picture().isNull());
        QVERIFY2(longestStall < stallLimitMs, "the window stalled");
    }();
    return grown;
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
