// The component's own connection: the only reader of the network. It reads every http,
// https, mms and mmsh address through Qt's HTTP client (proxies as the environment names
// them, the system's certificates; compressed bodies it inflates itself, inflater.h),
// follows redirects only to those schemes, and hands libVLC's input bytes it has
// identified through a pipe: ASF streams (plain or in MMS-over-HTTP framing), retimed
// (asfretimer.h), the sound formats of radio servers and the MPEG-TS and MP4 containers
// (sniff.h) as they come (Ogg in whole pages, oggpages.h; Opus's and Vorbis's chains as
// one, oggchains.h; FLAC in Ogg as native FLAC, oggflac.h), without the metadata a radio
// server puts between them (icymetadata.h), whose titles it tells. A playlist or a page
// naming streams it reads itself (playlist.h), so that the address is asked for once; an
// HLS stream, its own reader (hlsreader.h). Anything else fails the open: libVLC never
// opens an address itself.
#pragma once

#include "player/stream/asfretimer.h"
#include "player/stream/feedpipe.h"
#include "player/stream/icymetadata.h"
#include "player/stream/inflater.h"
#include "player/stream/mmsh.h"
#include "player/stream/oggchains.h"
#include "player/stream/oggflac.h"
#include "player/stream/oggpages.h"
#include "player/stream/sniff.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QThread;

namespace player {

// The pipe's name for the sound format the sniffer found.
FeedPipe::Format pipeFormat(Sniffed::Format format);

// The feed thread's one HTTP client (proxies from the environment, redirects left to its
// callers), which every request of the feed's goes through.
QNetworkAccessManager& feedClient();
// Whether an HTTP status leads elsewhere, by its Location.
bool isRedirect(int status);

// Reads one address on the feed thread into its pipe. Every address is asked for as MMS
// over HTTP (on port 80 for mms, whatever the scheme's own port); a server that answers
// with a plain stream, or with a document, is read as it comes.
class FeedConnection : public QObject {
    Q_OBJECT
public:
    using Titled = std::function<void(const QString& title)>;

    // titled runs with each title the stream names (an empty one when it names none).
    FeedConnection(const QUrl& url, std::shared_ptr<FeedPipe> pipe,
                   std::function<void()> asked = {}, Titled titled = {});

    static bool takes(const QUrl& url);

    void start();

private:
    enum class Framing { Unknown, Plain, Mms, Sound, Document }; // Sound: on as it comes

    void send(mmsh::Request request);
    void askIcy();
    void listen(QIODevice* answer);
    void dropAnswer();
    void readInput();
    QByteArray nextBytes();
    bool wholeAnswerRead() const;
    bool readHead();
    bool readStatus(int status, const QByteArray& location);
    bool startMetadata(QByteArrayView interval);
    QByteArray withoutMetadata(QByteArray bytes);
    void tell(std::optional<QString> title);
    void redirect(const QByteArray& location);
    void readBody();
    bool identify(bool complete);
    bool acceptOgg(bool complete);
    std::optional<bool> identifyContainer(bool complete);
    void acceptSound(FeedPipe::Format format, QByteArrayView head, bool skipsAhead = false);
    bool readPlain();
    bool readChunks();
    QByteArray soundBytes(QByteArray bytes);
    QByteArray oggPages(QByteArrayView bytes);
    QByteArray forEngine(QByteArray pages);
    void readDocument(bool whole);
    void readHls(bool whole);
    bool takeHead(QByteArrayView head);
    void onAnswerEnded();
    void endOfAnswer();
    void giveUp();
    void close();

    QUrl m_url; // as it was named, after the redirects so far
    std::shared_ptr<FeedPipe> m_pipe;
    const std::function<void()> m_asked;
    const Titled m_titled;
    QIODevice* m_answer = nullptr; // the HTTP client's reply, or an ICY server's socket
    QUuid m_client;
    mmsh::Request m_request = mmsh::Request::Describe;
    int m_redirects = 0;
    QByteArray m_input;
    bool m_headRead = false;
    bool m_ended = false; // the answer is whole, or broke off
    bool m_icyAsked = false;
    QByteArray m_contentType;
    std::optional<Inflater> m_inflater;    // for a compressed body
    std::optional<IcyMetadata> m_metadata; // between a radio stream's sound
    Framing m_framing = Framing::Unknown;
    QByteArray m_header; // the header chunks so far
    AsfRetimer m_retimer;
    std::optional<OggPages> m_oggPages; // for an Ogg stream
    std::optional<OggFlac> m_oggFlac;   // for FLAC in Ogg
    std::optional<OggChains> m_chains;  // for Opus and Vorbis
    QElapsedTimer m_clock;              // when packets arrive
    bool m_accepted = false;
    bool m_done = false;
};

// One feed for one open: its connection, living on the feed thread, and the pipe libVLC
// reads. Going, it aborts the pipe, so that a reader never waits on it again.
class Feed {
public:
    // settled: as FeedPipe's. asked runs on the connection's thread once the first request
    // is on its way, titled with each title the stream names.
    Feed(QThread& thread, const QUrl& url, std::function<void()> settled = {},
         std::function<void()> asked = {}, FeedConnection::Titled titled = {});
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    FeedPipe& pipe() { return *m_pipe; }
    const std::shared_ptr<FeedPipe>& sharedPipe() const { return m_pipe; }

private:
    std::shared_ptr<FeedPipe> m_pipe;
    FeedConnection* m_connection;
};

} // namespace player
