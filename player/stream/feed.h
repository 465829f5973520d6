// The component's own connection for ASF streams over HTTP and MMS over HTTP. It reads
// the stream, retimes it (asfretimer.h) and hands it to libVLC's input through a pipe. A
// playlist it reads itself (asx.h), so that the address is asked for once. Anything else
// (other media, a header it cannot retime) is declined before any byte reaches libVLC,
// and libVLC's own access opens the address instead.
#pragma once

#include "asfretimer.h"
#include "mmsh.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;
class QThread;

namespace player {

// Bytes from the feed thread to libVLC's input thread, with the feed's verdict on the
// stream. Thread-safe.
class FeedPipe {
public:
    // Declined: libVLC's own access is to read the address. Failed: it cannot be read.
    // Playlist: the address is a playlist, with these entries.
    enum class Verdict { Pending, Accepted, Playlist, Declined, Failed, Aborted };
    // The connection stops reading from the network while this much waits.
    static constexpr qsizetype capacity = 512 * 1024;

    // The connection's side.
    void accept(QByteArrayView head);
    void offerPlaylist(const QStringList& entries);
    void decline();
    void refuse();
    // Once the pipe is full, roomMade runs when a reader has made room.
    void write(QByteArrayView bytes);
    bool hasRoom() const;
    void finish(); // the stream ended
    void setRoomMade(std::function<void()> roomMade);

    // The reader's side. Both block until there is an answer.
    Verdict waitForVerdict();
    QStringList playlist() const; // once the verdict is Playlist
    // Bytes read; 0 at the end of the stream; -1 once aborted.
    qint64 read(char* out, qint64 size);

    // Any thread: wakes a waiting reader for good, and lets the connection go.
    void abort();

private:
    void settle(Verdict verdict);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_roomMade;
    Verdict m_verdict = Verdict::Pending;
    QStringList m_playlist;
    QByteArray m_bytes;
    qsizetype m_readAt = 0;
    bool m_finished = false;
    bool m_full = false; // the writer was told so and waits for room
};

// Reads one address on the feed thread into its pipe. Http, mms and mmsh addresses are
// asked for as MMS over HTTP; a server that answers with a plain ASF stream, or with a
// document, is read as it comes.
class FeedConnection : public QObject {
    Q_OBJECT
public:
    FeedConnection(const QUrl& url, std::shared_ptr<FeedPipe> pipe);

    static bool takes(const QUrl& url);

    void start();

private:
    enum class Framing { Unknown, Plain, Mms, Document };

    void send(mmsh::Request request);
    void readInput();
    void readHead();
    void readBody();
    bool readPlain();
    bool readChunks();
    void readDocument();
    bool takeHead(QByteArrayView head);
    void onClosed();
    void endOfAnswer();
    void giveUp(bool notForTheFeed);
    void close();

    QUrl m_url;
    std::shared_ptr<FeedPipe> m_pipe;
    QTcpSocket* m_socket = nullptr;
    QUuid m_client;
    bool m_mms; // the address's scheme
    mmsh::Request m_request = mmsh::Request::Describe;
    int m_redirects = 0;
    QByteArray m_input;
    bool m_headRead = false;
    bool m_closed = false; // by the server
    QByteArray m_contentType;
    Framing m_framing = Framing::Unknown;
    QByteArray m_header; // the header chunks so far
    AsfRetimer m_retimer;
    bool m_accepted = false;
    bool m_done = false;
};

// One feed for one open: its connection, living on the feed thread, and the pipe libVLC
// reads. Going, it aborts the pipe, so that a reader never waits on it again.
class Feed {
public:
    Feed(QThread& thread, const QUrl& url);
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    FeedPipe& pipe() { return *m_pipe; }

private:
    std::shared_ptr<FeedPipe> m_pipe;
    FeedConnection* m_connection;
};

} // namespace player
