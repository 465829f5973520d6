// Hostile servers and streams: each ends in open state 6 within a bounded time and
// memory, the engine opens nothing but streams, and the window answers throughout.
#include "mediatesting.h"
#include "processprobes.h"
#include "session.h"
#include "streamserverfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace player::openState;
using namespace std::chrono_literals;
using testing::StreamServer;

namespace {

// Handed to the media options of each row, so that silent or endless answers are given up within
// the test's time limit.
constexpr auto watchdog = 4s;
// A hostile answer may use every open the component allows, each up to the watchdog.
constexpr int endLimitMs = 60000;
constexpr qint64 mebibyte = 1 << 20;
constexpr qint64 memoryLimit = 64 * mebibyte;
// A second open of the same answer may add little: nothing piles up.
constexpr qint64 againLimit = 16 * mebibyte;
constexpr qint64 stallLimitMs = 200;

// Entries no playlist from the network may make the engine open.
QString localEntries(const QString& mediaFile) {
    // The first entry names a file that exists, so an engine that did follow it would find
    // something to play and the row would fail. The entries are joined into one string for the
    // server's playlist answers.
    return QStringList{QStringLiteral("file://") + mediaFile,
                       QStringLiteral("C:\\media\\clip.asf"),
                       QStringLiteral("v4l2:///dev/video0"),
                       QStringLiteral("dshow://"),
                       QStringLiteral("screen://"),
                       QStringLiteral("gopher://127.0.0.1/clip"),
                       QStringLiteral("rtsp-x://127.0.0.1/clip")}
        .join(u'|');
}

} // namespace

// The rows share one server, but each gets a window and a media object of its own. Within a row
// the same address is opened twice in the same object, to tell a first cost from growth that
// repeats.
class HostileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void endsInNoMedia_data();
    void endsInNoMedia();

private:
    // Opens the path in the window and waits for open state 6; the memory it took.
    qint64 openUntilNoMedia(player::Media& media, testing::StateLog& log, const QString& path,
                            int opens);

    // Made late, in initTestCase, because its answers include the path of a media file that is
    // only known by then.
    std::unique_ptr<StreamServer> m_server;
};

void HostileTest::initTestCase() {
    // The media file exists once a server has made it; the local entries name it.
    StreamServer maker({QStringLiteral("/clip=file:clip")});
    QVERIFY2(maker.start(), qPrintable(maker.errorString()));
    const QDir cache(StreamServer::cacheDir());
    const QStringList media = cache.entryList({QStringLiteral("media-*.asf")}, QDir::Files);
    // Guards first() below, which must not be called on an empty list.
    QVERIFY(!media.isEmpty());
    const QString local = localEntries(cache.filePath(media.first()));
    // The entries of /huge.asx all lead to /gone, which answers 404, so none can play and only a
    // limit on opens ends the walk. The self, ping and loop addresses lead back to themselves,
    // directly or through a partner.
    m_server = std::make_unique<StreamServer>(QStringList{
        QStringLiteral("/garbage=garbage"),
        QStringLiteral("/truncated=truncated:clip"),
        QStringLiteral("/bigheader=bigheader"),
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
    });
    // A failure in initTestCase keeps Qt Test from running the rows at all.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void HostileTest::endsInNoMedia_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("opens"); // engine opens, each raising state 8
    QTest::addColumn<qint64>("memory");
    // The address itself is one open, and each level of nesting adds one: a depth of 3, say, would
    // give 4.
    const int loopOpens = player::maxPlaylistDepth + 1;
    QTest::newRow("garbage bytes") << "/garbage" << 1 << memoryLimit;
    QTest::newRow("truncated ASF header") << "/truncated" << 1 << memoryLimit;
    QTest::newRow("1 MiB HTTP header") << "/bigheader" << 1 << memoryLimit;
    // The number of opens is held by the limit per address, not by the 100,000 entries.
    QTest::newRow("playlist of 100,000 entries")
        << "/huge.asx" << player::maxOpensPerAddress << memoryLimit;
    QTest::newRow("playlist naming itself") << "/self.asx" << loopOpens << memoryLimit;
    QTest::newRow("two playlists naming each other") << "/ping.asx" << loopOpens << memoryLimit;
    // The one open is the playlist's own; any entry that was followed would make it two.
    QTest::newRow("files, devices, the screen, unknown schemes")
        << "/local.asx" << 1 << memoryLimit;
    QTest::newRow("the same in a playlist page") << "/local.aspx" << 1 << memoryLimit;
    QTest::newRow("one byte a second") << "/slow" << 1 << memoryLimit;
    // Redirects are followed inside a single open, so going round the loop does not raise the
    // count.
    QTest::newRow("redirect loop") << "/loop1" << 1 << memoryLimit;
}

void HostileTest::endsInNoMedia() {
    QFETCH(QString, path);
    QFETCH(int, opens);
    QFETCH(qint64, memory);
    player::Media media(nullptr, testing::testOptions(watchdog));
    media.resize(320, 240);
    media.show();
    // The window is on screen before anything is measured, so the cost of showing it counts
    // neither as memory nor as a stall.
    QVERIFY(QTest::qWaitForWindowExposed(&media));
    testing::StateLog log(media);
    const qint64 first = openUntilNoMedia(media, log, path, opens);
    // A failed check inside openUntilNoMedia leaves only its lambda, so the failure has to be
    // asked for here before its result is used.
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(first < memory, "memory grew beyond the bound");
    // Growth is measured from the start of this second open, so what the first one kept is not
    // counted again.
    const qint64 again = openUntilNoMedia(media, log, path, opens);
    QVERIFY2(again < againLimit, "memory piles up");
}

qint64 HostileTest::openUntilNoMedia(player::Media& media, testing::StateLog& log,
                                     const QString& path, int opens) {
    // The log still holds the first open's end state; left there, it would satisfy the wait below
    // at once.
    log.states.clear();
    const qint64 memoryBefore = testing::residentBytes();
    // Made just before the open, so its ticks cover the wait, which runs the event loop they
    // depend on.
    testing::StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    media.setURL(m_server->url(path));
    // Qt Test's checks leave with a plain return, which a function returning a number can't
    // contain; the lambda takes that return. After a timeout the lines below still run.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(log.contains(playlistOpenNoMedia), endLimitMs); }();
    const qint64 longestStall = probe.longestGapMs();
    // May be negative when the process has given memory back, which passes either limit.
    const qint64 grown = testing::residentBytes() - memoryBefore;
    qInfo("ended after %lld ms, %lld KiB more memory, longest stall %lld ms",
          qlonglong(clock.elapsed()), qlonglong(grown / 1024), qlonglong(longestStall));

    // The end state must come last and once, so nothing was tried after giving up. The count of
    // state 8 shows how many opens there were, which reveals an entry that was followed even
    // though it failed.
    [&] {
        QCOMPARE(log.states.last(), playlistOpenNoMedia);
        QCOMPARE(log.states.count(playlistOpenNoMedia), 1);
        QCOMPARE(log.states.count(mediaChanging), opens);
        QCOMPARE(media.status(), QStringLiteral("Connection not found"));
        QVERIFY(media.currentFrame().isNull());
        QVERIFY2(longestStall < stallLimitMs, "the window stalled");
    }();
    return grown;
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
