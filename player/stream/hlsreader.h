// Plays an HLS stream through the feed's pipe: it reads the playlists (hls.h), choosing a
// master playlist's variant by the throughput it measures, and fetches the segments, their
// keys and init sections through the feed's own HTTP client, handing libVLC only the
// segments' bytes, decrypted, back to back. Every address a playlist names is taken only
// as the feed takes addresses; others are never fetched.
#pragma once

#include "player/stream/feedpipe.h"
#include "player/stream/hls.h"
#include "player/stream/hlscipher.h"
#include "player/stream/mp4timeline.h"
#include "player/stream/tstimeline.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>

namespace player {

namespace hls {
class Fetch;
}

class HlsReader : public QObject {
public:
    HlsReader(const QUrl& url, std::shared_ptr<FeedPipe> pipe, QObject* parent);
    ~HlsReader() override;

    // The playlist's text as the feed read it, or none to fetch it.
    void start(const QByteArray& text);

private:
    enum class Fetching { Nothing, Key, Map, Segment }; // what m_fetch is for

    void fetch(Fetching what, const QUrl& url, const std::optional<hls::ByteRange>& range = {});
    void retire(std::unique_ptr<hls::Fetch>& fetch);
    void onFetchChanged();
    void onPlaylistChanged();
    void readPlaylist(const QByteArray& text);
    void readMaster(const hls::Playlist& playlist);
    void readMedia(const hls::Playlist& listed);
    bool restart(const hls::Playlist& playlist);
    void scheduleReload(bool changed);
    void reload();
    void next();
    void finishOrWait();
    bool needsKey(const hls::Segment& segment) const;
    bool needsMap(const hls::Segment& segment) const;
    void startSegment();
    void readSegment();
    void segmentBytes(QByteArray bytes, bool last);
    bool takeHead(bool last);
    bool skipNoSound(bool last);
    bool identify(bool last);
    void endSegment();
    void adapt();
    void switchTo(qsizetype variant);
    void onRoomMade();
    void write(QByteArrayView bytes);
    void accept(FeedPipe::Format format, QByteArrayView head);
    QByteArray timed(QByteArrayView bytes);
    void finish();
    void fail();
    void close();

    QUrl m_url; // of the media playlist
    std::shared_ptr<FeedPipe> m_pipe;
    std::unique_ptr<hls::Fetch> m_playlistFetch;
    std::unique_ptr<hls::Fetch> m_fetch; // of a key, an init section or a segment
    Fetching m_fetching = Fetching::Nothing;
    QTimer m_reloadTimer;
    int m_reloadFailures = 0; // in a row
    bool m_done = false;

    // The playlists.
    QList<hls::Variant> m_variants; // of the master playlist, if any
    qsizetype m_variant = 0;
    bool m_readMedia = false; // a media playlist was read
    bool m_switching = false; // to another variant, whose playlist comes next
    int m_targetDuration = 0;
    qint64 m_mediaSequence = 0; // as the playlist numbers it
    qint64 m_listedUpTo = 0;    // the number after its last segment, likewise
    qint64 m_sequenceShift = 0; // from the playlist's numbers to the reader's, after restarts
    QElapsedTimer m_restarted;  // since the producer last started again
    bool m_ended = false;       // no segments will be added
    bool m_live = false;        // a playlist was read that had not ended
    QElapsedTimer m_endedSince; // the live playlist's end, while its queue is played out
    qint64 m_next = -1;         // the number of the next segment to play
    std::deque<hls::Segment> m_queue;
    qint64 m_queuedUpTo = 0;    // the sequence number after the last one queued
    bool m_newTimeline = false; // the next segment starts one, after a switch

    // The segment being read, and what it needs.
    hls::Segment m_segment;
    QUrl m_keyUrl;
    QByteArray m_key;
    std::unique_ptr<hls::SegmentCipher> m_cipher;
    std::optional<hls::Map> m_mapSent;
    qint64 m_mapSequence = -1; // of the segment it was last sent before
    QByteArray m_head;         // a segment's first bytes, until they tell what follows
    enum class NoSound { Tag, InfoFrame, None }; // what a segment's start is read for next
    NoSound m_noSound = NoSound::Tag;
    qsizetype m_skip = 0; // of an ID3 tag or an information frame
    bool m_accepted = false;
    FeedPipe::Format m_format = FeedPipe::Format::MpegTs; // once accepted
    TsTimeline m_tsTimeline;
    Mp4Timeline m_mp4Timeline;
    bool m_packedAudio = false; // each segment starts with an ID3 tag of its own
    qint64 m_segmentBytes = 0;
    bool m_atSegmentStart = true;

    // What the adaptive choice measures.
    QElapsedTimer m_segmentClock;
    qint64 m_blockedMs = 0; // of the segment's time, waiting for room in the pipe
    QElapsedTimer m_blockedSince;
};

} // namespace player
