// The player component against the loopback stream server, with the real engine.
#include "player/openstates/openstatemachine.h"
#include "tests/support/mediatesting.h"
#include "tests/support/soundcard.h"
#include "tests/support/streamserverfixture.h"

#include "platform/window/runtime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace player::openState;
using namespace std::chrono_literals;
using States = QList<std::int32_t>;
using testing::StateLog;
using testing::StreamServer;

// Puts addresses of a loopback stream server to a real player component and checks the open states
// it reports, its status text and the picture it holds. initTestCase has to come first: it starts
// the servers and finds a refused port, and address() writes those ports into the patterns the
// tests use. A typical test attaches a StateLog, puts an address, waits up to playLimitMs for an
// outcome and then compares the log. The component is made anew in each test, but the servers are
// shared, so their request counts add up over the run. The declaration here lets a data row carry
// its watchdog time.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

constexpr int playLimitMs = 20000;
// Long enough for every jump of the stream server's: the last, a wrap of the send times,
// comes 4.6 s in.
constexpr int watchJumpMs = 7000;

// The engine opens an address and finds a playlist in it, or fails, before any stream.
const States engineOpenStates = {mediaChanging, mediaLocating, mediaConnecting};
// Begins with the same three states as engineOpenStates. A playlist leading to a clip therefore
// logs 3 + 6 = 9 states: one open for the list, one for its entry.
const States playingStates = {mediaChanging, mediaLocating, mediaConnecting,
                              mediaLoading,  mediaOpening,  mediaOpen};

} // namespace

class MediaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void plays_data();
    void plays();
    void playsRadio_data();
    void playsRadio();
    void oggPlaysOnAcrossChains_data();
    void oggPlaysOnAcrossChains();
    void soundIsUnbroken_data();
    void soundIsUnbroken();
    void aStreamsTitleLastsUntilTheNextAddress();
    void fails_data();
    void fails();
    void anMp4WithItsIndexLastFailsAtOnce();
    void entriesAreCapped();
    void aKeptOpenPlaylistIsReadAtOnce();
    void replacingAnOpenLeavesNoLateStates();
    void serverClosingAfterPlayingReconnects();
    void aFrozenPictureReconnects();
    void aTimeJumpKeepsThePictureMoving_data();
    void aTimeJumpKeepsThePictureMoving();
    void stopEndsThePictureAndPlayReopens();
    void aNewAddressBlanksTheOldPicture();
    void emptyAddressIsReady();
    void volume_data();
    void volume();
    void volumeIsKeptAcrossOpens();
    void uiModes();
    void pictureIsNotStretched_data();
    void pictureIsNotStretched();
    void pictureIsTheStreamsOwn_data();
    void pictureIsTheStreamsOwn();
    void destroyingWhileConnectingIsPrompt();
    void unavailableEngineRaises();

private:
    QString address(QString pattern) const;

    StreamServer m_server{{
        QStringLiteral("/clip.asf=file:clip"),
        QStringLiteral("/wide.asf=aspect:2/1:clip"),
        QStringLiteral("/drop.asf=drop:clip:2"),
        QStringLiteral("/stall.asf=stall:clip:2"),
        QStringLiteral("/freeze.asf=freeze:clip:2"),
        QStringLiteral("/wrap.asf=jump:clip:wrap"),
        QStringLiteral("/ahead.asf=jump:clip:ahead"),
        QStringLiteral("/back.asf=jump:clip:back"),
        QStringLiteral("/wrap-mms=jump:clip:wrap:mmsh"),
        QStringLiteral("/ahead-mms=jump:clip:ahead:mmsh"),
        QStringLiteral("/back-mms=jump:clip:back:mmsh"),
        QStringLiteral("/mms=mmsh:clip"),
        QStringLiteral("/list.asx=asx:http://127.0.0.1:{port}/clip.asf"),
        QStringLiteral("/media/PlayList.aspx?TVO=-1=aspx:http://127.0.0.1:{port}/clip.asf"),
        QStringLiteral("/mmslist.asx=asx:mms://127.0.0.1:{port}/mms"),
        QStringLiteral("/fallback.asx=asx:http://127.0.0.1:{port}/missing|"
                       "http://127.0.0.1:{port}/clip.asf"),
        QStringLiteral("/empty.asx=emptyasx"),
        QStringLiteral("/missing=status:404"),
        QStringLiteral("/silent=silent"),
        QStringLiteral("/close=close"),
        QStringLiteral("/garbage=garbage"),
        QStringLiteral("/truncated=truncated:clip"),
        QStringLiteral("/bigheader=bigheader"),
        QStringLiteral("/loop1=redirect:/loop2"),
        QStringLiteral("/loop2=redirect:/loop1"),
        QStringLiteral("/loop.asx=asx:http://127.0.0.1:{port}/loop.asx"),
        QStringLiteral("/many.asx=bigasx:300:http://127.0.0.1:{port}/gone"),
        QStringLiteral("/gone=status:404"),
        QStringLiteral("/radio.mp3=sound:mp3"),
        QStringLiteral("/radio-icy=sound:mp3:icy"),
        QStringLiteral("/radio.ogg=sound:ogg"),
        QStringLiteral("/radio.aac=sound:aac"),
        QStringLiteral("/radio.opus=sound:opus"),
        QStringLiteral("/radio.oggflac=sound:oggflac"),
        QStringLiteral("/radio.flac=sound:flac"),
        QStringLiteral("/long.flac=longsound:flac:30"),
        QStringLiteral("/chain.opus=oggchain:opus:First|Second"),
        QStringLiteral("/chain.oggflac=oggchain:oggflac:First|Second"),
        QStringLiteral("/titled.mp3=icymeta:mp3:16000:StreamTitle='Band - Song';"),
        QStringLiteral("/radio.asx=asx:http://127.0.0.1:{port}/radio.mp3"),
        QStringLiteral("/radio.m3u=text:audio/x-mpegurl:#EXTM3U|#EXTINF:-1,Radio|radio.mp3"),
        QStringLiteral("/radio.pls=text:audio/x-scpls:[playlist]|NumberOfEntries=1|"
                       "File1=http://127.0.0.1:{port}/radio.opus"),
        QStringLiteral("/tagged.mp3=id3:307200"),
        QStringLiteral("/up/moved=redirect:sub/dir/list.asx"),
        QStringLiteral("/up/sub/dir/list.asx=asx:goodsub"),
        QStringLiteral("/up/sub/dir/goodsub=file:clip"),
        QStringLiteral("/kept.asx=keepalive+asx:http://127.0.0.1:{port}/clip.asf"),
        QStringLiteral("/live.ts=video:ts"),
        QStringLiteral("/joined.ts=video:ts:1000"),
        QStringLiteral("/short.ts=video:ts:0:320x180"),
        QStringLiteral("/live.mp4=video:fmp4"),
        QStringLiteral("/chunked.mp4=chunked+video:fmp4"),
        QStringLiteral("/indexfirst.mp4=videofile:faststart"),
        QStringLiteral("/indexlast.mp4=videofile:indexlast"),
    }};
    // Playlists naming a local file and devices: started once the media file exists.
    std::unique_ptr<StreamServer> m_localServer;
    // Stays 0 until initTestCase has run.
    quint16 m_refusedPort = 0;
};

// The pattern comes by value because replace() changes it in place. All three ports are read
// whichever of them the pattern names, so m_localServer must exist even for an address with only
// {port}; no test may call this before initTestCase has made it.
QString MediaTest::address(QString pattern) const {
    return pattern.replace(QStringLiteral("{port}"), QString::number(m_server.port()))
        .replace(QStringLiteral("{local}"), QString::number(m_localServer->port()))
        .replace(QStringLiteral("{refused}"), QString::number(m_refusedPort));
}

void MediaTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    // Listed only after m_server has started, when the cache must hold at least one media file. A
    // failed QVERIFY returns from here, so media.first() below is never asked of an empty list.
    const QStringList media =
        QDir(StreamServer::cacheDir()).entryList({QStringLiteral("media-*.asf")}, QDir::Files);
    QVERIFY(!media.isEmpty());
    // The file named is one just found in the cache, so the rows that use it cannot fail merely
    // because there is no such file.
    const QString localEntries = QStringLiteral("file://%1|v4l2:///dev/video0|screen://")
                                     .arg(QDir(StreamServer::cacheDir()).filePath(media.first()));
    m_localServer = std::make_unique<StreamServer>(QStringList{
        QStringLiteral("/local.asx=asx:") + localEntries,
        QStringLiteral("/local.aspx=aspx:") + localEntries,
    });
    QVERIFY2(m_localServer->start(), qPrintable(m_localServer->errorString()));

    QTcpServer closed; // a port where nothing listens any more
    // With no port given, the system picks a free one. It has to be read while the socket still
    // listens, as serverPort() gives 0 afterwards; the socket closes at the end of this function,
    // and connections to the port are then refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refusedPort = closed.serverPort();
}

void MediaTest::plays_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<States>("expected");
    QTest::newRow("http media") << "http://127.0.0.1:{port}/clip.asf" << playingStates;
    QTest::newRow("asx entry") << "http://127.0.0.1:{port}/list.asx"
                               << engineOpenStates + playingStates;
    QTest::newRow("playlist page as text/html")
        << "http://127.0.0.1:{port}/media/PlayList.aspx?TVO=-1" << engineOpenStates + playingStates;
    QTest::newRow("falls back to the next entry")
        << "http://127.0.0.1:{port}/fallback.asx"
        << engineOpenStates + engineOpenStates + playingStates;
    QTest::newRow("mmsh") << "mmsh://127.0.0.1:{port}/mms" << playingStates;
    QTest::newRow("mms with a port") << "mms://127.0.0.1:{port}/mms" << playingStates;
    QTest::newRow("mms entry") << "http://127.0.0.1:{port}/mmslist.asx"
                               << engineOpenStates + playingStates;
    // Asked as MMS over HTTP from the start, the server sends the stream at once.
    QTest::newRow("http to an mms server") << "http://127.0.0.1:{port}/mms" << playingStates;
    // The entry is relative to where the playlist came from, past a relative redirect.
    QTest::newRow("relative entry after a relative redirect")
        << "http://127.0.0.1:{port}/up/moved" << engineOpenStates + playingStates;
    // H.264 and AAC, as today's servers send them.
    QTest::newRow("MPEG-TS") << "http://127.0.0.1:{port}/live.ts" << playingStates;
    QTest::newRow("MPEG-TS joined within a packet")
        << "http://127.0.0.1:{port}/joined.ts" << playingStates;
    QTest::newRow("fragmented MP4") << "http://127.0.0.1:{port}/live.mp4" << playingStates;
    QTest::newRow("fragmented MP4, chunked")
        << "http://127.0.0.1:{port}/chunked.mp4" << playingStates;
    QTest::newRow("MP4 with its index first")
        << "http://127.0.0.1:{port}/indexfirst.mp4" << playingStates;
}

void MediaTest::plays() {
    QFETCH(QString, url);
    QFETCH(States, expected);
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    QElapsedTimer clock;
    clock.start();
    media.setURL(address(url));
    QCOMPARE(media.status(), QStringLiteral("Connecting..."));

    QTRY_VERIFY_WITH_TIMEOUT((log.contains(mediaOpen) && !media.picture().isNull()) ||
                                 log.contains(playlistOpenNoMedia),
                             playLimitMs);
    qInfo("first picture after %lld ms", qlonglong(clock.elapsed()));
    QCOMPARE(log.states, expected);
    QCOMPARE(media.status(), QStringLiteral("Playing"));
    const QImage picture = media.picture();
    QCOMPARE(picture.size(), QSize(320, 240));
    QVERIFY(testing::hasPictureContent(picture));
}

void MediaTest::playsRadio_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("askedOnce");
    QTest::addColumn<int>("held"); // connections to the address while it plays
    QTest::newRow("MP3") << "http://127.0.0.1:{port}/radio.mp3" << true << 1;
    // The HTTP client asks again before it gives up on the status line it cannot read.
    QTest::newRow("MP3 from an ICY server") << "http://127.0.0.1:{port}/radio-icy" << false << 1;
    QTest::newRow("Ogg Vorbis") << "http://127.0.0.1:{port}/radio.ogg" << true << 1;
    QTest::newRow("AAC in ADTS") << "http://127.0.0.1:{port}/radio.aac" << true << 1;
    QTest::newRow("Ogg Opus") << "http://127.0.0.1:{port}/radio.opus" << true << 1;
    QTest::newRow("FLAC in Ogg") << "http://127.0.0.1:{port}/radio.oggflac" << true << 1;
    QTest::newRow("native FLAC") << "http://127.0.0.1:{port}/radio.flac" << true << 1;
    QTest::newRow("MP3 with titles between") << "http://127.0.0.1:{port}/titled.mp3" << true << 1;
    QTest::newRow("MP3 in an asx") << "http://127.0.0.1:{port}/radio.asx" << true << 0;
    QTest::newRow("MP3 in an m3u") << "http://127.0.0.1:{port}/radio.m3u" << true << 0;
    QTest::newRow("Opus in a pls") << "http://127.0.0.1:{port}/radio.pls" << true << 0;
    QTest::newRow("MP3 after cover art of 300 KiB")
        << "http://127.0.0.1:{port}/tagged.mp3" << true << 1;
}

// Sound alone plays from the connection that received it: asked for once, and that
// connection alone is held.
void MediaTest::playsRadio() {
    QFETCH(QString, url);
    QFETCH(bool, askedOnce);
    QFETCH(int, held);
    const QString path = QUrl(address(url)).path();
    const int before = m_server.requestCount(path);
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    media.setURL(address(url));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(mediaOpen) || log.contains(playlistOpenNoMedia),
                             playLimitMs);
    QCOMPARE(log.states.last(), mediaOpen);
    QCOMPARE(media.status(), QStringLiteral("Playing"));
    QVERIFY(media.picture().isNull());
    QTRY_COMPARE(m_server.openConnections(path), held);
    if (askedOnce)
        QCOMPARE(m_server.requestCount(path) - before, 1);
}

// A radio station begins a new Ogg chain at each song, as the test's stream does at each
// of its loops (10 s): it plays on through two of them, from the same connection.
void MediaTest::oggPlaysOnAcrossChains() {
    QFETCH(QString, path);
    const int before = m_server.requestCount(path);
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(mediaOpen) || log.contains(playlistOpenNoMedia),
                             playLimitMs);
    const States opened = log.states;
    // Watched past the stream's second loop; a change ends the watch at once.
    QElapsedTimer watching;
    watching.start();
    while (watching.elapsed() < 21000 && log.states == opened)
        QTest::qWait(100);
    QCOMPARE(log.states, opened);
    QCOMPARE(opened.last(), mediaOpen);
    QCOMPARE(media.status(), QStringLiteral("Playing"));
    QCOMPARE(m_server.requestCount(path) - before, 1);
}

void MediaTest::oggPlaysOnAcrossChains_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Vorbis") << "/radio.ogg";
    QTest::newRow("Opus, a chain every 4 s") << "/chain.opus";
}

void MediaTest::soundIsUnbroken_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Ogg Opus") << "/radio.opus";
    QTest::newRow("Opus across its chains") << "/chain.opus";
    QTest::newRow("FLAC in Ogg") << "/radio.oggflac";
    QTest::newRow("FLAC in Ogg across its chains") << "/chain.oggflac";
    // Native FLAC has no chains: a server that starts its file again starts its frames'
    // numbers again, a jump libVLC fills with silence. This file outlasts the listening.
    QTest::newRow("native FLAC") << "/long.flac";
    QTest::newRow("MP3 with titles between") << "/titled.mp3";
}

// The tone comes out of a sound card (a private PulseAudio server's null sink), unbroken
// over twelve seconds: the stream's loop at 10 s, a new Ogg chain, included.
void MediaTest::soundIsUnbroken() {
    QFETCH(QString, path);
    testing::SoundCard card;
    QVERIFY2(card.start(), qPrintable(card.errorString()));
    player::MediaOptions options = testing::testOptions();
    options.engineArguments = {QStringLiteral("--aout=pulse")};
    player::Media media(nullptr, options);
    QElapsedTimer clock;
    clock.start();
    media.setURL(m_server.url(path));
    const double soundLevel = 100; // the tone at volume 50 is some 1950; silence 0
    QTRY_VERIFY_WITH_TIMEOUT(card.level() > soundLevel, playLimitMs);
    qInfo("first sound after %lld ms", qlonglong(clock.elapsed()));
    QCOMPARE(media.status(), QStringLiteral("Playing"));
    const qint64 heard = card.recordedMs();
    QTRY_VERIFY_WITH_TIMEOUT(card.recordedMs() >= heard + 12000, 15000);
    const qint64 gap = card.longestQuietMs(heard, soundLevel);
    QVERIFY2(gap < 50, qPrintable(QStringLiteral("a gap of %1 ms in the sound").arg(gap)));
    QCOMPARE(media.status(), QStringLiteral("Playing"));
}

// The title the stream names is the component's while it plays; a stop or another
// address ends it, and playing again brings it back.
void MediaTest::aStreamsTitleLastsUntilTheNextAddress() {
    player::Media media(nullptr, testing::testOptions());
    QStringList changes;
    connect(&media, &player::Media::TitleChange, &media,
            [&](const QString& title) { changes.append(title); });
    media.setURL(m_server.url(QStringLiteral("/titled.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(media.title(), QStringLiteral("Band - Song"), playLimitMs);
    media.controls().stop();
    QCOMPARE(media.title(), QString());
    media.controls().play();
    QTRY_COMPARE_WITH_TIMEOUT(media.title(), QStringLiteral("Band - Song"), playLimitMs);
    media.setURL(m_server.url(QStringLiteral("/radio.mp3")));
    QCOMPARE(media.title(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QCOMPARE(media.title(), QString());
    QCOMPARE(changes, QStringList({QStringLiteral("Band - Song"), QString(),
                                   QStringLiteral("Band - Song"), QString()}));
}

void MediaTest::fails_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::chrono::milliseconds>("watchdog");
    QTest::addColumn<States>("expected");
    // One engine open and then the end, four states in all. A mediaLoading in between would mean
    // that something unplayable had been taken for a stream.
    const States failed = engineOpenStates + States{playlistOpenNoMedia};
    QTest::newRow("empty playlist") << "http://127.0.0.1:{port}/empty.asx" << 10000ms << failed;
    QTest::newRow("refused port") << "http://127.0.0.1:{refused}/clip.asf" << 10000ms << failed;
    QTest::newRow("404") << "http://127.0.0.1:{port}/missing" << 10000ms << failed;
    QTest::newRow("closes at once") << "http://127.0.0.1:{port}/close" << 10000ms << failed;
    QTest::newRow("garbage") << "http://127.0.0.1:{port}/garbage" << 10000ms << failed;
    // An ASF header cut short is not a page to read.
    QTest::newRow("truncated header") << "http://127.0.0.1:{port}/truncated" << 10000ms << failed;
    // This row and the silent server get a watchdog of 2 seconds instead of 10, which keeps the
    // wait far below playLimitMs.
    QTest::newRow("endless header") << "http://127.0.0.1:{port}/bigheader" << 2000ms << failed;
    QTest::newRow("redirect loop") << "http://127.0.0.1:{port}/loop1" << 10000ms << failed;
    QTest::newRow("silent server") << "http://127.0.0.1:{port}/silent" << 2000ms << failed;
    // The list has three entries, yet only the open of the list itself is expected. If the file
    // and the two devices were each opened, the log would hold 3 + 9 + 1 = 13 states instead of 4.
    QTest::newRow("local file and devices in an asx")
        << "http://127.0.0.1:{local}/local.asx" << 10000ms << failed;
    QTest::newRow("local file and devices in a page")
        << "http://127.0.0.1:{local}/local.aspx" << 10000ms << failed;
    States loop;
    // The bound is inclusive, as the address itself is depth 0. With a maxPlaylistDepth of 2 there
    // would be three opens, so 9 states and then playlistOpenNoMedia.
    for (int depth = 0; depth <= player::maxPlaylistDepth; ++depth)
        loop += engineOpenStates;
    QTest::newRow("playlist naming itself")
        << "http://127.0.0.1:{port}/loop.asx" << 10000ms << loop + States{playlistOpenNoMedia};
}

void MediaTest::fails() {
    QFETCH(QString, url);
    QFETCH(std::chrono::milliseconds, watchdog);
    QFETCH(States, expected);
    player::Media media(nullptr, testing::testOptions(watchdog));
    StateLog log(media);
    media.setURL(address(url));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia), playLimitMs);
    QCOMPARE(log.states, expected);
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
    QVERIFY(media.picture().isNull());
}

// Its samples come before the index that says where each one lies: it cannot be read
// without seeking, and the open fails as soon as its first boxes are in.
void MediaTest::anMp4WithItsIndexLastFailsAtOnce() {
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    QElapsedTimer clock;
    clock.start();
    media.setURL(m_server.url(QStringLiteral("/indexlast.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia) || log.contains(mediaOpen),
                             playLimitMs);
    qInfo("failed after %lld ms", qlonglong(clock.elapsed()));
    QCOMPARE(log.states, engineOpenStates + States{playlistOpenNoMedia});
    QVERIFY2(clock.elapsed() < 1000, "the open failed late");
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
}

void MediaTest::entriesAreCapped() {
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/many.asx")));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia), playLimitMs);
    QCOMPARE(log.states.last(), playlistOpenNoMedia);
    // Each open logs mediaChanging once, so this counts the opens. The playlist is set up with 300
    // entries; were the limit 10, there would be 10 opens, 9 of them for /gone. That path is used
    // by no other test, so its count needs no value from before.
    QCOMPARE(log.states.count(mediaChanging), player::maxOpensPerAddress);
    // The playlist itself was the first open; an error answer fails an entry at once.
    QCOMPARE(m_server.requestCount(QStringLiteral("/gone")), player::maxOpensPerAddress - 1);
}

// A playlist of known length on a connection the server keeps open is read once it is
// whole: its entry opens well within a second, not when the watchdog gives up.
void MediaTest::aKeptOpenPlaylistIsReadAtOnce() {
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    QElapsedTimer clock;
    clock.start();
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/kept.asx")));
    QTRY_VERIFY_WITH_TIMEOUT(
        log.states.count(mediaChanging) == 2 || log.contains(playlistOpenNoMedia), playLimitMs);
    qInfo("entry opened after %lld ms", qlonglong(clock.elapsed()));
    QVERIFY2(clock.elapsed() < 1000, "the playlist was read late");
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QCOMPARE(log.states, engineOpenStates + playingStates);
}

void MediaTest::replacingAnOpenLeavesNoLateStates() {
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/clip.asf")));
    // The first open is under way in the engine when the second address comes.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(mediaConnecting), playLimitMs);
    log.states.clear();
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/empty.asx")));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia), playLimitMs);
    QCOMPARE(log.states, engineOpenStates + States{playlistOpenNoMedia});
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
    QVERIFY(media.picture().isNull());
}

void MediaTest::serverClosingAfterPlayingReconnects() {
    player::MediaOptions options = testing::testOptions();
    options.reconnect.interval = 10s; // so that the try is waited for
    player::Media media(nullptr, options);
    StateLog log(media);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/drop.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    // The states of the first open are all there is so far.
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Reconnecting (1)..."), playLimitMs);
    QCOMPARE(log.states, playingStates);
}

// Frames that keep coming too late to be shown leave the picture still while libVLC's
// clock runs on: that is a stall, as silence is, though the bytes keep coming. The status
// says the player waits for data meanwhile.
void MediaTest::aFrozenPictureReconnects() {
    player::MediaOptions options = testing::testOptions();
    options.reconnect.stallLimit = 3s;
    options.reconnect.interval = 10s; // so that the try is waited for
    player::Media media(nullptr, options);
    StateLog log(media);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/freeze.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Reconnecting (1)..."), playLimitMs);
    QCOMPARE(log.states, playingStates + States{mediaLoading});
}

void MediaTest::aTimeJumpKeepsThePictureMoving_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("past 2^32 ms") << "http://127.0.0.1:{port}/wrap.asf";
    QTest::newRow("three hours ahead") << "http://127.0.0.1:{port}/ahead.asf";
    QTest::newRow("an hour back") << "http://127.0.0.1:{port}/back.asf";
    QTest::newRow("past 2^32 ms, MMS over HTTP") << "mms://127.0.0.1:{port}/wrap-mms";
    QTest::newRow("three hours ahead, MMS over HTTP") << "mms://127.0.0.1:{port}/ahead-mms";
    QTest::newRow("an hour back, MMS over HTTP") << "mms://127.0.0.1:{port}/back-mms";
}

// A live stream whose times jump 1.5 s in plays on: a new picture comes within a second,
// every time, and "Playing" stays.
void MediaTest::aTimeJumpKeepsThePictureMoving() {
    QFETCH(QString, url);
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    media.setURL(address(url));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);

    QElapsedTimer watched;
    QElapsedTimer sinceNewPicture;
    watched.start();
    sinceNewPicture.start();
    QImage shown = media.picture();
    qint64 longestStill = 0;
    QStringList statuses;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        const QImage picture = media.picture();
        if (picture != shown) {
            shown = picture;
            sinceNewPicture.restart();
        }
        longestStill = std::max(longestStill, sinceNewPicture.elapsed());
        if (!statuses.contains(media.status()))
            statuses.append(media.status());
    });
    sampler.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(watched.elapsed() >= watchJumpMs, watchJumpMs + playLimitMs);
    sampler.stop();
    qInfo("the picture stood still for %lld ms at most", qlonglong(longestStill));
    QVERIFY2(longestStill < 1000,
             qPrintable(QStringLiteral("the picture stood still for %1 ms").arg(longestStill)));
    QCOMPARE(statuses, QStringList{QStringLiteral("Playing")});
    QCOMPARE(log.states, playingStates);
}

void MediaTest::stopEndsThePictureAndPlayReopens() {
    player::Media media(nullptr, testing::testOptions());
    StateLog log(media);
    const QString url = address(QStringLiteral("http://127.0.0.1:{port}/clip.asf"));
    media.setURL(url);
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);

    log.states.clear();
    media.controls().stop();
    QCOMPARE(media.status(), QStringLiteral("Stopped"));
    QTRY_VERIFY(media.picture().isNull());
    QTest::qWait(1000); // the clip would show 25 pictures in this time
    QVERIFY(media.picture().isNull());
    QVERIFY(log.states.isEmpty());
    QCOMPARE(media.status(), QStringLiteral("Stopped"));

    media.controls().play();
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QCOMPARE(log.states, playingStates);
    QCOMPARE(media.url(), url);
}

// The old channel's last picture must not stay on the screen under the next one's
// connection attempt: the widget repaints blank as soon as a new address is put.
void MediaTest::aNewAddressBlanksTheOldPicture() {
    player::Media media(nullptr, testing::testOptions());
    media.resize(320, 240);
    media.show();
    QVERIFY(QTest::qWaitForWindowExposed(&media));
    // A stream that stops sending after two seconds: once its pictures have stopped, only
    // the component itself can repaint the widget.
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/stall.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QElapsedTimer sincePaint;
    sincePaint.start();
    bool paintedBlank = false;
    testing::PaintWatcher watcher(media, [&] {
        sincePaint.restart();
        paintedBlank |= media.picture().isNull();
    });
    QTRY_VERIFY_WITH_TIMEOUT(sincePaint.elapsed() > 1000, playLimitMs);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{refused}/clip.asf")));
    QTRY_VERIFY(paintedBlank);
}

void MediaTest::emptyAddressIsReady() {
    player::Media media(nullptr, testing::testOptions());
    QCOMPARE(media.status(), QStringLiteral("Ready"));
    media.controls().play(); // nothing to play: nothing happens
    QCOMPARE(media.status(), QStringLiteral("Ready"));

    StateLog log(media);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/clip.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    log.states.clear();
    media.setURL(QString());
    QCOMPARE(media.status(), QStringLiteral("Ready"));
    QTRY_VERIFY(media.picture().isNull());
    media.controls().play();
    QCOMPARE(media.status(), QStringLiteral("Ready"));
    QVERIFY(log.states.isEmpty());
}

void MediaTest::volume_data() {
    QTest::addColumn<int>("put");
    QTest::addColumn<int>("expected");
    QTest::newRow("in range") << 37 << 37;
    QTest::newRow("silence") << 0 << 0;
    QTest::newRow("full") << 100 << 100;
    QTest::newRow("above") << 110 << 100;
    QTest::newRow("below") << -5 << 0;
    // The largest int has to be limited before anything is added to it or multiplied, as that
    // would overflow.
    QTest::newRow("far above") << std::numeric_limits<int>::max() << 100;
}

void MediaTest::volume() {
    QFETCH(int, put);
    QFETCH(int, expected);
    player::Media media(nullptr, testing::testOptions());
    // The volume of a new component, before anything is put.
    QCOMPARE(media.settings().volume(), 50);
    media.settings().setVolume(put);
    QCOMPARE(media.settings().volume(), expected);
}

void MediaTest::volumeIsKeptAcrossOpens() {
    player::Media media(nullptr, testing::testOptions());
    media.settings().setVolume(30);
    media.setURL(address(QStringLiteral("http://127.0.0.1:{port}/clip.asf")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    // stop() puts the status to "Stopped", so the wait for "Playing" below can only be met by the
    // second open. The volume must then still be 30, not the 50 a new component starts with.
    media.controls().stop();
    media.controls().play();
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QCOMPARE(media.settings().volume(), 30);
}

void MediaTest::uiModes() {
    QWidget window;
    // The window owns the component as its child and deletes it at the end of the test.
    auto* media = new player::Media(&window, testing::testOptions());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(media->uiMode(), QStringLiteral("none"));
    QVERIFY(media->isVisible());

    media->setURL(address(QStringLiteral("http://127.0.0.1:{port}/clip.asf")));
    // Hidden while the address is still being opened, so the open has to finish without a visible
    // widget.
    media->setUiMode(QStringLiteral("invisible"));
    QCOMPARE(media->uiMode(), QStringLiteral("invisible"));
    QVERIFY(!media->isVisible());
    // Hidden, it goes on playing.
    QTRY_COMPARE_WITH_TIMEOUT(media->status(), QStringLiteral("Playing"), playLimitMs);

    // Letter case does not matter when a mode is put, and it reads back in lower case.
    media->setUiMode(QStringLiteral("Full"));
    QCOMPARE(media->uiMode(), QStringLiteral("full"));
    QVERIFY(media->isVisible());

    try {
        media->setUiMode(QStringLiteral("sideways"));
        QFAIL("an unknown mode was taken");
    } catch (const platform::RuntimeError& error) {
        QCOMPARE(error.number(), platform::error::invalidArgument);
    }
    // A refused mode leaves the one before it in force.
    QCOMPARE(media->uiMode(), QStringLiteral("full"));
}

void MediaTest::pictureIsNotStretched_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("picture");
    // The stream is 320 x 240. A larger area shows it at its own size, centred, never
    // enlarged; a smaller one scales it down, keeping its aspect.
    QTest::newRow("twice as wide") << "/clip.asf" << QSize(640, 240) << QRect(160, 0, 320, 240);
    QTest::newRow("twice as large") << "/clip.asf" << QSize(660, 480) << QRect(170, 120, 320, 240);
    QTest::newRow("the player's own area")
        << "/clip.asf" << QSize(323, 244) << QRect(2, 2, 320, 240);
    QTest::newRow("half as large") << "/clip.asf" << QSize(160, 120) << QRect(0, 0, 160, 120);
    QTest::newRow("narrower") << "/clip.asf" << QSize(200, 240) << QRect(0, 45, 200, 150);
    // Its pixels twice as wide as high: its own size is 640 x 240.
    QTest::newRow("wide pixels, larger area")
        << "/wide.asf" << QSize(700, 300) << QRect(30, 30, 640, 240);
    QTest::newRow("wide pixels, the player's own area")
        << "/wide.asf" << QSize(323, 244) << QRect(0, 61, 323, 121);
}

void MediaTest::pictureIsNotStretched() {
    QFETCH(QString, path);
    QFETCH(QSize, area);
    QFETCH(QRect, picture);
    player::Media media(nullptr, testing::testOptions());
    media.resize(area);
    media.show();
    QVERIFY(QTest::qWaitForWindowExposed(&media));
    media.setURL(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);

    const QImage shown = media.grab().toImage();
    QCOMPARE(shown.size(), area);
    // Black around the picture; the test picture has colour on all four edges.
    QRect lit;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (const QColor c = shown.pixelColor(x, y);
                std::max({c.red(), c.green(), c.blue()}) > 40)
                lit |= QRect(x, y, 1, 1);
    QCOMPARE(lit, picture);
    QVERIFY(testing::hasPictureContent(shown.copy(picture)));
}

// The largest mean difference of any 16-row band of two pictures of one size, per channel.
static double worstBandDifference(const QImage& a, const QImage& b) {
    // Bands are judged singly because a mean over the whole picture would hide a local fault: one
    // band off by 30 among the 15 of a 240-row picture would average only 2. Both pictures must
    // have the same size, which the caller checks first.
    double worst = 0;
    for (int top = 0; top < a.height(); top += 16) {
        qint64 sum = 0;
        // The last band may be shorter: with 250 rows it is rows 240 to 249. The divisor below
        // uses the real number of rows, so a short band weighs its differences correctly.
        const int bottom = std::min(top + 16, a.height());
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
            }
        // Three channels for each pixel: a full band of a picture 320 wide has 3 * 320 * 16 =
        // 15360 differences to average.
        worst = std::max(worst, double(sum) / (3.0 * a.width() * (bottom - top)));
    }
    return worst;
}

void MediaTest::pictureIsTheStreamsOwn_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("square pixels") << "/clip.asf" << QSize(320, 240);
    // Stored as 320 x 240 of pixels twice as wide as high, as ffmpeg's setsar=2/1 makes it.
    QTest::newRow("wide pixels") << "/wide.asf" << QSize(640, 240);
    QTest::newRow("H.264 in MPEG-TS") << "/live.ts" << QSize(320, 240);
    // No whole number of macroblocks high: the decoder's 192 rows, cropped to 180.
    QTest::newRow("H.264 in MPEG-TS, 320 x 180") << "/short.ts" << QSize(320, 180);
    QTest::newRow("H.264 in fragmented MP4") << "/live.mp4" << QSize(320, 240);
    QTest::newRow("H.264 in MP4, its index first") << "/indexfirst.mp4" << QSize(320, 240);
}

// The picture is the stream's own, row for row, at its display size: the decoder pads 240
// rows to 256, and the picture must not be stretched over them and cut back; pixels that
// are not square are shown as wide as they are.
void MediaTest::pictureIsTheStreamsOwn() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QString url = m_server.url(path);
    QTemporaryDir scratch;
    QProcess ffmpeg; // the stream's first second, picture by picture, made square
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-i"), url, QStringLiteral("-frames:v"), QStringLiteral("25"),
                  QStringLiteral("-vf"), QStringLiteral("scale=iw*sar:ih"),
                  scratch.filePath(QStringLiteral("%02d.png"))});
    QVERIFY(ffmpeg.waitForFinished(60000));

    player::Media media(nullptr, testing::testOptions());
    media.setURL(url);
    QTRY_VERIFY_WITH_TIMEOUT(!media.picture().isNull(), playLimitMs);
    const QImage picture = media.picture();
    QCOMPARE(picture.size(), size);
    // The same decoder gives the same picture as one of these; stretched, some band of
    // each differs by 30 or more.
    double closest = 255;
    for (const QFileInfo& file : QDir(scratch.path()).entryInfoList({QStringLiteral("*.png")})) {
        const QImage expected = QImage(file.filePath()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expected.size(), picture.size());
        closest = std::min(closest, worstBandDifference(picture, expected));
    }
    QVERIFY2(closest < 8, qPrintable(QStringLiteral("differs by %1").arg(closest)));
}

void MediaTest::destroyingWhileConnectingIsPrompt() {
    auto media = std::make_unique<player::Media>(nullptr, testing::testOptions());
    StateLog log(*media);
    media->setURL(address(QStringLiteral("http://127.0.0.1:{port}/silent")));
    // Destroyed any earlier, the component might not have begun to connect, and the test would not
    // meet the case it is for.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(mediaConnecting), playLimitMs);
    QElapsedTimer clock;
    clock.start();
    media.reset();
    qInfo("destroyed in %lld ms", qlonglong(clock.elapsed()));
    QVERIFY(clock.elapsed() < 1000);
}

void MediaTest::unavailableEngineRaises() {
    player::MediaOptions options = testing::testOptions();
    options.engineArguments.append(QStringLiteral("--no-such-engine-option"));
    player::Media media(nullptr, options);
    const std::function<void()> operations[] = {
        [&] { media.setURL(QStringLiteral("http://127.0.0.1:9/")); },
        [&] { media.controls(); },
        [&] { media.settings(); },
        [&] { media.status(); },
        [&] { media.setFullScreen(true); },
        [&] { media.uiMode(); },
        [&] { media.setUiMode(QStringLiteral("none")); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            QFAIL("an operation without an engine did not raise");
        } catch (const platform::RuntimeError& error) {
            QCOMPARE(error.number(), platform::error::componentUnavailable);
        }
    }
    QVERIFY(media.picture().isNull());
}

QTEST_MAIN(MediaTest)
#include "tst_media.moc"
