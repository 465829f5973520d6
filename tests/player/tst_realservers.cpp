// Every kind of channel the catalogue holds, played by the component from real stream
// servers of the system (VLC's stream output, icecast2, nginx) on the channels' own ports
// and paths, and through what sites put in front of such servers (a reverse proxy
// answering in chunks, https, a playlist server keeping its connections open, an HTTP
// proxy), and today's containers of H.264 and AAC (MPEG-TS and fragmented MP4 from
// ffmpeg's own listener, an MP4 with its index first from nginx): TV shows the served
// file's own moving pictures (the containers' TV its sound too), radio its sound, all with
// "Playing" in the status; and a radio stream's title as its server changes it.
#include "tests/support/mediatesting.h"
#include "tests/support/realserversfixture.h"
#include "tests/support/soundcard.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QTest>
#include <QUrlQuery>

#include <optional>
#include <utility>

using namespace player::openState;
using testing::RealServers;

namespace {

constexpr int playLimitMs = 20000;
constexpr int movingLimitMs = 5000;
constexpr int listenLimitMs = 15000;
// A radio stream's first twelve seconds: the server's first burst, and libVLC's clock
// settling, gapped them at 8 and 11 s.
constexpr qint64 radioListenMs = 12000;
// The TV clip's tone, within its first loop.
constexpr qint64 clipListenMs = 3000;
constexpr int refusalLimitMs = 5000;
// A whole picture is ffmpeg's own decode of the same frame to the byte (measured 0), and
// another conversion to RGB would round it by far less than this; a picture decoded
// without its key frame is grey, more than 100 off every frame.
constexpr double wholePictureLimit = 2.0;

// The served tone (ffmpeg's sine source) at the component's volume of 50 has an RMS of
// about 1950 on the sink; its silence is 0.
constexpr double soundLevel = 100;

// TV of the served TV file; TV of the clip in today's containers (H.264 and AAC); radio.
enum class Kind { tv, h264, radio };

// The test authority trusted by every connection of this process, for the life of the
// object.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const QString& certificate)
        : m_before(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = m_before;
        m_loaded = trusting.addCaCertificates(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;
    bool loaded() const { return m_loaded; }

private:
    const QSslConfiguration m_before;
    bool m_loaded = false;
};

// http_proxy and https_proxy naming the proxy, and no no_proxy, in this process's
// environment for the life of the object.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QString& proxy) {
        set("http_proxy", proxy.toUtf8());
        set("https_proxy", proxy.toUtf8());
        set("no_proxy", std::nullopt);
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : m_before)
            put(name, value);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    using Value = std::optional<QByteArray>;
    void set(const char* name, const Value& value) {
        m_before.append({name, qEnvironmentVariableIsSet(name) ? Value(qgetenv(name)) : Value()});
        put(name, value);
    }
    static void put(const char* name, const Value& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    QList<std::pair<const char*, Value>> m_before;
};

// The requests tinyproxy's log shows it forwarded to the address's server ("Request (file
// descriptor 5): GET http://127.0.0.1:80/vtv1 HTTP/1.1", "... CONNECT 127.0.0.4:443 ...").
int proxiedRequests(const QString& logFile, const QUrl& address) {
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QString host = QRegularExpression::escape(address.host());
    const QRegularExpression request(
        QStringLiteral(
            R"(Request \(file descriptor \d+\): (GET http://%1(:\d+)?%2|CONNECT %1:\d+) )")
            .arg(host, QRegularExpression::escape(address.path())));
    return int(QString::fromUtf8(log.readAll()).count(request));
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class RealServersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void plays_data();
    void plays();
    void refusesAnUnknownAuthority();
    void playsOverHttps_data();
    void playsOverHttps();
    void playsThroughAProxy_data();
    void playsThroughAProxy();
    void titleFollowsTheServer_data();
    void titleFollowsTheServer();
    void movesOnAcrossADiscontinuity_data();
    void movesOnAcrossADiscontinuity();
    void followsAnEncoderThatStartsAgain();

private:
    void play(const QString& name, Kind kind);
    void showsMovingPicture(player::Media& media, const QString& file);
    void playsSound(player::Media& media, qint64 listenMs, const QElapsedTimer& sinceOpen);
    bool setTitle(const QString& address, const QString& title);

    RealServers m_servers;
    testing::SoundCard m_soundCard;
};

void RealServersTest::initTestCase() {
    QVERIFY2(m_soundCard.start(), qPrintable(m_soundCard.errorString()));
    QVERIFY2(m_servers.start(), qPrintable(m_servers.errorString()));
}

// A channel's button, or another address of the servers.
void RealServersTest::plays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("mms, MMS over HTTP") << "vtv1" << Kind::tv;
    QTest::newRow("mms with a port") << "vtc1" << Kind::tv;
    QTest::newRow("asx naming mms, video/x-ms-asf") << "sgtv" << Kind::tv;
    QTest::newRow("asx naming http, application/octet-stream") << "fashtiontv" << Kind::tv;
    QTest::newRow("PlayList.aspx page naming mms") << "tvo" << Kind::tv;
    QTest::newRow("plain http, ASF") << "cartoon" << Kind::tv;
    QTest::newRow("plain http, MMS framing") << "smtv" << Kind::tv;
    QTest::newRow("icecast2, MP3") << "pop" << Kind::radio;
    QTest::newRow("icecast2, Ogg Vorbis") << "rock" << Kind::radio;
    QTest::newRow("icecast2, AAC in ADTS") << "aac" << Kind::radio;
    QTest::newRow("icecast2, Opus, chained songs") << "qmusic" << Kind::radio;
    QTest::newRow("icecast2, FLAC in Ogg, chained songs") << "jazz" << Kind::radio;
    QTest::newRow("icecast2, Ogg Vorbis, chained songs") << "vorbischain" << Kind::radio;
    QTest::newRow("m3u from nginx naming Opus, audio/x-mpegurl") << "hiphop" << Kind::radio;
    QTest::newRow("pls from nginx naming FLAC in Ogg, audio/x-scpls") << "voavn" << Kind::radio;
    QTest::newRow("asx naming MP3, text/plain") << "age" << Kind::radio;
    // Behind nginx, speaking HTTP/1.1 to the servers of the rows above
    QTest::newRow("nginx before MMS over HTTP, chunked") << "chunked-mmsh" << Kind::tv;
    QTest::newRow("nginx before plain http ASF, chunked") << "chunked-asf" << Kind::tv;
    QTest::newRow("nginx before icecast2's MP3, chunked") << "chunked-mp3" << Kind::radio;
    // lighttpd keeps it open two minutes: the playlist is read by its Content-Length.
    QTest::newRow("asx from lighttpd, kept open") << "keepalive-asx" << Kind::tv;
    // H.264 and AAC as today's servers send them
    QTest::newRow("ffmpeg's listener, MPEG-TS") << "ts-ffmpeg" << Kind::h264;
    QTest::newRow("ffmpeg's listener, fragmented MP4") << "fmp4-ffmpeg" << Kind::h264;
    QTest::newRow("nginx, MP4 with its index first") << "mp4-nginx" << Kind::h264;
    QTest::newRow("HLS from ffmpeg on nginx, live, TS") << "hls-ts" << Kind::tv;
    QTest::newRow("HLS from ffmpeg on nginx, on demand, TS") << "hls-vod" << Kind::tv;
    QTest::newRow("HLS from ffmpeg on nginx, live, TS in AES-128") << "hls-aes" << Kind::tv;
    QTest::newRow("HLS from ffmpeg on nginx, live, fragmented MP4") << "hls-fmp4" << Kind::tv;
    QTest::newRow("HLS radio from ffmpeg on nginx, packed AAC") << "hls-aac" << Kind::radio;
    QTest::newRow("HLS radio from ffmpeg on nginx, packed MP3") << "hls-mp3" << Kind::radio;
    QTest::newRow("HLS from VLC's livehttp on nginx, live, TS") << "hls-vlc" << Kind::tv;
    QTest::newRow("HLS from GStreamer's hlssink2 on nginx, live, TS") << "hls-gst" << Kind::tv;
}

void RealServersTest::plays() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    play(name, kind);
}

// Before its authority is trusted, the https server is no server to play from: the open
// fails, as for a server that cannot be reached, and before the component's watchdog (10 s)
// would end it.
void RealServersTest::refusesAnUnknownAuthority() {
    const QString address = m_servers.address(QStringLiteral("https-asx"));
    QVERIFY(!address.isEmpty());
    player::Media media(nullptr, testing::testOptions());
    testing::StateLog log(media);
    media.setURL(address);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia) || log.contains(mediaOpen),
                             refusalLimitMs);
    QCOMPARE(log.states, QList<std::int32_t>(
                             {mediaChanging, mediaLocating, mediaConnecting, playlistOpenNoMedia}));
    QCOMPARE(media.status(), QStringLiteral("Connection not found"));
    QVERIFY(media.picture().isNull());
}

// nginx with a certificate of the servers' own test authority, before VLC's stream output
// and icecast2.
void RealServersTest::playsOverHttps_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("https asx naming MMS over HTTP on https") << "https-asx" << Kind::tv;
    QTest::newRow("https before icecast2's MP3") << "https-mp3" << Kind::radio;
}

void RealServersTest::playsOverHttps() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    const TrustedAuthority authority(m_servers.file(QStringLiteral("test-authority")));
    QVERIFY(authority.loaded());
    play(name, kind);
}

void RealServersTest::playsThroughAProxy_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("mms through http_proxy") << "vtv1";
    QTest::newRow("https through https_proxy") << "https-asx";
}

// The environment names the proxy as the program finds it on a desktop; tinyproxy logs
// what it forwarded.
void RealServersTest::playsThroughAProxy() {
    QFETCH(QString, name);
    const QString logFile = m_servers.file(QStringLiteral("proxy-log"));
    const QUrl address(m_servers.address(name));
    const int before = proxiedRequests(logFile, address);
    QVERIFY(before >= 0);
    const TrustedAuthority authority(m_servers.file(QStringLiteral("test-authority"))); // https
    const ProxyEnvironment proxy(m_servers.address(QStringLiteral("proxy")));
    play(name, Kind::tv);
    QVERIFY2(
        proxiedRequests(logFile, address) > before,
        qPrintable(QStringLiteral("tinyproxy forwarded nothing for %1").arg(address.toString())));
}

void RealServersTest::movesOnAcrossADiscontinuity_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("TS, times 100 s back") << "hls-jump";
    QTest::newRow("fragmented MP4, a new init section, times 4 s back") << "hls-jump-fmp4";
}

// An HLS stream whose times jump back at a discontinuity, as an encoder's that started
// again: the clip's end before it, its start after, and no picture held once it moves
// (libVLC alone dropped some 3 frames there in TS, 126 ms; a freeze would be far longer).
// Fragmented MP4 whose times went back lost the last 2.7 s before the jump.
void RealServersTest::movesOnAcrossADiscontinuity() {
    QFETCH(QString, name);
    player::MediaOptions options = testing::testOptions();
    options.engineArguments = {QStringLiteral("--aout=pulse")};
    player::Media media(nullptr, options);
    media.setURL(m_servers.address(name));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QElapsedTimer clock;
    clock.start();
    QList<int> shown; // each frame as it came
    qint64 shownSince = 0;
    qint64 longestHeld = 0;
    const auto watch = [&] {
        const RealServers::Match match = m_servers.closestFrame(media.picture());
        if (match.difference < wholePictureLimit &&
            (shown.isEmpty() || shown.last() != match.frame)) {
            shown.append(match.frame);
            shownSince = clock.elapsed();
        }
        if (shown.size() >= 2) // once it moves: the first picture waits for libVLC's buffer
            longestHeld = std::max(longestHeld, clock.elapsed() - shownSince);
        return clock.elapsed() >= 10000; // 4 s before the jump, 6 after
    };
    QTRY_VERIFY_WITH_TIMEOUT(watch(), 12000);
    qInfo("%lld frames shown, none for more than %lld ms", qlonglong(shown.size()),
          qlonglong(longestHeld));
    const qsizetype end =
        std::find_if(shown.begin(), shown.end(), [](int f) { return f >= 90; }) - shown.begin();
    QVERIFY2(end < shown.size(), "the part before the jump did not play to its end");
    const auto restart =
        std::find_if(shown.begin() + end, shown.end(), [](int f) { return f < 25; });
    QVERIFY2(restart != shown.end(), "the part after the jump did not start");
    QVERIFY2(std::any_of(restart, shown.end(), [](int f) { return f >= 100; }),
             "the part after the jump did not go on");
    QVERIFY2(longestHeld < 250,
             qPrintable(QStringLiteral("a picture held for %1 ms").arg(longestHeld)));
}

// ffmpeg's HLS muxer stopped (it ends its playlist) and started again on the same playlist,
// whose numbers and segment names start again from 0: the picture moves on, on the same
// connection state,
// with no picture held long (the old run's last segments play before the new run's: 18 to
// 350 ms at most, as polled on a loaded machine; a reader that lost the new run held one
// 6.5 s, one that took the end for the stream's reconnected) and long after the old run's
// segments have all played.
void RealServersTest::followsAnEncoderThatStartsAgain() {
    player::Media media(nullptr, testing::testOptions());
    testing::StateLog log(media);
    media.setURL(m_servers.address(QStringLiteral("hls-restart")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::showsPicture(media), playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_servers.closestFrame(media.picture()).difference < wholePictureLimit,
                             playLimitMs);
    const QList<std::int32_t> playing = log.states;
    QFile restart(m_servers.file(QStringLiteral("hls-restart")));
    QVERIFY(restart.open(QIODevice::WriteOnly));
    restart.close();
    QTRY_VERIFY_WITH_TIMEOUT(!restart.exists(), playLimitMs);
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    int last = -1;
    qint64 shownSince = 0;
    qint64 longestHeld = 0;
    QSet<QString> statuses;
    const auto watch = [&] {
        const RealServers::Match match = m_servers.closestFrame(media.picture());
        if (match.difference < wholePictureLimit && match.frame != last) {
            ++frames;
            last = match.frame;
            shownSince = clock.elapsed();
        }
        if (frames >= 2) // once it moves after the restart
            longestHeld = std::max(longestHeld, clock.elapsed() - shownSince);
        statuses.insert(media.status());
        return clock.elapsed() >= 15000; // the old run's buffered segments are some 6 s
    };
    QTRY_VERIFY_WITH_TIMEOUT(watch(), 20000);
    qInfo("%d frames shown in the 15 s after the restart, none for more than %lld ms", frames,
          qlonglong(longestHeld));
    QCOMPARE(log.states, playing);
    QCOMPARE(statuses, QSet<QString>{QStringLiteral("Playing")});
    QVERIFY2(longestHeld < 500,
             qPrintable(QStringLiteral("a picture held for %1 ms").arg(longestHeld)));
}

void RealServersTest::play(const QString& name, Kind kind) {
    const QString address = m_servers.address(name);
    QVERIFY2(!address.isEmpty(), qPrintable(name));
    player::MediaOptions options = testing::testOptions();
    options.engineArguments = {QStringLiteral("--aout=pulse")};
    player::Media media(nullptr, options);
    QElapsedTimer clock;
    clock.start();
    media.setURL(address);
    if (kind == Kind::radio)
        playsSound(media, radioListenMs, clock);
    else
        showsMovingPicture(media, kind == Kind::tv ? QStringLiteral("tv") : QStringLiteral("h264"));
    if (kind == Kind::h264 && !QTest::currentTestFailed())
        playsSound(media, clipListenMs, clock); // and the clip's tone
    if (QTest::currentTestFailed())
        return;
    qInfo("%s played after %lld ms", qPrintable(address), qlonglong(clock.elapsed()));
}

// Whole pictures of the file come and move on, and the first one shown with "Playing"
// was one of them already.
void RealServersTest::showsMovingPicture(player::Media& media, const QString& file) {
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    QTRY_VERIFY2_WITH_TIMEOUT(
        testing::showsPicture(media),
        qPrintable(QStringLiteral("status \"%1\", %2")
                       .arg(media.status(), media.picture().isNull()
                                                ? QStringLiteral("no picture")
                                                : QStringLiteral("a picture"))),
        playLimitMs);
    qInfo("first picture after %lld ms", qlonglong(sinceOpen.elapsed()));
    const RealServers::Match atPlaying = m_servers.closestFrame(media.picture(), file);
    QElapsedTimer sincePlaying;
    sincePlaying.start();

    RealServers::Match whole;
    QTRY_VERIFY_WITH_TIMEOUT((whole = m_servers.closestFrame(media.picture(), file)).difference <
                                 wholePictureLimit,
                             playLimitMs);
    const qint64 wholeAfter = sincePlaying.elapsed();
    RealServers::Match later;
    QTRY_VERIFY_WITH_TIMEOUT(
        sincePlaying.elapsed() >= wholeAfter + 1000 &&
            (later = m_servers.closestFrame(media.picture(), file),
             later.difference < wholePictureLimit && later.frame != whole.frame),
        movingLimitMs);
    QCOMPARE(media.status(), QStringLiteral("Playing"));

    QVERIFY2(atPlaying.difference < wholePictureLimit,
             qPrintable(QStringLiteral("\"Playing\" came with a picture %1 off the file's frame "
                                       "%2; a whole one came %3 ms later")
                            .arg(atPlaying.difference)
                            .arg(atPlaying.frame)
                            .arg(wholeAfter)));
}

// "Playing", and the tone coming out of the sound card, unbroken while it is listened to.
void RealServersTest::playsSound(player::Media& media, qint64 listenMs,
                                 const QElapsedTimer& sinceOpen) {
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_soundCard.level() > soundLevel, playLimitMs);
    qInfo("first sound after %lld ms", qlonglong(sinceOpen.elapsed()));
    const qint64 heard = m_soundCard.recordedMs();
    QTRY_VERIFY_WITH_TIMEOUT(m_soundCard.recordedMs() >= heard + listenMs, listenLimitMs);
    const qint64 gap = m_soundCard.longestQuietMs(heard, soundLevel);
    qInfo("a level of %.0f, the longest gap %lld ms", m_soundCard.level(), qlonglong(gap));
    QVERIFY2(gap < 50, qPrintable(QStringLiteral("a gap of %1 ms in the sound").arg(gap)));
    QCOMPARE(media.status(), QStringLiteral("Playing"));
}

void RealServersTest::titleFollowsTheServer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("titles"); // set by the admin, or the chains' own
    QTest::addColumn<bool>("byAdmin");
    QTest::newRow("MP3, icecast2's admin")
        << "pop" << QStringList{u"Band - First"_qs, u"Second"_qs} << true;
    QTest::newRow("AAC, icecast2's admin")
        << "aac" << QStringList{u"Band - First"_qs, u"Second"_qs} << true;
    QTest::newRow("Opus, a new chain")
        << "qmusic" << QStringList{u"Opus One"_qs, u"Opus Two"_qs} << false;
    QTest::newRow("FLAC in Ogg, a new chain")
        << "jazz" << QStringList{u"Band - Flac One"_qs, u"Flac Two"_qs} << false;
    QTest::newRow("Vorbis, a new chain")
        << "vorbischain" << QStringList{u"Vorbis One"_qs, u"Vorbis Two"_qs} << false;
}

// The title the server gives while the stream plays is the component's, and the next one
// replaces it, from the same connection.
void RealServersTest::titleFollowsTheServer() {
    QFETCH(QString, name);
    QFETCH(QStringList, titles);
    QFETCH(bool, byAdmin);
    const QString address = m_servers.address(name);
    player::Media media(nullptr, testing::testOptions());
    testing::StateLog log(media);
    media.setURL(address);
    QTRY_COMPARE_WITH_TIMEOUT(media.status(), QStringLiteral("Playing"), playLimitMs);
    const QList<std::int32_t> playing = log.states;
    for (const QString& title : titles) {
        if (byAdmin)
            QVERIFY(setTitle(address, title));
        QTRY_COMPARE_WITH_TIMEOUT(media.title(), title, playLimitMs);
        qInfo("the title \"%s\"", qPrintable(title));
    }
    QCOMPARE(log.states, playing);
}

// Through icecast2's admin, as a source client sets an MP3 or AAC mount's title.
bool RealServersTest::setTitle(const QString& address, const QString& title) {
    QUrl admin(m_servers.address(QStringLiteral("admin")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mount"), QUrl(address).path());
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("updinfo"));
    query.addQueryItem(QStringLiteral("song"), title);
    admin.setQuery(query);
    QNetworkRequest request(admin.adjusted(QUrl::RemoveUserInfo));
    request.setRawHeader("Authorization",
                         "Basic " +
                             (admin.userName() + u':' + admin.password()).toUtf8().toBase64());
    request.setTransferTimeout(10000);
    QNetworkAccessManager client;
    QNetworkReply* reply = client.get(request);
    QEventLoop answered;
    connect(reply, &QNetworkReply::finished, &answered, &QEventLoop::quit);
    answered.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return ok;
}

QTEST_MAIN(RealServersTest)
#include "tst_realservers.moc"
