// Bytes from the feed thread to libVLC's input thread, with the feed's verdict on what the
// address holds.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace player {

// Thread-safe.
class FeedPipe {
public:
    // Accepted: a stream in format() follows. Playlist: the address is a playlist, with
    // these entries. Failed: nothing to play there.
    enum class Verdict { Pending, Accepted, Playlist, Failed, Aborted };
    // Ogg is Vorbis in Ogg; OggFlac comes unwrapped, as native FLAC (oggflac.h).
    enum class Format { Asf, Ogg, MpegAudio, Aac, MpegTs, Mp4, OggOpus, OggFlac, Flac };
    // The connection stops reading from the network while this much waits.
    static constexpr qsizetype capacity = 512 * 1024;

    // settled runs on the connection's thread once the verdict is in (not for an abort).
    explicit FeedPipe(std::function<void()> settled = {});

    // The connection's side. skipsAhead: the reader may skip bytes it has no use for.
    void accept(Format format, QByteArrayView head, bool skipsAhead = false);
    void offerPlaylist(const QStringList& entries);
    void refuse();
    // Once the pipe is full, roomMade runs when a reader has made room.
    void write(QByteArrayView bytes);
    bool hasRoom() const;
    // Bytes written since the stream was accepted.
    qint64 written() const;
    void finish(); // the stream ended
    void setRoomMade(std::function<void()> roomMade);
    // The server the stream comes from, after redirects: its scheme, host and port.
    void setServer(const QUrl& server);

    // The reader's side. Both block until there is an answer.
    Verdict waitForVerdict();
    Format format() const;        // once the verdict is Accepted
    bool skipsAhead() const;      // once the verdict is Accepted
    QStringList playlist() const; // once the verdict is Playlist
    QUrl server() const;          // once the verdict is Accepted
    // Bytes read; 0 at the end of the stream; -1 once aborted.
    qint64 read(char* out, qint64 size);
    // Reads on to that position in the stream, from the start of its head: false when it
    // lies behind what was read, or the stream ends or is aborted before it.
    bool skipTo(quint64 position);

    // Any thread: wakes a waiting reader for good, and lets the connection go.
    void abort();

private:
    // Sets the verdict, unless one was set, and tells the settled callback so.
    void settle(Verdict verdict, const std::function<void()>& fill = {});
    // Under the lock: waits for bytes, takes up to size of them (copied to out unless it is
    // null), and tells the writer once there is room; how many, 0 at the end, -1 once aborted.
    qint64 take(std::unique_lock<std::mutex>& lock, char* out, qint64 size);

    const std::function<void()> m_settled;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_roomMade;
    Verdict m_verdict = Verdict::Pending;
    Format m_format = Format::Asf;
    bool m_skipsAhead = false;
    QStringList m_playlist;
    QUrl m_server;
    QByteArray m_bytes;
    qsizetype m_readAt = 0;
    quint64 m_position = 0; // of m_readAt in the stream
    bool m_finished = false;
    bool m_full = false; // the writer was told so and waits for room
    qint64 m_written = 0;
};

} // namespace player
