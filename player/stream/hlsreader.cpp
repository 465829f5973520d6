#include "player/stream/hlsreader.h"

#include "player/stream/feed.h"
#include "player/stream/mmsh.h"
#include "player/stream/sniff.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <functional>
#include <utility>

namespace player {
namespace {

constexpr qsizetype readSize = 64 * 1024;
constexpr int maxRedirects = 4;
constexpr qint64 maxKeyBytes = hls::SegmentCipher::keyBytes;
constexpr qint64 maxMapBytes = 4 * 1024 * 1024;
// A segment longer than this, or one that takes longer than its time limit, is cut there.
constexpr qint64 maxSegmentBytes = 64 * 1024 * 1024;
constexpr int playlistTimeLimitMs = 10'000;
constexpr int segmentTimeLimitBaseMs = 10'000;
constexpr int maxTargetDuration = 60; // seconds, as far as reloads wait
constexpr int maxReloadFailures = 3;
// A producer starts again seldom: numbers that go back again sooner are a broken playlist.
constexpr int minRestartIntervalMs = 30'000;
// ffmpeg's muxer, stopped, ends its playlist; started again, it writes its first a
// segment's time later (2.5 s for 2 s segments): a live playlist's end is waited on for
// this many target durations.
constexpr int endedWaitTargets = 3;
constexpr qsizetype probeSize = 4096; // of a stream's first bytes, to tell its format
constexpr qsizetype tsPacket = 188;
constexpr qsizetype id3HeadSize = 10;
// A segment that took longer than its own duration came slower than real time; one that
// came this much faster than the next variant needs lets it be played.
constexpr double stepUpMargin = 1.5;
constexpr double carryMargin = 0.8; // of a throughput, what a variant may need of it

bool isTransportStream(QByteArrayView bytes) {
    for (qsizetype at = 0; at < std::min(bytes.size(), 3 * tsPacket); at += tsPacket)
        if (bytes[at] != 0x47)
            return false;
    return !bytes.isEmpty();
}

// What a playlist names is fetched over HTTP alone, and only where the feed would go.
bool fetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return FeedConnection::takes(url) && (scheme == u"http" || scheme == u"https");
}

// The playlist's segments numbered on by shift, past those of a producer's earlier run; an
// AES-128 key's IV that is a segment's own number is kept as it was.
hls::Playlist renumbered(hls::Playlist playlist, qint64 shift) {
    if (shift == 0)
        return playlist;
    for (hls::Segment& segment : playlist.segments) {
        if (segment.key.method == hls::Key::Method::Aes128 && !segment.key.iv)
            segment.key.iv = hls::SegmentCipher::sequenceIv(segment.sequence);
        segment.sequence += shift;
    }
    return playlist;
}

// The throughput last measured on this feed thread, for the next open's first choice.
thread_local qint64 lastThroughput = 0;

} // namespace

namespace hls {

// One GET through the feed's HTTP client: redirects followed to the feed's schemes only,
// a byte range asked for (and cut out where a server sends the whole body), a limit on its
// size and on its time. changed runs when there is more to read or it ended; it may
// destroy the fetch.
class Fetch {
public:
    Fetch(const QUrl& url, const std::optional<ByteRange>& range, qint64 maxBytes, int timeLimitMs,
          std::function<void()> changed)
        : m_url(url)
        , m_range(range)
        , m_maxBytes(maxBytes)
        , m_changed(std::move(changed)) {
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] { fail(); });
        m_deadline.start(timeLimitMs);
        send();
    }
    ~Fetch() { drop(); }
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    const QUrl& url() const { return m_url; }
    bool failed() const { return m_failed; }
    bool drained() const {
        return !m_failed &&
               (m_left == 0 || (m_finished && (!m_reply || m_reply->bytesAvailable() == 0)));
    }
    QByteArray read(qint64 max);
    // The whole body, once it has come.
    std::optional<QByteArray> whole();

private:
    void send();
    bool readHead();
    void onFinished();
    void fail();
    void drop();

public:
    // No more callbacks; it may be destroyed once the caller's stack has unwound.
    void cancel() {
        m_deadline.stop();
        drop();
    }

private:
    QUrl m_url;
    const std::optional<ByteRange> m_range;
    const qint64 m_maxBytes;
    const std::function<void()> m_changed;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;
    int m_redirects = 0;
    bool m_headRead = false;
    bool m_finished = false;
    bool m_failed = false;
    qint64 m_skip = 0;  // of a whole body sent for a range
    qint64 m_left = -1; // of the range; -1 for no range
    qint64 m_received = 0;
    QByteArray m_body;
};

void Fetch::send() {
    drop();
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(mmsh::userAgent));
    if (m_range)
        request.setRawHeader("Range",
                             "bytes=" + QByteArray::number(m_range->offset) + '-' +
                                 QByteArray::number(m_range->offset + m_range->length - 1));
    m_reply = feedClient().get(request);
    m_reply->setReadBufferSize(readSize); // unread bytes stop the reading at the server
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] {
        if (readHead())
            m_changed();
    });
    QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] { onFinished(); });
}

// Whether the body may be read: the answer is the body asked for.
bool Fetch::readHead() {
    if (m_headRead)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isRedirect(status.toInt()))
        return false;
    if (status.toInt() == 200)
        m_skip = m_range ? m_range->offset : 0;
    else if (status.toInt() != 206 || !m_range) {
        fail();
        return false;
    }
    m_left = m_range ? m_range->length : -1;
    m_headRead = true;
    return true;
}

void Fetch::onFinished() {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isRedirect(status)) {
        const QUrl target =
            m_url.resolved(QUrl(QString::fromLatin1(m_reply->rawHeader("Location"))));
        if (m_redirects == maxRedirects || !fetchable(target)) {
            fail();
            return;
        }
        ++m_redirects;
        m_url = target;
        send();
        return;
    }
    if (!readHead())
        return;
    if (m_reply->error() != QNetworkReply::NoError && m_left != 0) {
        fail();
        return;
    }
    m_finished = true;
    m_changed();
}

QByteArray Fetch::read(qint64 max) {
    if (m_failed || !m_reply || !readHead())
        return {};
    while (m_skip > 0) {
        const QByteArray skipped = m_reply->read(std::min(m_skip, qint64(readSize)));
        if (skipped.isEmpty())
            return {};
        m_skip -= skipped.size();
    }
    QByteArray bytes = m_reply->read(m_left >= 0 ? std::min(max, m_left) : max);
    m_received += bytes.size();
    if (m_left >= 0)
        m_left -= bytes.size();
    if (m_received > m_maxBytes) {
        m_failed = true;
        drop();
        return {};
    }
    if (m_left == 0)
        drop(); // the rest of a whole body is not wanted
    return bytes;
}

std::optional<QByteArray> Fetch::whole() {
    for (QByteArray bytes = read(readSize); !bytes.isEmpty(); bytes = read(readSize))
        m_body += bytes;
    if (!drained())
        return std::nullopt;
    return m_body;
}

void Fetch::fail() {
    m_failed = true;
    drop();
    m_changed();
}

void Fetch::drop() {
    if (!m_reply)
        return;
    m_reply->disconnect();
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

} // namespace hls

// --- HlsReader -------------------------------------------------------------------------

HlsReader::HlsReader(const QUrl& url, std::shared_ptr<FeedPipe> pipe, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_pipe(std::move(pipe)) {
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &HlsReader::reload);
    m_pipe->setRoomMade(
        [this] { QMetaObject::invokeMethod(this, &HlsReader::onRoomMade, Qt::QueuedConnection); });
}

HlsReader::~HlsReader() = default;

void HlsReader::start(const QByteArray& text) {
    if (text.isEmpty())
        reload();
    else
        readPlaylist(text);
}

void HlsReader::fetch(Fetching what, const QUrl& url, const std::optional<hls::ByteRange>& range) {
    m_fetching = what;
    const qint64 limit = what == Fetching::Key   ? maxKeyBytes
                         : what == Fetching::Map ? maxMapBytes
                                                 : maxSegmentBytes;
    const int timeLimit =
        what == Fetching::Segment
            ? segmentTimeLimitBaseMs +
                  int(3000 * std::min(m_segment.duration, double(maxTargetDuration)))
            : playlistTimeLimitMs;
    m_segmentClock.start();
    m_blockedMs = 0;
    retire(m_fetch);
    m_fetch =
        std::make_unique<hls::Fetch>(url, range, limit, timeLimit, [this] { onFetchChanged(); });
}

// A fetch may end within its own callback: it goes once that has returned.
void HlsReader::retire(std::unique_ptr<hls::Fetch>& fetch) {
    if (!fetch)
        return;
    fetch->cancel();
    std::shared_ptr<hls::Fetch> retired(std::move(fetch));
    QMetaObject::invokeMethod(
        this, [retired] {}, Qt::QueuedConnection);
}

void HlsReader::onFetchChanged() {
    if (m_fetching == Fetching::Segment && !m_fetch->failed()) {
        readSegment();
        return;
    }
    const std::optional<QByteArray> body = m_fetch->whole();
    if (m_fetch->failed()) {
        if (m_fetching == Fetching::Segment && m_accepted)
            endSegment(); // a live stream goes on with the next one
        else
            fail();
        return;
    }
    if (!body)
        return;
    if (m_fetching == Fetching::Key) {
        if (body->size() != hls::SegmentCipher::keyBytes) {
            fail();
            return;
        }
        m_keyUrl = m_queue.front().key.url;
        m_key = *body;
    } else {
        m_mapSent = m_queue.front().map;
        m_mapSequence = m_queue.front().sequence;
        m_mp4Timeline.startPart(false);
        if (!m_accepted)
            accept(FeedPipe::Format::Mp4, *body);
        else
            write(*body);
    }
    next();
}

void HlsReader::onPlaylistChanged() {
    const std::optional<QByteArray> text = m_playlistFetch->whole();
    if (m_playlistFetch->failed()) {
        retire(m_playlistFetch);
        if (m_accepted && m_readMedia && ++m_reloadFailures <= maxReloadFailures)
            scheduleReload(false);
        else
            fail();
        return;
    }
    if (!text)
        return;
    m_url = m_playlistFetch->url();
    retire(m_playlistFetch);
    m_reloadFailures = 0;
    readPlaylist(*text);
}

void HlsReader::readPlaylist(const QByteArray& text) {
    const hls::Playlist playlist = hls::parse(text, m_url);
    if (!playlist.valid)
        fail();
    else if (playlist.isMaster())
        readMaster(playlist);
    else
        readMedia(playlist);
}

// A master playlist is read once, before any media playlist: one that names another (or
// itself) fails the stream.
void HlsReader::readMaster(const hls::Playlist& playlist) {
    if (!m_variants.isEmpty() || m_readMedia) {
        fail();
        return;
    }
    for (const hls::Variant& variant : playlist.variants)
        if (fetchable(variant.url))
            m_variants.append(variant);
    if (m_variants.isEmpty()) {
        fail();
        return;
    }
    m_variant = 0;
    while (m_variant + 1 < m_variants.size() &&
           m_variants[m_variant + 1].bandwidth <= lastThroughput * carryMargin)
        ++m_variant;
    m_url = m_variants[m_variant].url;
    reload();
}

void HlsReader::readMedia(const hls::Playlist& listed) {
    // A variant's numbers are its own; within one, its start or its end goes back only
    // where its producer started again.
    const qint64 listedUpTo = listed.mediaSequence + listed.segments.size();
    const bool restarted = m_readMedia && !m_switching &&
                           (listed.mediaSequence < m_mediaSequence || listedUpTo < m_listedUpTo);
    if (restarted && !restart(listed))
        return;
    const hls::Playlist playlist = renumbered(listed, m_sequenceShift);
    m_readMedia = true;
    m_switching = false;
    m_mediaSequence = listed.mediaSequence;
    m_listedUpTo = listedUpTo;
    m_targetDuration = std::min(playlist.targetDuration, maxTargetDuration);
    m_ended = playlist.ended;
    m_live = m_live || !m_ended;
    if (!m_ended)
        m_endedSince.invalidate();
    if (m_next < 0 && !playlist.segments.isEmpty())
        m_queuedUpTo = m_next = playlist.segments[hls::startIndex(playlist)].sequence;
    bool added = false;
    for (const hls::Segment& segment : playlist.segments) {
        if (m_next < 0 || segment.sequence < m_queuedUpTo)
            continue;
        m_queue.push_back(segment);
        m_queue.back().discontinuity |= restarted && !added; // the new run's first
        m_queuedUpTo = segment.sequence + 1;
        added = true;
    }
    if (qsizetype(m_queue.size()) > hls::maxSegments) { // a playlist that grows without end
        fail();
        return;
    }
    if (m_ended && m_next < 0) {
        fail();
        return;
    }
    if (!m_ended)
        scheduleReload(added);
    if (m_fetching == Fetching::Nothing)
        next();
}

// A producer that started again numbers its segments from the start: its new run follows
// what is queued, from near its live edge, as a new timeline (docs/design.md, "HLS
// timelines").
bool HlsReader::restart(const hls::Playlist& playlist) {
    if (playlist.segments.isEmpty()) { // nothing of the new run yet
        scheduleReload(false);
        return false;
    }
    // Numbered on past what a playlist may number, a lying one could make them overflow.
    if ((m_restarted.isValid() && m_restarted.elapsed() < minRestartIntervalMs) ||
        m_queuedUpTo > hls::maxMediaSequence) {
        fail();
        return false;
    }
    m_restarted.start();
    m_sequenceShift = m_queuedUpTo - playlist.segments[hls::startIndex(playlist)].sequence;
    return true;
}

// Reloaded after the target duration, or half of it when the last showed nothing new.
void HlsReader::scheduleReload(bool changed) {
    m_reloadTimer.start(m_targetDuration * (changed ? 1000 : 500));
}

void HlsReader::reload() {
    if (m_done || m_playlistFetch)
        return;
    m_playlistFetch =
        std::make_unique<hls::Fetch>(m_url, std::nullopt, hls::maxTextBytes, playlistTimeLimitMs,
                                     [this] { onPlaylistChanged(); });
}

// The next segment in the queue, after its key and its init section. One that names an
// address the feed does not take is never fetched: before the stream is taken, that fails
// it.
void HlsReader::next() {
    retire(m_fetch);
    m_fetching = Fetching::Nothing;
    while (!m_done && !m_queue.empty()) {
        const hls::Segment& segment = m_queue.front();
        if (segment.sequence < m_next) {
            m_queue.pop_front();
            continue;
        }
        const bool network =
            fetchable(segment.url) &&
            (segment.key.method != hls::Key::Method::Aes128 || fetchable(segment.key.url)) &&
            (!segment.map || fetchable(segment.map->url));
        if (!network || segment.key.method == hls::Key::Method::Unsupported) {
            if (!m_accepted || network) {
                fail();
                return;
            }
            m_next = segment.sequence + 1;
            m_queue.pop_front();
            continue;
        }
        if (needsKey(segment))
            fetch(Fetching::Key, segment.key.url);
        else if (needsMap(segment))
            fetch(Fetching::Map, segment.map->url, segment.map->range);
        else
            startSegment();
        return;
    }
    if (m_ended && m_queue.empty() && !m_done)
        finishOrWait();
}

// A live playlist that ends may be its producer's last before it starts again: it is
// reloaded for a while before the stream ends.
void HlsReader::finishOrWait() {
    if (!m_live || (m_endedSince.isValid() &&
                    m_endedSince.elapsed() >= endedWaitTargets * 1000 * m_targetDuration)) {
        finish();
        return;
    }
    if (!m_endedSince.isValid())
        m_endedSince.start();
    if (!m_reloadTimer.isActive() && !m_playlistFetch)
        scheduleReload(false);
}

bool HlsReader::needsKey(const hls::Segment& segment) const {
    return segment.key.method == hls::Key::Method::Aes128 && segment.key.url != m_keyUrl;
}

// An init section goes before the first segment that needs it, and again at a new
// timeline.
bool HlsReader::needsMap(const hls::Segment& segment) const {
    return segment.map && (segment.map != m_mapSent || ((segment.discontinuity || m_newTimeline) &&
                                                        m_mapSequence != segment.sequence));
}

void HlsReader::startSegment() {
    m_segment = m_queue.front();
    m_queue.pop_front();
    m_next = m_segment.sequence + 1;
    if (m_segment.key.method == hls::Key::Method::Aes128)
        m_cipher = std::make_unique<hls::SegmentCipher>(
            m_key, m_segment.key.iv.value_or(hls::SegmentCipher::sequenceIv(m_segment.sequence)));
    else
        m_cipher.reset();
    m_tsTimeline.startSegment(m_segment.discontinuity || m_newTimeline);
    m_mp4Timeline.startPart(m_segment.discontinuity || m_newTimeline);
    m_newTimeline = false;
    m_head.clear();
    m_skip = 0;
    m_noSound = NoSound::Tag;
    m_atSegmentStart = true;
    m_segmentBytes = 0;
    fetch(Fetching::Segment, m_segment.url, m_segment.range);
}

// Reads while the pipe has room.
void HlsReader::readSegment() {
    while (!m_done && m_fetching == Fetching::Segment && m_pipe->hasRoom()) {
        QByteArray bytes = m_fetch->read(readSize);
        if (m_fetch->failed()) {
            onFetchChanged();
            return;
        }
        const bool last = m_fetch->drained();
        if (bytes.isEmpty() && !last)
            return;
        segmentBytes(std::move(bytes), last);
        if (last)
            return;
    }
    if (m_fetching == Fetching::Segment && !m_pipe->hasRoom() && !m_blockedSince.isValid())
        m_blockedSince.start();
}

void HlsReader::segmentBytes(QByteArray bytes, bool last) {
    m_segmentBytes += bytes.size();
    if (m_cipher) {
        bytes = m_cipher->decrypt(bytes);
        const std::optional<QByteArray> tail =
            last ? m_cipher->finish() : std::optional<QByteArray>(QByteArray());
        if (!tail) {
            fail();
            return;
        }
        bytes += *tail;
    }
    if (m_atSegmentStart) {
        m_head += bytes;
        if (!takeHead(last))
            return;
    } else {
        write(bytes);
    }
    if (last)
        endSegment();
}

// A segment's first bytes: the stream's first tell its format; packed audio's each start
// with an ID3 tag of their own (its time stamp), which is no sound. False while more are
// needed, or when the stream is nothing the feed plays.
bool HlsReader::takeHead(bool last) {
    if (!m_accepted)
        return identify(last);
    if (m_packedAudio && !skipNoSound(last))
        return false;
    m_atSegmentStart = false;
    write(std::exchange(m_head, {}));
    return true;
}

// What a packed audio segment starts with that is no sound: its ID3 tag, then an MP3
// muxer's information frame, which libVLC made a gap of 80 ms of (docs/design.md,
// "Packed MP3's joins"). False while more bytes are needed.
bool HlsReader::skipNoSound(bool last) {
    for (;;) {
        const qsizetype skipped = std::min<qsizetype>(m_skip, m_head.size());
        m_head.remove(0, skipped);
        m_skip -= skipped;
        if (m_skip > 0)
            return last;
        if (m_noSound == NoSound::None)
            return true;
        const bool tag = m_noSound == NoSound::Tag;
        if (m_head.size() < (tag ? id3HeadSize : mp3InfoProbeSize) && !last)
            return false;
        if (tag)
            m_skip = id3Size(m_head);
        else if (m_format == FeedPipe::Format::MpegAudio)
            m_skip = mp3InfoFrameSize(m_head);
        m_noSound = tag ? NoSound::InfoFrame : NoSound::None;
    }
}

bool HlsReader::identify(bool last) {
    if (m_head.size() < probeSize && !last)
        return false;
    if (isTransportStream(m_head)) {
        m_atSegmentStart = false;
        accept(FeedPipe::Format::MpegTs, std::exchange(m_head, {}));
        return true;
    }
    const Sniffed sound = sniffSound(m_head, last);
    if (sound.format == Sniffed::Format::More)
        return false;
    if (sound.format != Sniffed::Format::MpegAudio && sound.format != Sniffed::Format::Aac) {
        fail();
        return false;
    }
    m_packedAudio = true;
    m_atSegmentStart = false;
    accept(pipeFormat(sound.format), QByteArrayView(m_head).sliced(sound.start));
    m_head.clear();
    return true;
}

void HlsReader::endSegment() {
    if (!m_fetch->failed())
        adapt();
    next();
}

// After each segment: a variant lower when it came slower than real time, the next higher
// when it came comfortably faster than that one needs. A new variant starts at the next
// segment's number, as a new timeline.
void HlsReader::adapt() {
    const qint64 activeMs = std::max<qint64>(1, m_segmentClock.elapsed() - m_blockedMs);
    const qint64 throughput = m_segmentBytes * 8000 / activeMs;
    lastThroughput = throughput;
    if (m_variants.size() < 2)
        return;
    if (activeMs > m_segment.duration * 1000 && m_variant > 0) {
        qsizetype lower = m_variant - 1;
        while (lower > 0 && m_variants[lower].bandwidth > throughput * carryMargin)
            --lower;
        switchTo(lower);
    } else if (m_variant + 1 < m_variants.size() &&
               throughput > m_variants[m_variant + 1].bandwidth * stepUpMargin) {
        switchTo(m_variant + 1);
    }
}

void HlsReader::switchTo(qsizetype variant) {
    m_variant = variant;
    m_url = m_variants[variant].url;
    m_queue.clear();
    m_queuedUpTo = m_next;
    m_newTimeline = true;
    m_switching = true;
    m_ended = false; // until the variant's own playlist says so
    m_reloadTimer.stop();
    retire(m_playlistFetch);
    reload();
}

void HlsReader::onRoomMade() {
    if (m_blockedSince.isValid()) {
        m_blockedMs += m_blockedSince.elapsed();
        m_blockedSince.invalidate();
    }
    if (m_fetching == Fetching::Segment)
        readSegment();
}

void HlsReader::write(QByteArrayView bytes) {
    m_pipe->write(timed(bytes));
}

void HlsReader::accept(FeedPipe::Format format, QByteArrayView head) {
    m_accepted = true;
    m_format = format;
    m_pipe->accept(format, timed(head));
}

// A transport stream's times, and a fragmented MP4's, go on across its timelines
// (tstimeline.h, mp4timeline.h).
QByteArray HlsReader::timed(QByteArrayView bytes) {
    if (m_format == FeedPipe::Format::MpegTs)
        return m_tsTimeline.take(bytes);
    if (m_format == FeedPipe::Format::Mp4)
        return m_mp4Timeline.take(bytes);
    return bytes.toByteArray();
}

// A stream on demand has ended; a live one whose playlist says so too.
void HlsReader::finish() {
    m_pipe->finish();
    close();
}

// Before the stream was taken, the open has failed; after, the stream ends.
void HlsReader::fail() {
    if (m_accepted)
        m_pipe->finish();
    else
        m_pipe->refuse();
    close();
}

void HlsReader::close() {
    m_done = true;
    m_reloadTimer.stop();
    m_fetching = Fetching::Nothing;
    retire(m_fetch);
    retire(m_playlistFetch);
    m_queue.clear();
}

} // namespace player
