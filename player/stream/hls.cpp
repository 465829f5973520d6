/*
 * Turns the text of an HLS playlist into its variants or segments, and picks the segment to start
 * at. The text is fed line by line to a Reader: tags gather what is known of the next address, and
 * an address line turns that into an entry. What belongs to one entry is then reset, while the key
 * and the map stay in force until another tag replaces them. One refused line discards the whole
 * playlist; otherwise the last step decides whether the result is valid.
 */
#include "player/stream/hls.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace player::hls {
namespace {

constexpr qsizetype ivBytes = 16;
constexpr qsizetype liveStartFromEnd = 3;

QByteArrayView withoutByteOrderMark(QByteArrayView text) {
    return text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
}

bool isM3u(QByteArrayView text) {
    return withoutByteOrderMark(text).trimmed().startsWith("#EXTM3U");
}

bool isHlsType(QByteArrayView contentType) {
    // Parameters and case do not matter: "Application/X-MPEGURL; charset=utf-8" is compared as
    // "application/x-mpegurl".
    const QByteArray type = contentType.toByteArray().split(';').first().trimmed().toLower();
    return type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl";
}

// A tag's attribute list: NAME=value, NAME="quoted, with commas".
QHash<QByteArray, QByteArray> attributes(QByteArrayView list) {
    QHash<QByteArray, QByteArray> found;
    qsizetype at = 0;
    while (at < list.size()) {
        const qsizetype equals = list.indexOf('=', at);
        if (equals < 0)
            break;
        const QByteArray name = list.sliced(at, equals - at).trimmed().toByteArray();
        qsizetype end = equals + 1;
        QByteArrayView value;
        if (end < list.size() && list[end] == '"') {
            const qsizetype close = list.indexOf('"', end + 1);
            if (close < 0)
                break;
            value = list.sliced(end + 1, close - end - 1);
            end = list.indexOf(',', close);
        } else {
            end = list.indexOf(',', end);
            value = list.sliced(equals + 1, (end < 0 ? list.size() : end) - equals - 1).trimmed();
        }
        found.insert(name, value.toByteArray());
        at = end < 0 ? list.size() : end + 1;
    }
    return found;
}

// "length[@offset]"; without an offset, the range follows the previous one.
std::optional<ByteRange> byteRange(QByteArrayView text, qint64 follows) {
    const qsizetype at = text.indexOf('@');
    bool ok = false;
    const qint64 length = (at < 0 ? text : text.first(at)).trimmed().toLongLong(&ok);
    if (!ok || length <= 0)
        return std::nullopt;
    qint64 offset = follows;
    if (at >= 0) {
        offset = text.sliced(at + 1).trimmed().toLongLong(&ok);
        if (!ok || offset < 0)
            return std::nullopt;
    }
    return ByteRange{offset, length};
}

std::optional<QByteArray> initialisationVector(const QByteArray& text) {
    if (!text.startsWith("0x") && !text.startsWith("0X"))
        return std::nullopt;
    QByteArray bytes = QByteArray::fromHex(text.sliced(2));
    // The digits are counted in the text too, because fromHex() skips characters that are not hex
    // and the decoded size alone would not show them.
    if (bytes.size() > ivBytes || text.size() - 2 > 2 * ivBytes)
        return std::nullopt;
    // Short values are numbers, so they are filled up on the left: "0x1F" becomes fifteen zero
    // bytes and then 1F.
    bytes.prepend(ivBytes - bytes.size(), '\0');
    return bytes;
}

QUrl address(const QUrl& base, QByteArrayView text) {
    return base.resolved(QUrl(QString::fromUtf8(text)));
}

Key key(const QHash<QByteArray, QByteArray>& list, const QUrl& base) {
    const QByteArray method = list.value("METHOD");
    Key key;
    if (method == "NONE")
        return key;
    // A method other than AES-128, or one without a key address, does not fail the playlist: its
    // segments are still listed, marked with a key that is unsupported. An unreadable IV below has
    // the same effect.
    key.method = method == "AES-128" && list.contains("URI") ? Key::Method::Aes128
                                                             : Key::Method::Unsupported;
    key.url = address(base, list.value("URI"));
    if (list.contains("IV")) {
        key.iv = initialisationVector(list.value("IV"));
        if (!key.iv)
            key.method = Key::Method::Unsupported;
    }
    return key;
}

// What the lines so far say of the segment to come.
struct Pending {
    // Negative marks a missing EXTINF, as zero is a duration the tag may give.
    double duration = -1; // none yet
    bool discontinuity = false;
    std::optional<ByteRange> range;
    // Tells a malformed range from no range at all, since both leave the range empty; uri()
    // refuses the segment on it.
    bool rangeInvalid = false;
    qint64 variantBandwidth = -1; // after EXT-X-STREAM-INF
};

class Reader {
public:
    explicit Reader(const QUrl& base)
        : m_base(base) {}

    bool line(QByteArrayView line);
    Playlist finish();

private:
    bool tag(QByteArrayView name, QByteArrayView value);
    bool uri(QByteArrayView text);

    const QUrl m_base;
    Playlist m_playlist;
    Pending m_pending;
    Key m_key;
    std::optional<Map> m_map;
    qint64 m_rangeEnd = 0; // where the last byte range ended
    bool m_sequenced = false;
    bool m_sawTarget = false;
};

bool Reader::line(QByteArrayView line) {
    // Lines are split at the line feed alone, so this also removes the carriage return of a CRLF
    // ending.
    line = line.trimmed();
    if (line.isEmpty())
        return true;
    if (!line.startsWith('#'))
        return uri(line);
    if (!line.startsWith("#EXT"))
        return true; // a comment
    const qsizetype colon = line.indexOf(':');
    return tag(colon < 0 ? line : line.first(colon),
               colon < 0 ? QByteArrayView() : line.sliced(colon + 1));
}

// Returns false only for a known tag that cannot be used, which ends the parse; unknown tags fall
// through and are ignored.
bool Reader::tag(QByteArrayView name, QByteArrayView value) {
    bool ok = true;
    if (name == "#EXT-X-TARGETDURATION") {
        m_playlist.targetDuration = int(value.toLongLong(&ok));
        m_sawTarget = ok;
    } else if (name == "#EXT-X-MEDIA-SEQUENCE") {
        // Segments are numbered as they are added, so the first number has to be known before the
        // first of them and cannot change later.
        if (!m_playlist.segments.isEmpty() || m_sequenced)
            return false;
        m_playlist.mediaSequence = value.toLongLong(&ok);
        m_sequenced = true;
        ok = ok && m_playlist.mediaSequence >= 0 && m_playlist.mediaSequence <= maxMediaSequence;
    } else if (name == "#EXTINF") {
        const qsizetype comma = value.indexOf(',');
        m_pending.duration = (comma < 0 ? value : value.first(comma)).trimmed().toDouble(&ok);
        ok = ok && std::isfinite(m_pending.duration) && m_pending.duration >= 0;
    } else if (name == "#EXT-X-DISCONTINUITY") {
        m_pending.discontinuity = true;
    } else if (name == "#EXT-X-BYTERANGE") {
        m_pending.range = byteRange(value, m_rangeEnd);
        m_pending.rangeInvalid = !m_pending.range;
    } else if (name == "#EXT-X-KEY") {
        m_key = key(attributes(value), m_base);
    } else if (name == "#EXT-X-MAP") {
        const QHash<QByteArray, QByteArray> list = attributes(value);
        if (!list.contains("URI"))
            return false;
        Map map{address(m_base, list.value("URI")), std::nullopt};
        if (list.contains("BYTERANGE")) {
            // A map's range without an offset counts from the start of its resource, not from the
            // previous segment's range.
            map.range = byteRange(list.value("BYTERANGE"), 0);
            ok = map.range.has_value();
        }
        m_map = map;
    } else if (name == "#EXT-X-ENDLIST") {
        m_playlist.ended = true;
    } else if (name == "#EXT-X-START") {
        m_playlist.startOffset = attributes(value).value("TIME-OFFSET").toDouble(&ok);
    } else if (name == "#EXT-X-STREAM-INF") {
        m_pending.variantBandwidth = attributes(value).value("BANDWIDTH").toLongLong(&ok);
        // Must be positive, because uri() knows a variant's address from a segment's by this value
        // alone.
        ok = ok && m_pending.variantBandwidth > 0;
    }
    return ok;
}

bool Reader::uri(QByteArrayView text) {
    if (m_pending.variantBandwidth > 0) {
        m_playlist.variants.append({address(m_base, text), m_pending.variantBandwidth});
        m_pending = {};
        return m_playlist.variants.size() <= maxSegments;
    }
    if (m_pending.duration < 0 || m_pending.rangeInvalid)
        return false;
    Segment segment;
    segment.url = address(m_base, text);
    segment.duration = m_pending.duration;
    // The list's size before the append is the segment's index: with a media sequence of 100, the
    // third segment gets 102.
    segment.sequence = m_playlist.mediaSequence + m_playlist.segments.size();
    segment.discontinuity = m_pending.discontinuity;
    segment.range = m_pending.range;
    segment.key = m_key;
    segment.map = m_map;
    if (segment.range)
        m_rangeEnd = segment.range->offset + segment.range->length;
    m_playlist.segments.append(segment);
    m_pending = {};
    // The limit is checked after adding, so exactly maxSegments entries pass and one more refuses
    // the playlist.
    return m_playlist.segments.size() <= maxSegments;
}

Playlist Reader::finish() {
    if (m_playlist.isMaster()) {
        // Lowest bandwidth first; the stable sort leaves variants of equal bandwidth in the
        // playlist's order.
        std::stable_sort(
            m_playlist.variants.begin(), m_playlist.variants.end(),
            [](const Variant& a, const Variant& b) { return a.bandwidth < b.bandwidth; });
        m_playlist.segments.clear();
        m_playlist.valid = true;
    } else {
        // A media playlist needs its target duration, but may be valid with no segments yet.
        m_playlist.valid = m_sawTarget && m_playlist.targetDuration > 0;
    }
    return m_playlist;
}

} // namespace

bool isPlaylist(QByteArrayView text, QByteArrayView contentType) {
    // An ordinary M3U list of stations can open with the same line, so an HLS tag or the server's
    // content type has to confirm it.
    return isM3u(text) && (text.contains("#EXT-X-") || isHlsType(contentType));
}

Playlist parse(QByteArrayView text, const QUrl& base) {
    // Left in place, the mark would keep the first line from starting with '#', and it would be
    // refused as an address without a duration.
    text = withoutByteOrderMark(text);
    if (text.size() > maxTextBytes || !isM3u(text))
        return {};
    Reader reader(base);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (end - at > maxLineBytes || !reader.line(text.sliced(at, end - at)))
            return {};
        at = end + 1;
    }
    return reader.finish();
}

qsizetype startIndex(const Playlist& playlist) {
    const QList<Segment>& segments = playlist.segments;
    if (playlist.startOffset) {
        double total = 0;
        for (const Segment& segment : segments)
            total += segment.duration;
        // A negative offset counts back from the end. With three segments of 6 seconds, -7 becomes
        // 11; the segments end at 6, 12 and 18, so index 1 is chosen. An offset at or past the
        // total matches none and falls to the last segment.
        const double offset = std::clamp(*playlist.startOffset < 0 ? total + *playlist.startOffset
                                                                   : *playlist.startOffset,
                                         0.0, total);
        double end = 0;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            end += segments[i].duration;
            if (offset < end)
                return i;
        }
        return std::max<qsizetype>(0, segments.size() - 1);
    }
    if (playlist.ended)
        return 0;
    // A live playlist of ten segments starts at index 7, one of two at 0. An empty playlist gives
    // 0 as well, so the result is no proof that a segment exists.
    return std::max<qsizetype>(0, segments.size() - liveStartFromEnd);
}

} // namespace player::hls
