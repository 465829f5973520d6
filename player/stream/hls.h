// Reads HTTP Live Streaming playlists: a master playlist's variants, or a media playlist's
// segments with what each needs (its key, its init section, its byte range). Pure: the
// reader (hlsreader.h) fetches what they name.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <optional>

namespace player::hls {

// A playlist longer than this, or with a longer line, or more segments, is not read: a
// day of two-second segments is some 2 MiB.
inline constexpr qsizetype maxTextBytes = 4 * 1024 * 1024;
inline constexpr qsizetype maxLineBytes = 16 * 1024;
inline constexpr qsizetype maxSegments = 50'000;
// A media sequence beyond this is no stream's: a segment a second for 36 billion years.
inline constexpr qint64 maxMediaSequence = qint64(1) << 60;

// An M3U text with any EXT-X tag, or one served as HLS (the content type's own word).
bool isPlaylist(QByteArrayView text, QByteArrayView contentType);

struct ByteRange {
    qint64 offset = 0;
    qint64 length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Key {
    enum class Method { None, Aes128, Unsupported };
    Method method = Method::None;
    QUrl url;
    std::optional<QByteArray> iv; // 16 bytes; otherwise the segment's sequence number
    friend bool operator==(const Key&, const Key&) = default;
};

// An init section (EXT-X-MAP): what a fragmented MP4 segment needs before it.
struct Map {
    QUrl url;
    std::optional<ByteRange> range;
    friend bool operator==(const Map&, const Map&) = default;
};

struct Segment {
    QUrl url;
    double duration = 0; // seconds
    qint64 sequence = 0;
    bool discontinuity = false; // a new timeline starts with it
    std::optional<ByteRange> range;
    Key key;
    std::optional<Map> map;
};

struct Variant {
    QUrl url;
    qint64 bandwidth = 0; // bits a second
};

struct Playlist {
    bool valid = false;      // false: not one to read (no header, no target duration...)
    QList<Variant> variants; // a master playlist's, by bandwidth, lowest first
    int targetDuration = 0;  // seconds
    qint64 mediaSequence = 0;
    bool ended = false;                // EXT-X-ENDLIST: no segments will be added
    std::optional<double> startOffset; // EXT-X-START, negative from the end
    QList<Segment> segments;

    bool isMaster() const { return !variants.isEmpty(); }
};

// Addresses resolved against the playlist's own.
Playlist parse(QByteArrayView text, const QUrl& base);

// Where playback starts: at EXT-X-START, else a stream on demand from its first segment
// and a live one three segments before its end.
qsizetype startIndex(const Playlist& playlist);

} // namespace player::hls
