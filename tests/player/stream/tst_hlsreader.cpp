// The HLS reader against an origin on loopback: what goes into the pipe for each kind of
// stream (segments back to back, byte ranges, AES-128, packed audio, init sections, live
// reloads), and how hostile playlists, keys and segments end: refused, or with network
// bytes only, in bounded time and memory.
#include "player/stream/feed.h"
#include "tests/support/processprobes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using player::Feed;
using player::FeedPipe;

// Lets a format be the type of a test data column, for addColumn and QFETCH.
Q_DECLARE_METATYPE(FeedPipe::Format)

namespace {

constexpr qint64 mebibyte = 1 << 20;
// Bounds each wait for a stream to end, so it is also the time within which a hostile stream must
// be over.
constexpr int endLimitMs = 20000;

// What a path answers. body gets how many times the path was asked before.
struct Answer {
    int status = 200;
    QByteArray type = "application/octet-stream";
    // Called once per request with 0 for the first, which lets a playlist change from one reload
    // to the next. Left unset, the body is empty.
    std::function<QByteArray(int)> body;
    QByteArray location;       // of a redirect
    // When false, a Range field is ignored and the whole body goes out with status 200.
    bool ranges = true;        // honours Range
    // An answer with a filler carries no Content-Length, so the client cannot tell from the header
    // that it will not end.
    QByteArray filler;         // the body, then this over and over, for ever
    int bytesPerSecond = 0;    // 0: as fast as the client takes it
    std::function<int()> rate; // bytesPerSecond as the answer starts, where given
};

// The body is captured by value, so the answer does not depend on the caller's array. The type is
// one that marks HLS by itself, and the reader is led to treat the answer as a playlist.
Answer text(const QByteArray& body) {
    Answer answer;
    answer.type = "application/vnd.apple.mpegurl";
    answer.body = [body](int) { return body; };
    return answer;
}

// TS, AAC, MP3, MP4 and keys alike are sent as video/mp2t, so the formats the tests expect must
// come from the bytes and not from the type.
Answer bytes(const QByteArray& body) {
    Answer answer;
    answer.type = "video/mp2t";
    answer.body = [body](int) { return body; };
    return answer;
}

Answer redirect(const QByteArray& location) {
    Answer answer;
    answer.status = 302;
    answer.location = location;
    return answer;
}

using Routes = QList<std::pair<QByteArray, Answer>>;

// An HTTP/1.1 origin on loopback: each answer on its own connection, then closed.
class Origin : public QObject {
public:
    // No port is given, so the system picks a free one; url() is of use only after this.
    bool listen() {
        connect(&m_server, &QTcpServer::newConnection, this, &Origin::accept);
        return m_server.listen(QHostAddress::LocalHost);
    }
    QByteArray url(const QByteArray& path) const {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }
    // Routes pile up over the whole run and a path put again replaces the old answer. The counts
    // in m_asked are never reset, so a test whose answers depend on them needs paths of its own.
    void put(const Routes& routes) {
        for (const auto& [path, answer] : routes)
            m_routes.insert(path, answer);
    }
    // A path never asked for gives 0 and is not added to the table.
    int asked(const QByteArray& path) const { return m_asked.value(path); }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // A request may arrive in several pieces, so they are gathered here until the blank
            // line that ends the header. The array belongs to the connection and is deleted when
            // it closes.
            auto* head = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                *head += socket->readAll();
                // Bytes that arrive after the header would find the blank line again; the property
                // keeps the request from being answered twice.
                if (head->contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    answer(socket, *head);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                delete head;
                socket->deleteLater();
            });
        }
    }

    void answer(QTcpSocket* socket, const QByteArray& head) {
        // The path is the second word of the request line, without its query: "GET /s0.ts?17
        // HTTP/1.1" is answered, and counted, as /s0.ts. Tests use this to name many addresses
        // with one route.
        const QByteArray path = head.split(' ').value(1).split('?').first();
        // The count is taken before it is raised, so the first request sees 0. Paths without a
        // route are counted too.
        const int count = m_asked[path]++;
        if (!m_routes.contains(path)) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // A copy, as the rate for this one request is written into it.
        Answer answer = m_routes[path];
        if (answer.rate)
            answer.bytesPerSecond = answer.rate();
        QByteArray body = answer.body ? answer.body(count) : QByteArray();
        int status = answer.status;
        QByteArray fields = "Content-Type: " + answer.type + "\r\nConnection: close\r\n";
        if (!answer.location.isEmpty())
            fields += "Location: " + answer.location + "\r\n";
        // The 15 characters skipped are the line break and "Range: bytes=". Both ends are
        // expected: "188-563" gives first 188 and last 563, so 376 bytes, the last being included.
        // An end past the body is pulled back to its last byte.
        const qsizetype range = head.indexOf("\r\nRange: bytes=");
        if (range > 0 && answer.ranges && status == 200) {
            const QList<QByteArray> ends =
                head.mid(range + 15, head.indexOf("\r\n", range + 2) - range - 15).split('-');
            const qint64 first = ends.value(0).toLongLong();
            const qint64 last = std::min<qint64>(ends.value(1).toLongLong(), body.size() - 1);
            body = body.mid(first, last - first + 1);
            status = 206;
        }
        // Without a length the body lasts until the connection closes, which an endless answer
        // leaves to the client.
        if (answer.filler.isEmpty())
            fields += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n" + fields + "\r\n");
        send(socket, body, answer);
    }

    // Paced or endless bodies go on as the client takes them.
    void send(QTcpSocket* socket, const QByteArray& body, const Answer& answer) {
        const bool endless = !answer.filler.isEmpty();
        // The plain case: disconnectFromHost() closes only after what was written has gone out.
        if (!endless && answer.bytesPerSecond == 0) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        // The lambda holds copies of all it uses, so the position sits behind a shared pointer to
        // last from one tick to the next. The timer is the socket's child and goes with it.
        auto sent = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(socket);
        // A paced answer ticks every 50 ms, 20 times a second: 40 KiB/s is 2048 bytes a tick. An
        // endless one without a rate offers 256 KiB every millisecond.
        const qsizetype tick = answer.bytesPerSecond ? answer.bytesPerSecond / 20 : 256 * 1024;
        connect(timer, &QTimer::timeout, socket, [=] {
            // Skips a tick while the client lags, or an endless answer would pile up in this
            // process without limit.
            if (socket->bytesToWrite() > 256 * 1024)
                return;
            QByteArray piece = body.mid(*sent, tick);
            // Rounded up to whole fillers, so the next tick can begin with a fresh one and packets
            // stay aligned. With a body of 752 bytes, a filler of 188 and a tick of 1000, the
            // first piece is 752 + 2 × 188 = 1128 bytes and later ones 6 × 188, also 1128. The
            // pace ends up a little over the one asked for.
            if (piece.size() < tick && endless)
                piece += answer.filler.repeated((tick - piece.size()) / answer.filler.size() + 1);
            *sent += piece.size();
            socket->write(piece);
            if (!endless && *sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(answer.bytesPerSecond ? 50 : 1);
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_routes;
    QHash<QByteArray, int> m_asked;
};

// Reads the feed's pipe on a thread of its own, as libVLC does, until the stream ends.
class Drain {
public:
    // Declare a Drain after its Feed: it is then destroyed first, and its thread is done with the
    // pipe before the pipe goes.
    explicit Drain(FeedPipe& pipe)
        : m_thread([this, &pipe] { run(pipe); }) {}
    // Waits for run() to return, and so for the stream to be refused or to end.
    ~Drain() { m_thread.join(); }

    bool ended() const { return m_ended; }
    FeedPipe::Verdict verdict() const { return m_verdict; }
    FeedPipe::Format format() const { return m_format; }
    qint64 size() const { return m_size; }
    // A copy under the lock, since the other thread may be appending while a test compares.
    QByteArray bytes() const {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    // Blocks until the feed has decided. A refused stream is not read at all: the size stays 0 and
    // the format keeps its initial value, which means nothing then.
    void run(FeedPipe& pipe) {
        m_verdict = pipe.waitForVerdict();
        if (m_verdict == FeedPipe::Verdict::Accepted) {
            m_format = pipe.format();
            QByteArray piece(64 * 1024, '\0');
            // A count of 0 or less ends the stream.
            for (qint64 count; (count = pipe.read(piece.data(), piece.size())) > 0;) {
                m_size += count;
                std::lock_guard lock(m_mutex);
                // Checked before appending, so the array may pass 4 MiB by less than one piece.
                // m_size goes on counting either way, which is what the limits on endless segments
                // are measured by.
                if (m_bytes.size() < 4 * mebibyte) // enough to compare; the rest is counted
                    m_bytes.append(piece.constData(), count);
            }
        }
        // Set last, so that a test which has seen ended() finds the verdict, format and bytes
        // final.
        m_ended = true;
    }

    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::atomic<qint64> m_size{0};
    std::atomic<FeedPipe::Verdict> m_verdict{FeedPipe::Verdict::Pending};
    std::atomic<FeedPipe::Format> m_format{FeedPipe::Format::Asf};
    std::atomic<bool> m_ended{false};
    // Declared last on purpose: members are initialised in this order, and the thread uses all the
    // others as soon as it starts.
    std::thread m_thread;
};

// A TS segment of count packets, each marked with the segment's number.
QByteArray tsSegment(int number, int count = 4) {
    QByteArray packet(188, char('A' + number));
    packet[0] = 0x47;
    return packet.repeated(count);
}

// The frame is 100 bytes, header included, and its header must say so in 13 bits spread over bytes
// 3 to 5: 100 >> 11 is 0, 100 >> 3 is 0x0C, and the low three bits, 4, go to the top of byte 5,
// giving 0x9F. A wrong length would leave a parser looking for the next frame in the wrong place.
QByteArray adtsFrames(int count) {
    QByteArray frame = QByteArray::fromHex("fff15080") + QByteArray(96, 'a');
    const int size = int(frame.size());
    frame[3] = char(0x80 | ((size >> 11) & 3));
    frame[4] = char((size >> 3) & 0xFF);
    frame[5] = char(((size & 7) << 5) | 0x1F);
    frame[6] = char(0xFC);
    return frame.repeated(count);
}

// An MP3 frame (MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo: 417 bytes), with an
// information frame's name after its side information.
QByteArray mp3Frame(const QByteArray& name = "aaaa") {
    QByteArray frame = QByteArray::fromHex("fffb9000") + QByteArray(32, '\0') + name;
    return frame + QByteArray(417 - frame.size(), 'a');
}

// The size field holds 7 bits a byte and leaves out the 10 bytes of the tag's header. 1000 is 7 ×
// 128 + 104, so the bytes are 00 00 07 68; number() gives "768", which has to be filled to 8
// digits before fromHex. The first part needs its length stated because it contains zero bytes.
QByteArray id3Tag(int payload) {
    return QByteArray("ID3\x04\x00\x00", 6) +
           QByteArray::fromHex(QByteArray::number((payload >> 21 & 0x7F) << 24 |
                                                      (payload >> 14 & 0x7F) << 16 |
                                                      (payload >> 7 & 0x7F) << 8 | (payload & 0x7F),
                                                  16)
                                   .rightJustified(8, '0')) +
           QByteArray(payload, 'p');
}

// An MP4 box of media data.
QByteArray mdat(const QByteArray& payload) {
    // Only the lowest byte of the 32-bit size is set, so the payload may be 247 bytes at most. The
    // size counts the 8 bytes of the header: mdat("0") is a box of 9.
    QByteArray box(4, '\0');
    box[3] = char(8 + payload.size());
    return box + "mdat" + payload;
}

// The target duration is 2 s, which sets the pace of reloads in the live tests. With ended false
// there is no end tag and the reader has to come back for more.
QByteArray playlist(const QByteArray& body, qint64 sequence = 0, bool ended = true) {
    return "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" +
           QByteArray::number(sequence) + "\n" + body + (ended ? "#EXT-X-ENDLIST\n" : "");
}

QByteArray entries(const QList<QByteArray>& paths) {
    QByteArray text;
    for (const QByteArray& path : paths)
        text += "#EXTINF:2.0,\n" + path + "\n";
    return text;
}

// Served as the key file and used to encrypt the segments, so the two cannot drift apart.
const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");

// AES-128-CBC with PKCS#7 padding, by OpenSSL's own command.
QByteArray encrypted(const QByteArray& plain, const QByteArray& iv) {
    // The result is not checked here: an openssl that cannot run gives empty bytes, and the
    // comparison in plays() fails on them. Closing the write channel is what lets it write the
    // last block.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                   QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                   QString::fromLatin1(iv.toHex())});
    openssl.waitForStarted();
    openssl.write(plain);
    openssl.closeWriteChannel();
    openssl.waitForFinished();
    return openssl.readAllStandardOutput();
}

// The number goes into the last byte alone, so this holds up to 255. It is spelled out here so
// that the reader's own IV is checked against something independent.
QByteArray sequenceIv(int sequence) {
    return QByteArray(15, '\0') + char(sequence);
}

} // namespace

// The alias is needed as well as the macro: the type written out has a comma, which the
// preprocessor would take for a second argument.
Q_DECLARE_METATYPE(Routes)

class HlsReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plays_data();
    void plays();
    void followsALiveWindow();
    void followsAProducerThatStartsAgain_data();
    void followsAProducerThatStartsAgain();
    void readsAPlaylistNamedByMms();
    void endsHostileStreams_data();
    void endsHostileStreams();
    void choosesVariantsByThroughput();

private:
    // The feeds are given this thread, while the origin stays on the test's own. The origin
    // therefore answers only while the test runs its event loop, as the QTRY macros do; a wait
    // that blocks would starve the reader.
    QThread m_feedThread;
    Origin m_origin;
};

void HlsReaderTest::initTestCase() {
    m_feedThread.start();
    QVERIFY(m_origin.listen());
}

void HlsReaderTest::cleanupTestCase() {
    // A QThread must have finished before it is destroyed, so quit() is followed by wait().
    m_feedThread.quit();
    m_feedThread.wait();
}

void HlsReaderTest::plays_data() {
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<FeedPipe::Format>("format");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray s0 = tsSegment(0), s1 = tsSegment(1), s2 = tsSegment(2);

    // Two names are relative to the playlist and one is rooted; all three lie in /a/.
    QTest::newRow("on demand, TS, back to back")
        << Routes{{"/a/vod.m3u8", text(playlist(entries({"s0.ts", "s1.ts", "/a/s2.ts"})))},
                  {"/a/s0.ts", bytes(s0)},
                  {"/a/s1.ts", bytes(s1)},
                  {"/a/s2.ts", bytes(s2)}}
        << FeedPipe::Format::MpegTs << s0 + s1 + s2;
    // The second range has no offset and begins where the first ended, 188 + 376 = 564, running to
    // 1128. The third goes back to 0, so the reader must follow the tags and not the order of the
    // file, which is 1504 bytes long.
    const QByteArray ranged =
        playlist("#EXTINF:2,\n#EXT-X-BYTERANGE:376@188\nall.ts\n#EXTINF:2,\n"
                 "#EXT-X-BYTERANGE:564\nall.ts\n#EXTINF:2,\n#EXT-X-BYTERANGE:188@0\nall.ts\n");
    const QByteArray all = s0 + s1;
    QTest::newRow("byte ranges, as asked")
        << Routes{{"/b/vod.m3u8", text(ranged)}, {"/b/all.ts", bytes(all)}}
        << FeedPipe::Format::MpegTs << all.mid(188, 376) + all.mid(564, 564) + all.mid(0, 188);
    // The same playlist, but each request brings all 1504 bytes with status 200. The reader has to
    // cut the part out itself; passing on what came would play the file three times.
    Answer whole = bytes(all);
    whole.ranges = false;
    QTest::newRow("byte ranges, from a server that sends the whole")
        << Routes{{"/c/vod.m3u8", text(ranged)}, {"/c/all.ts", whole}} << FeedPipe::Format::MpegTs
        << all.mid(188, 376) + all.mid(564, 564) + all.mid(0, 188);
    // gone.ts has no route and gets a 404. One lost segment is passed over and the stream goes on
    // with the next, so s2 follows s0 directly.
    QTest::newRow("redirects and a segment gone")
        << Routes{{"/d/live.m3u8", redirect("/d/vod.m3u8")},
                  {"/d/vod.m3u8", text(playlist(entries({"s0.ts", "gone.ts", "moved.ts"})))},
                  {"/d/s0.ts", bytes(s0)},
                  {"/d/moved.ts", redirect("/d/s2.ts")},
                  {"/d/s2.ts", bytes(s2)}}
        << FeedPipe::Format::MpegTs << s0 + s2;
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // The playlist starts at number 5. s0 uses the IV in its tag; s1 has none, so its own number,
    // 6, is the IV. Both key addresses, one relative and one rooted, lead to the same file, and
    // after METHOD=NONE s2 must pass through untouched.
    QTest::newRow("AES-128, IVs from the tag and the sequence number, then NONE")
        << Routes{{"/e/vod.m3u8",
                   text(playlist(
                       "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x" + iv.toHex() + "\n" +
                           entries({"s0.ts"}) + "#EXT-X-KEY:METHOD=AES-128,URI=\"/e/k.bin\"\n" +
                           entries({"s1.ts"}) + "#EXT-X-KEY:METHOD=NONE\n" + entries({"s2.ts"}),
                       5))},
                  {"/e/k.bin", bytes(key)},
                  {"/e/s0.ts", bytes(encrypted(s0, iv))},
                  {"/e/s1.ts", bytes(encrypted(s1, sequenceIv(6)))},
                  {"/e/s2.ts", bytes(s2)}}
        << FeedPipe::Format::MpegTs << s0 + s1 + s2;
    // The tags are kept out of the pipe, so the 40 and 3 frames arrive as 43 without a break.
    QTest::newRow("packed AAC, each segment after an ID3 tag of its own")
        << Routes{{"/f/vod.m3u8", text(playlist(entries({"a0.aac", "a1.aac"})))},
                  {"/f/a0.aac", bytes(id3Tag(1000) + adtsFrames(40))},
                  {"/f/a1.aac", bytes(id3Tag(50) + adtsFrames(3))}}
        << FeedPipe::Format::Aac << adtsFrames(43);
    // The first as a file's player would take it; the joins without.
    QTest::newRow("packed MP3, each segment after an ID3 tag and an information frame")
        << Routes{{"/p/vod.m3u8", text(playlist(entries({"p0.mp3", "p1.mp3", "p2.mp3"})))},
                  {"/p/p0.mp3", bytes(id3Tag(100) + mp3Frame("Info") + mp3Frame().repeated(3))},
                  {"/p/p1.mp3", bytes(id3Tag(20) + mp3Frame("Xing") + mp3Frame().repeated(2))},
                  {"/p/p2.mp3", bytes(id3Tag(20) + mp3Frame().repeated(2))}}
        << FeedPipe::Format::MpegAudio << mp3Frame("Info") + mp3Frame().repeated(7);
    // The literal is in two parts because "\x18f" would be read as one longer hex number. The box
    // size 0x18 is 24: these 12 bytes and the 12 that follow. The length is given because the text
    // starts with zeros.
    const QByteArray init = QByteArray("\0\0\0\x18"
                                       "ftypiso6",
                                       12) +
                            QByteArray(12, 'i');
    const QByteArray init2 = QByteArray("\0\0\0\x18"
                                        "ftypiso6",
                                        12) +
                             QByteArray(12, 'j');
    // The init section goes out before m0 but not again before m1, which shares it. The
    // discontinuity has it sent once more before m2, although it is the same one, and m3 brings a
    // new one.
    QTest::newRow("fragmented MP4: init sections first, after a discontinuity, when new")
        << Routes{{"/g/vod.m3u8",
                   text(playlist("#EXT-X-MAP:URI=\"init.mp4\"\n" + entries({"m0.m4s", "m1.m4s"}) +
                                 "#EXT-X-DISCONTINUITY\n" + entries({"m2.m4s"}) +
                                 "#EXT-X-MAP:URI=\"init2.mp4\"\n" + entries({"m3.m4s"})))},
                  {"/g/init.mp4", bytes(init)},
                  {"/g/init2.mp4", bytes(init2)},
                  {"/g/m0.m4s", bytes(mdat("0"))},
                  {"/g/m1.m4s", bytes(mdat("1"))},
                  {"/g/m2.m4s", bytes(mdat("2"))},
                  {"/g/m3.m4s", bytes(mdat("3"))}}
        << FeedPipe::Format::Mp4
        << init + mdat("0") + mdat("1") + init + mdat("2") + init2 + mdat("3");
    // The two variants name different segments, so the bytes show which was read. The lower one is
    // listed second, so taking the first in the file would fail.
    QTest::newRow("a master playlist: its lowest variant")
        << Routes{{"/h/master.m3u8", text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000\nhigh.m3u8\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=300000\nlow.m3u8\n")},
                  {"/h/high.m3u8", text(playlist(entries({"s0.ts"})))},
                  {"/h/low.m3u8", text(playlist(entries({"s1.ts"})))},
                  {"/h/s0.ts", bytes(s0)},
                  {"/h/s1.ts", bytes(s1)}}
        << FeedPipe::Format::MpegTs << s1;
}

void HlsReaderTest::plays() {
    QFETCH(Routes, routes);
    QFETCH(FeedPipe::Format, format);
    QFETCH(QByteArray, expected);
    // The first route of a row is the address the feed opens; the others are there to be found
    // from it.
    m_origin.put(routes);
    Feed feed(m_feedThread, QUrl(QString::fromLatin1(m_origin.url(routes.first().first))));
    Drain drain(feed.pipe());
    QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), endLimitMs);
    // Compared before the bytes, so that a refused stream is reported as such and not as missing
    // data.
    QCOMPARE(drain.verdict(), FeedPipe::Verdict::Accepted);
    QCOMPARE(drain.format(), format);
    QCOMPARE(drain.bytes(), expected);
}

// A live playlist is started three segments from its end, reloaded at its target duration
// and followed as its window slides, until it ends; then reloaded for three target
// durations more (6 s), in case its producer starts again, before the stream ends.
void HlsReaderTest::followsALiveWindow() {
    QList<QByteArray> names;
    for (int i = 0; i < 10; ++i)
        names.append("w" + QByteArray::number(i) + ".ts");
    Answer live = text({});
    // The window holds six of the ten segments and moves by one a reload: w0 to w5 under number 0,
    // then w1 to w6 under 1, up to w4 to w9 under 4, which also carries the end tag. Later
    // requests get that last one again.
    live.body = [names](int asked) {
        const int first = std::min(asked, 4);
        return playlist(entries(names.mid(first, 6)), first, asked >= 4);
    };
    Routes routes{{"/w/live.m3u8", live}};
    for (int i = 0; i < 10; ++i)
        routes.append({"/w/" + names[i], bytes(tsSegment(i))});
    m_origin.put(routes);
    QElapsedTimer clock;
    clock.start();
    Feed feed(m_feedThread, QUrl(QString::fromLatin1(m_origin.url("/w/live.m3u8"))));
    Drain drain(feed.pipe());
    QByteArray expected;
    // Six segments less three is index 3, so playing starts at w3 and each reload adds one more,
    // up to w9.
    for (int i = 3; i < 10; ++i)
        expected += tsSegment(i);
    // Waits for the bytes and not for the end, which comes seconds later.
    QTRY_COMPARE_WITH_TIMEOUT(drain.bytes(), expected, endLimitMs);
    // The first load and four reloads. It must be checked right away, since the reloads that go on
    // after the end tag raise the count.
    QCOMPARE(m_origin.asked("/w/live.m3u8"), 5);
    QCOMPARE(m_origin.asked("/w/w2.ts"), 0);
    // Four reloads 2 s apart would take about 8 s; half of that is enough to tell them from
    // reloads made without waiting.
    QVERIFY2(clock.elapsed() >= 4 * 1000, "reloaded before the target duration");
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), endLimitMs);
    // One second less than the 6 s expected, as this clock starts only once the test has noticed
    // the last bytes.
    QVERIFY2(sinceEnd.elapsed() >= 5000, "ended without waiting for its producer");
    // Compared again, because the reloads during the wait name segments that were played already
    // and none may be played twice.
    QCOMPARE(drain.bytes(), expected);
}

// A live producer started again numbers its segments from 0 again: the reader plays on
// from what the old run's playlist named to the new run's segments, near its live edge
// (three from the end), each segment once. An old run that had not yet dropped its first
// segment had numbered them from 0 too.
void HlsReaderTest::followsAProducerThatStartsAgain_data() {
    QTest::addColumn<int>("oldFirst"); // the old run's media sequence
    QTest::addColumn<bool>("ends");    // the old run's last playlist ends, as when stopped
    QTest::newRow("numbers that go back") << 20 << false;
    // Here the media sequence is 0 in both runs and does not go back. The old playlist names five
    // segments and the new one four, so the restart shows in the playlist having become shorter.
    QTest::newRow("numbers from 0 again, fewer") << 0 << false;
    QTest::newRow("after its end, numbers that go back") << 20 << true;
}

void HlsReaderTest::followsAProducerThatStartsAgain() {
    QFETCH(int, oldFirst);
    QFETCH(bool, ends);
    // Each row gets a folder of its own, /r20/, /r0/ or /r20e/, because the origin's counts carry
    // over from row to row.
    const QByteArray folder = "/r" + QByteArray::number(oldFirst) + (ends ? "e/" : "/");
    QList<QByteArray> runs[2];
    for (int i = 0; i < 6; ++i) {
        runs[0].append("old" + QByteArray::number(i) + ".ts");
        runs[1].append("new" + QByteArray::number(i) + ".ts");
    }
    Answer live = text({});
    // Without an old end, request 0 gets old0 to old4, request 1 new0 to new3, request 2 one more,
    // and request 3 all six with the end tag. With it, request 1 gets the old playlist again, now
    // ended, and the new run begins one request later.
    live.body = [runs, oldFirst, ends](int asked) {
        const int newRun = asked - (ends ? 1 : 0); // its playlists so far
        if (newRun <= 0)
            return playlist(entries(runs[0].mid(0, 5)), oldFirst, asked > 0);
        return playlist(entries(runs[1].mid(0, 3 + newRun)), 0, newRun >= 3);
    };
    Routes routes{{folder + "live.m3u8", live}};
    for (int run = 0; run < 2; ++run)
        for (int i = 0; i < 6; ++i) // each segment's bytes its own
            routes.append({folder + runs[run][i], bytes(tsSegment(i + 6 * run))});
    m_origin.put(routes);
    Feed feed(m_feedThread, QUrl(QString::fromLatin1(m_origin.url(folder + "live.m3u8"))));
    Drain drain(feed.pipe());
    QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), endLimitMs);
    QCOMPARE(drain.verdict(), FeedPipe::Verdict::Accepted);
    QByteArray expected;
    // Three from the end of the old five are 2, 3 and 4. The new run is first seen with four
    // segments, so it is joined at its second, 7, and followed to 11; 6 is left out as too far
    // from the live edge.
    for (const int segment : {2, 3, 4, 7, 8, 9, 10, 11})
        expected += tsSegment(segment);
    QCOMPARE(drain.bytes(), expected);
}

// Named by an mms address, the playlist comes over HTTP, and so do its segments.
void HlsReaderTest::readsAPlaylistNamedByMms() {
    m_origin.put(
        {{"/m/vod.m3u8", text(playlist(entries({"s0.ts"})))}, {"/m/s0.ts", bytes(tsSegment(0))}});
    // Only the scheme is changed. The port stays the origin's, which speaks nothing but HTTP.
    QUrl address(QString::fromLatin1(m_origin.url("/m/vod.m3u8")));
    address.setScheme(QStringLiteral("mms"));
    Feed feed(m_feedThread, address);
    Drain drain(feed.pipe());
    QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), endLimitMs);
    QCOMPARE(drain.verdict(), FeedPipe::Verdict::Accepted);
    QCOMPARE(drain.bytes(), tsSegment(0));
}

void HlsReaderTest::endsHostileStreams_data() {
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<bool>("accepted"); // or refused
    QTest::addColumn<qint64>("maxBytes");
    const QByteArray s0 = tsSegment(0);
    // An ended playlist with a single segment: if that one cannot be had, nothing is left to play
    // and the stream has to fail.
    const auto one = [](const QByteArray& path) { return playlist(entries({path})); };

    QTest::newRow("a file: segment")
        << Routes{{"/x1.m3u8", text(one("file:///etc/passwd"))}} << false << qint64(0);
    QTest::newRow("a data: segment")
        << Routes{{"/x2.m3u8", text(one("data:video/mp2t;base64,R0FBQQ=="))}} << false << qint64(0);
    QTest::newRow("an mms: segment")
        << Routes{{"/x2m.m3u8", text(one("mms://127.0.0.1/s0.ts"))}} << false << qint64(0);
    // Steps above the root are dropped when the address is resolved, so this asks the origin for
    // /etc/passwd and gets a 404. No local file comes into it.
    QTest::newRow("a segment relative to the root's files")
        << Routes{{"/x3.m3u8", text(one("../../../../etc/passwd"))}} << false << qint64(0);
    // The segment itself can be fetched, so the key alone is what must stop the stream, with no
    // undecrypted byte passed on.
    QTest::newRow("a file: key")
        << Routes{{"/x4.m3u8", text(playlist("#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k\"\n" +
                                             entries({"/s0.ts"})))},
                  {"/s0.ts", bytes(s0)}}
        << false << qint64(0);
    QTest::newRow("a file: init section")
        << Routes{{"/x5.m3u8",
                   text(playlist("#EXT-X-MAP:URI=\"file:///init.mp4\"\n" + entries({"/s0.ts"})))}}
        << false << qint64(0);
    // Fetched as a segment, the playlist is text and no media, so it must be refused and not
    // followed again.
    QTest::newRow("a playlist naming itself as its segment")
        << Routes{{"/x6.m3u8", text(one("/x6.m3u8"))}} << false << qint64(0);
    // Each level leads to another master playlist, so the reader has to stop following them at
    // some point.
    QTest::newRow("a master playlist naming itself")
        << Routes{{"/x7.m3u8", text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/x7.m3u8\n")}} << false
        << qint64(0);
    QTest::newRow("a segment in a redirect loop") << Routes{{"/x8.m3u8", text(one("/loop1"))},
                                                            {"/loop1", redirect("/loop2")},
                                                            {"/loop2", redirect("/loop1")}}
                                                  << false << qint64(0);
    QTest::newRow("a redirect to a file")
        << Routes{{"/x9.m3u8", text(one("/tofile"))}, {"/tofile", redirect("file:///etc/passwd")}}
        << false << qint64(0);
    QByteArray many;
    for (int i = 0; i < 100'000; ++i)
        many += "#EXTINF:2,\ns" + QByteArray::number(i) + ".ts\n";
    QTest::newRow("100,000 segments")
        << Routes{{"/x10.m3u8", text(playlist(many))}} << false << qint64(0);
    QTest::newRow("a target duration of 0")
        << Routes{{"/x11.m3u8", text("#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:2,\n/s0.ts\n")}}
        << false << qint64(0);
    // This key and the one of 17 bytes must be refused, not padded or cut to the 16 that AES-128
    // takes.
    QTest::newRow("a key of 15 bytes")
        << Routes{{"/x12.m3u8", text(playlist("#EXT-X-KEY:METHOD=AES-128,URI=\"/k15\"\n" +
                                              entries({"/s0.ts"})))},
                  {"/k15", bytes(key.first(15))}}
        << false << qint64(0);
    QTest::newRow("a key of 17 bytes")
        << Routes{{"/x13.m3u8", text(playlist("#EXT-X-KEY:METHOD=AES-128,URI=\"/k17\"\n" +
                                              entries({"/s0.ts"})))},
                  {"/k17", bytes(key + 'k')}}
        << false << qint64(0);
    QTest::newRow("another method")
        << Routes{{"/x14.m3u8", text(playlist("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"/k\"\n" +
                                              entries({"/s0.ts"})))}}
        << false << qint64(0);
    QTest::newRow("a line of 3 MiB")
        << Routes{{"/x15.m3u8", text(playlist("#EXTINF:2,\n/" + QByteArray(3 * mebibyte, 's')))}}
        << false << qint64(0);
    // The header is acceptable and the entries repeat for ever, with no length given, so the
    // reader has to stop reading by a limit of its own rather than wait for the end.
    Answer endlessText = text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    endlessText.filler = "#EXTINF:2,\n/s0.ts\n";
    QTest::newRow("a playlist that never ends")
        << Routes{{"/x16.m3u8", endlessText}} << false << qint64(0);
    Answer growing = text({});
    // The playlist grows by 20,000 entries a reload. The queries make the addresses differ while
    // the origin answers them all from one route. The early ones are playable, hence accepted, and
    // the row bounds time and memory but not the bytes.
    growing.body = [](int asked) {
        QByteArray body;
        for (int i = 0; i < 20'000 * (asked + 1); ++i)
            body += "#EXTINF:2,\n/s0.ts?" + QByteArray::number(i) + "\n";
        return playlist(body, 0, false);
    };
    QTest::newRow("a live playlist growing without end")
        << Routes{{"/x17.m3u8", growing}, {"/s0.ts", bytes(s0)}} << true << qint64(-1);
    // Followed back once, as a producer that started again, and on; ended when it goes back
    // again at once.
    Answer backwards = text({});
    // Even requests get the numbers 10 to 12 and odd ones 3 to 5. Three segments from the first
    // playlist, three after the step back and three when the numbers rise again make the limit of
    // nine.
    backwards.body = [](int asked) {
        return playlist(entries({"/s0.ts", "/s0.ts", "/s0.ts"}), asked % 2 == 0 ? 10 : 3, false);
    };
    QTest::newRow("a media sequence going back and forth")
        << Routes{{"/x18.m3u8", backwards}, {"/s0.ts", bytes(s0)}} << true << qint64(9 * s0.size());
    // Numbered on from there, a restart could take the numbers past what they hold.
    Answer farBack = text({});
    // 2^60 is the highest media sequence the parser's tests leave acceptable. The first three
    // segments are played; the restart at 0 is not followed, so three segments are the limit.
    farBack.body = [](int asked) {
        return playlist(entries({"/s0.ts", "/s0.ts", "/s0.ts"}), asked == 0 ? qint64(1) << 60 : 0,
                        false);
    };
    QTest::newRow("a media sequence from 2^60 back to 0")
        << Routes{{"/x18b.m3u8", farBack}, {"/s0.ts", bytes(s0)}} << true << qint64(3 * s0.size());
    // One ordinary segment, then single packets for ever. It looks like good TS all along, so
    // nothing in the bytes gives a reason to stop.
    Answer endless = bytes(s0);
    endless.filler = tsSegment(9, 1);
    QTest::newRow("a segment that never ends, fast")
        << Routes{{"/x19.m3u8", text(one("/endless.ts"))}, {"/endless.ts", endless}} << true
        << qint64(64 * mebibyte);
    // The same at 20,000 bytes a second, where a limit on size would take far too long and time
    // has to end it. The bound is that rate over the 20 s of endLimitMs, 400,000 bytes.
    Answer trickle = endless;
    trickle.bytesPerSecond = 20'000;
    QTest::newRow("a segment that never ends, slowly")
        << Routes{{"/x20.m3u8", text(one("/trickle.ts"))}, {"/trickle.ts", trickle}} << true
        << qint64(20'000 * 20);
}

// Refused or ended within the limit, with memory bounded; maxBytes bounds what was played
// (-1: anything).
void HlsReaderTest::endsHostileStreams() {
    QFETCH(Routes, routes);
    QFETCH(bool, accepted);
    QFETCH(qint64, maxBytes);
    m_origin.put(routes);
    // Taken once the routes are in place, so that the playlists the test itself has built are not
    // counted against the reader.
    const qint64 before = testing::residentBytes();
    testing::resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    {
        Feed feed(m_feedThread, QUrl(QString::fromLatin1(m_origin.url(routes.first().first))));
        Drain drain(feed.pipe());
        QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), endLimitMs);
        qInfo("ended after %lld ms with %lld bytes, %lld KiB more memory at most",
              qlonglong(clock.elapsed()), qlonglong(drain.size()),
              qlonglong((testing::peakResidentBytes() - before) / 1024));
        // A refused stream must say Failed; having ended without a byte is not enough.
        QCOMPARE(drain.verdict(),
                 accepted ? FeedPipe::Verdict::Accepted : FeedPipe::Verdict::Failed);
        if (maxBytes >= 0)
            QVERIFY(drain.size() <= maxBytes);
    }
    // The origin runs in this process as well, so the bound has to leave room for its buffers.
    QVERIFY2(testing::peakResidentBytes() - before < 96 * mebibyte, "memory grew beyond the bound");
}

// Two variants of 200 and 1,000 kbit/s, 2 s segments, and an origin that sends the 4th to
// 7th segments asked for at 40 KiB/s (328 kbit/s), the rest at once. Nothing measured
// yet, it starts on the lower; it steps up once a segment comes fast, down after the first
// one that came slower than real time, and up again; every segment is played once, in
// order, each switch at the next one.
void HlsReaderTest::choosesVariantsByThroughput() {
    constexpr int segmentCount = 16;
    // 2 s at 1,000 kbit/s are 250,000 bytes, and 50,000 at 200 kbit/s. At 40 KiB/s the larger
    // takes about 6 s, slower than real time, and the smaller about 1.2 s, so the low variant can
    // keep up where the high one cannot.
    constexpr int highBytes = 1'000'000 / 8 * 2;
    constexpr int lowBytes = 200'000 / 8 * 2;
    // One count for both variants, shared by all the answers, since the slow spell goes by the
    // order of requests and not by which segment is asked for.
    auto segmentsAsked = std::make_shared<int>(0);
    Routes routes{
        {"/ab/master.m3u8", text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000000\nhigh.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=200000\nlow.m3u8\n")}};
    for (const QByteArray& variant : {QByteArray("low"), QByteArray("high")}) {
        QList<QByteArray> names;
        for (int i = 0; i < segmentCount; ++i) {
            names.append(variant + '/' + QByteArray::number(i) + ".ts");
            // Every packet names its origin: byte 1 is the segment's number and the bytes after it
            // the variant's first letter, 'l' or 'h'. The test reads the order of play back from
            // these.
            QByteArray packet(188, variant[0]);
            packet[0] = 0x47;
            packet[1] = char(i);
            Answer segment =
                bytes(packet.repeated((variant == "low" ? lowBytes : highBytes) / 188));
            // Asked once as each answer starts. 0 means without a limit, so requests 1 to 3 and
            // those from 8 on go out at once.
            segment.rate = [segmentsAsked] {
                const int asked = ++*segmentsAsked;
                return asked >= 4 && asked <= 7 ? 40 * 1024 : 0;
            };
            routes.append({"/ab/" + names.last(), segment});
        }
        routes.append({"/ab/" + variant + ".m3u8", text(playlist(entries(names)))});
    }
    m_origin.put(routes);
    QThread feedThread; // of its own: nothing measured on it yet
    feedThread.start();
    QStringList played; // each segment's variant and number, from its bytes
    {
        Feed feed(feedThread, QUrl(QString::fromLatin1(m_origin.url("/ab/master.m3u8"))));
        Drain drain(feed.pipe());
        // Twice the usual limit, as the four slow segments alone take about 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(drain.ended(), 2 * endLimitMs);
        const QByteArray bytes = drain.bytes();
        // The whole stream is about 3 MB, below the 4 MiB that Drain keeps, so no segment is
        // missing from the end. Packets of one segment in a row become one entry.
        for (qsizetype at = 0; at < bytes.size(); at += 188) {
            const QString segment = QStringLiteral("%1%2")
                                        .arg(QChar::fromLatin1(bytes[at + 2]))
                                        .arg(int(bytes[at + 1]));
            if (played.isEmpty() || played.last() != segment)
                played.append(segment);
        }
    }
    feedThread.quit();
    feedThread.wait();
    qInfo("played %s", qPrintable(played.join(u' ')));
    // l0 comes fast, so h1 follows. h3 is the 4th request and slow, so the next is l4. l4, l5 and
    // l6 are requests 5 to 7, still slow, and l7 is chosen on what they measured; it comes fast as
    // the 8th, and h8 follows.
    QCOMPARE(played.join(u' '),
             QStringLiteral("l0 h1 h2 h3 l4 l5 l6 l7 h8 h9 h10 h11 h12 h13 h14 h15"));
}

// Needs no display, but does need the event loop of its QCoreApplication, on which the origin's
// sockets and timers run.
QTEST_GUILESS_MAIN(HlsReaderTest)
#include "tst_hlsreader.moc"
