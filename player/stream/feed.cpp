#include "player/stream/feed.h"

#include "player/stream/asx.h"
#include "player/stream/httphead.h"
#include "player/stream/oggpages.h"
#include "player/stream/sniff.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <utility>

namespace player {
namespace {

constexpr qsizetype readSize = 64 * 1024;
constexpr qsizetype maxHeadSize = 64 * 1024; // of an HTTP answer's status and fields
constexpr int maxRedirects = 4;
constexpr quint16 plainPort = 80; // MMS over HTTP, whatever the scheme says
constexpr quint16 securePort = 443;
constexpr qsizetype headStartSize = 24; // what AsfRetimer::headSize reads
// libVLC's Ogg demuxer reads its input this much at a time and looks for pages only in
// what it has read. A radio stream at a low bit rate takes seconds to fill that, pages
// falling due meanwhile, and libVLC's clock, finding them late, throws away what it holds
// and buffers again: a gap of two seconds in every three. So an Ogg stream goes on in
// whole pages, each batch followed by as many zero bytes, which Ogg's framing skips as it
// skips anything between pages.
constexpr qsizetype oggFillerSize = 8500;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Text that may be a playlist or a page naming one: markup or a "[Reference]" file, after
// a byte-order mark and blank space. Media never starts so.
bool looksLikeDocument(QByteArrayView body) {
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return true; // UTF-16
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    const qsizetype first =
        std::find_if_not(body.begin(), body.end(),
                         [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }) -
        body.begin();
    return first < body.size() && (body[first] == '<' || body[first] == '[');
}

} // namespace

// --- FeedPipe --------------------------------------------------------------------------

FeedPipe::FeedPipe(std::function<void()> settled)
    : m_settled(std::move(settled)) {}

void FeedPipe::accept(Format format, QByteArrayView head) {
    settle(Verdict::Accepted, [&] {
        m_format = format;
        m_bytes = head.toByteArray();
    });
}

void FeedPipe::offerPlaylist(const QStringList& entries) {
    settle(Verdict::Playlist, [&] { m_playlist = entries; });
}

void FeedPipe::refuse() {
    settle(Verdict::Failed);
}

void FeedPipe::write(QByteArrayView bytes) {
    std::lock_guard lock(m_mutex);
    if (m_verdict != Verdict::Accepted)
        return;
    m_bytes.append(bytes);
    m_changed.notify_all();
    m_full = m_bytes.size() - m_readAt >= capacity;
}

bool FeedPipe::hasRoom() const {
    std::lock_guard lock(m_mutex);
    return m_verdict != Verdict::Aborted && m_bytes.size() - m_readAt < capacity;
}

void FeedPipe::finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

void FeedPipe::setRoomMade(std::function<void()> roomMade) {
    std::lock_guard lock(m_mutex);
    if (m_verdict != Verdict::Aborted)
        m_roomMade = std::move(roomMade);
}

FeedPipe::Verdict FeedPipe::waitForVerdict() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_verdict != Verdict::Pending; });
    return m_verdict;
}

FeedPipe::Format FeedPipe::format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}

QStringList FeedPipe::playlist() const {
    std::lock_guard lock(m_mutex);
    return m_playlist;
}

qint64 FeedPipe::read(char* out, qint64 size) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        return m_verdict == Verdict::Aborted || m_readAt < m_bytes.size() || m_finished;
    });
    if (m_verdict == Verdict::Aborted)
        return -1;
    const qint64 count = std::min<qint64>(size, m_bytes.size() - m_readAt);
    std::copy_n(m_bytes.constData() + m_readAt, count, out);
    m_readAt += count;
    if (m_readAt >= m_bytes.size() / 2) { // keep the copying cheap
        m_bytes.remove(0, m_readAt);
        m_readAt = 0;
    }
    if (m_full && m_bytes.size() < capacity / 2) {
        m_full = false;
        if (m_roomMade)
            m_roomMade(); // under the lock: abort() cannot let the connection go meanwhile
    }
    return count;
}

void FeedPipe::abort() {
    std::lock_guard lock(m_mutex);
    m_verdict = Verdict::Aborted;
    m_roomMade = {};
    m_changed.notify_all();
}

void FeedPipe::settle(Verdict verdict, const std::function<void()>& fill) {
    {
        std::lock_guard lock(m_mutex);
        if (m_verdict != Verdict::Pending)
            return;
        m_verdict = verdict;
        if (fill)
            fill();
        m_changed.notify_all();
    }
    if (m_settled)
        m_settled();
}

// --- FeedConnection --------------------------------------------------------------------

FeedConnection::FeedConnection(const QUrl& url, std::shared_ptr<FeedPipe> pipe)
    : m_url(url)
    , m_pipe(std::move(pipe))
    , m_client(QUuid::createUuid()) {}

bool FeedConnection::takes(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https" || scheme == u"mms" || scheme == u"mmsh");
}

void FeedConnection::start() {
    m_clock.start();
    m_pipe->setRoomMade([this] {
        QMetaObject::invokeMethod(this, &FeedConnection::readInput, Qt::QueuedConnection);
    });
    send(mmsh::Request::Describe);
}

void FeedConnection::send(mmsh::Request request) {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_request = request;
    m_input.clear();
    m_headRead = false;
    m_closed = false;
    // Only https loads the TLS library (a few MiB), and only where it is asked for.
    const bool secure = m_url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    QSslSocket* const tls = secure ? new QSslSocket(this) : nullptr;
    m_socket = tls ? tls : new QTcpSocket(this);
    m_socket->setReadBufferSize(readSize); // a full pipe stops the reading at the server
    const auto sendRequest = [this] {
        m_socket->write(
            mmsh::request(m_request, m_url, m_client, m_retimer.streams(), m_retimer.broadcast()));
    };
    if (tls)
        connect(tls, &QSslSocket::encrypted, this, sendRequest);
    else
        connect(m_socket, &QTcpSocket::connected, this, sendRequest);
    connect(m_socket, &QTcpSocket::readyRead, this, &FeedConnection::readInput);
    connect(m_socket, &QTcpSocket::disconnected, this, &FeedConnection::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) // disconnected follows that
            giveUp();
    });
    if (tls)
        tls->connectToHostEncrypted(m_url.host(), quint16(m_url.port(securePort)));
    else
        m_socket->connectToHost(m_url.host(), quint16(m_url.port(plainPort)));
}

void FeedConnection::readInput() {
    QTcpSocket* const socket = m_socket; // a redirect or the play request replaces it
    const auto current = [&] { return !m_done && m_socket == socket; };
    while (current() && m_pipe->hasRoom()) {
        const QByteArray bytes = socket->read(readSize);
        if (bytes.isEmpty())
            break;
        m_input += bytes;
        if (!m_headRead)
            readHead();
        if (m_headRead && current())
            readBody();
    }
    if (current() && m_closed && socket->bytesAvailable() == 0)
        endOfAnswer();
}

// The answer's status line and fields, once they are whole.
void FeedConnection::readHead() {
    const qsizetype end =
        http::headEnd(QByteArrayView(m_input).first(std::min(m_input.size(), maxHeadSize)));
    if (end < 0) {
        if (m_input.size() > maxHeadSize)
            giveUp();
        return;
    }
    const http::Answer answer = http::readAnswer(QByteArrayView(m_input).first(end));
    m_input.remove(0, end);
    if (isRedirect(answer.status) && !m_accepted) {
        const QUrl target = m_url.resolved(QUrl(QString::fromLatin1(answer.location)));
        if (m_redirects == maxRedirects || !takes(target)) {
            giveUp(); // a file, a device or any other access is never opened
            return;
        }
        ++m_redirects;
        m_url = target;
        send(m_request);
        return;
    }
    if (answer.status != 200) {
        giveUp();
        return;
    }
    m_headRead = true;
    m_contentType = answer.contentType;
}

void FeedConnection::readBody() {
    if (m_framing == Framing::Unknown && !identify(false))
        return;
    switch (m_framing) {
    case Framing::Document:
        if (m_input.size() >= maxPlaylistBytes)
            readDocument();
        return;
    case Framing::Sound:
        m_pipe->write(soundBytes(std::exchange(m_input, {})));
        return;
    default:
        if (!(m_framing == Framing::Plain ? readPlain() : readChunks()))
            giveUp();
    }
}

// Tells what the answer's body is from its first bytes: false while they do not tell
// yet, or when it is nothing the feed plays (then the open has failed).
bool FeedConnection::identify(bool complete) {
    if (m_oggPages) // the stream's first bytes went to the page cutter
        return acceptOgg(complete);
    if (mmsh::isFramed(m_contentType, m_input))
        m_framing = Framing::Mms;
    else if (m_input.size() >= headStartSize && AsfRetimer::headSize(m_input) > 0)
        m_framing = Framing::Plain;
    else if (m_input.size() < headStartSize && !complete)
        return false;
    else if (looksLikeDocument(m_input))
        m_framing = Framing::Document;
    if (m_framing != Framing::Unknown)
        return true;
    const Sniffed sound = sniffSound(m_input, complete);
    switch (sound.format) {
    case Sniffed::Format::More:
        return false;
    case Sniffed::Format::Unknown:
        giveUp();
        return false;
    case Sniffed::Format::Ogg:
    case Sniffed::Format::MpegAudio:
        break;
    }
    if (sound.format == Sniffed::Format::Ogg) {
        m_oggPages.emplace();
        return acceptOgg(complete);
    }
    acceptSound(FeedPipe::Format::MpegAudio, QByteArrayView(m_input).sliced(sound.start));
    m_input.clear();
    return true;
}

// An Ogg stream is taken once its first pages have named the streams of its chain, so
// that a chain of too many is refused before libVLC sees it (oggpages.h).
bool FeedConnection::acceptOgg(bool complete) {
    const QByteArray pages = soundBytes(std::exchange(m_input, {}));
    if (m_done)
        return false;
    if (pages.isEmpty()) {
        if (complete)
            giveUp();
        return false;
    }
    acceptSound(FeedPipe::Format::Ogg, pages);
    return true;
}

void FeedConnection::acceptSound(FeedPipe::Format format, QByteArrayView head) {
    m_framing = Framing::Sound;
    m_accepted = true;
    m_pipe->accept(format, head);
}

// A radio stream's bytes as libVLC gets them: as they come, an Ogg stream's in whole
// pages with filler after them (oggFillerSize), until the page cutter refuses it.
QByteArray FeedConnection::soundBytes(QByteArray bytes) {
    if (!m_oggPages)
        return bytes;
    QByteArray pages = m_oggPages->take(bytes);
    if (m_oggPages->refused())
        giveUp();
    if (!pages.isEmpty())
        pages.append(oggFillerSize, '\0');
    return pages;
}

// A plain ASF stream: the head, then packets of the header's packet size.
bool FeedConnection::readPlain() {
    if (!m_accepted) {
        const qsizetype size = AsfRetimer::headSize(m_input);
        if (m_input.size() < size)
            return true;
        if (!takeHead(QByteArrayView(m_input).first(size)))
            return false;
        m_input.remove(0, size);
    }
    const qsizetype packetSize = m_retimer.packetSize();
    qsizetype at = 0;
    for (; m_input.size() - at >= packetSize; at += packetSize)
        m_pipe->write(
            m_retimer.packet(QByteArrayView(m_input).sliced(at, packetSize), m_clock.elapsed()));
    m_input.remove(0, at);
    return true;
}

// MMS framing: header chunks until the head is whole, then a data chunk for each packet.
bool FeedConnection::readChunks() {
    while (auto chunk = mmsh::takeChunk(m_input)) {
        switch (chunk->type) {
        case mmsh::Chunk::Type::Header:
            if (m_accepted)
                break; // the play answer sends the header again
            m_header += chunk->payload;
            if (m_header.size() >= headStartSize) {
                const qsizetype size = AsfRetimer::headSize(m_header);
                if (size == 0 || (m_header.size() >= size && !takeHead(m_header.first(size))))
                    return false;
            }
            break;
        case mmsh::Chunk::Type::Data: {
            const QByteArray packet =
                m_accepted ? m_retimer.packet(chunk->payload, m_clock.elapsed()) : QByteArray();
            if (packet.isEmpty())
                return false;
            m_pipe->write(packet);
            break;
        }
        case mmsh::Chunk::Type::End:
        case mmsh::Chunk::Type::Change: // another stream follows: the player opens it anew
            if (!m_accepted)
                return false; // before any stream: a refusal
            m_pipe->finish();
            close();
            return true;
        case mmsh::Chunk::Type::Invalid:
            return false;
        case mmsh::Chunk::Type::Other:
            if (!m_accepted)
                return false; // metadata or the like in place of the header
            break;
        }
    }
    return true;
}

// A document with entries is a playlist; any other is nothing to play.
void FeedConnection::readDocument() {
    const QStringList entries =
        readAsxEntries(QByteArrayView(m_input).first(std::min(m_input.size(), maxPlaylistBytes)));
    if (entries.isEmpty()) {
        giveUp();
        return;
    }
    m_pipe->offerPlaylist(entries);
    close();
}

bool FeedConnection::takeHead(QByteArrayView head) {
    if (!m_retimer.start(head))
        return false;
    m_accepted = true;
    m_pipe->accept(FeedPipe::Format::Asf, m_retimer.head());
    return true;
}

void FeedConnection::onClosed() {
    m_closed = true;
    readInput();
}

// The server ended its answer. A Windows Media server ends the describing one after the
// header; the stream itself follows a second request.
void FeedConnection::endOfAnswer() {
    // A server may also end it with nothing at all, and still play the stream when asked.
    const bool describedNothing =
        m_headRead && !m_accepted && m_input.isEmpty() && m_header.isEmpty();
    if (m_request == mmsh::Request::Describe &&
        ((m_framing == Framing::Mms && m_accepted) || describedNothing)) {
        send(mmsh::Request::Play);
        return;
    }
    if (m_headRead && m_framing == Framing::Unknown && !identify(true))
        return; // a short answer of nothing playable: failed by now
    if (m_framing == Framing::Document) {
        readDocument();
        return;
    }
    giveUp();
}

// After the stream was taken, it has ended; before, the open has failed.
void FeedConnection::giveUp() {
    if (m_accepted)
        m_pipe->finish();
    else
        m_pipe->refuse();
    close();
}

void FeedConnection::close() {
    m_done = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// --- Feed ------------------------------------------------------------------------------

Feed::Feed(QThread& thread, const QUrl& url, std::function<void()> settled)
    : m_pipe(std::make_shared<FeedPipe>(std::move(settled)))
    , m_connection(new FeedConnection(url, m_pipe)) {
    m_connection->moveToThread(&thread);
    QMetaObject::invokeMethod(m_connection, &FeedConnection::start, Qt::QueuedConnection);
}

Feed::~Feed() {
    m_pipe->abort();
    m_connection->deleteLater(); // on its own thread
}

} // namespace player
