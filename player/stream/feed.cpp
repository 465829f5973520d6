#include "player/stream/feed.h"

#include "player/stream/hls.h"
#include "player/stream/hlsreader.h"
#include "player/stream/icyhead.h"
#include "player/stream/oggpages.h"
#include "player/stream/playlist.h"
#include "player/stream/proxies.h"
#include "player/stream/sniff.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslSocket>
#include <QThread>
#include <QThreadStorage>

#include <algorithm>
#include <utility>

namespace player {
namespace {

constexpr qsizetype readSize = 64 * 1024;
constexpr qsizetype maxHeadSize = 64 * 1024; // of an HTTP answer's status and fields
constexpr int maxRedirects = 4;
constexpr quint16 plainPort = 80; // MMS over HTTP, whatever the scheme says
constexpr quint16 securePort = 443;
constexpr qsizetype textProbeSize = 512; // of a body, to tell text from media
constexpr qsizetype headStartSize = 24;  // what AsfRetimer::headSize reads
// Zeros after each batch of whole Ogg pages, as many as libVLC's Ogg demuxer reads at a
// time, so that it never waits for more (docs/design.md, "Ogg radio streams").
constexpr qsizetype oggFillerSize = 8500;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text: no control bytes in its first few hundred, as media has.
bool isText(QByteArrayView body) {
    const QByteArrayView probe = body.first(std::min(body.size(), textProbeSize));
    return !probe.isEmpty() && std::all_of(probe.begin(), probe.end(), [](char c) {
        return isBlank(c) || (quint8(c) >= 0x20 && c != 0x7F);
    });
}

// A playlist or a page naming one, by its start: a UTF-16 byte-order mark, or text that
// opens with markup or a "[Reference]" file after a byte-order mark and blank space. A
// radio server may start a listener within a frame, on any byte: its control bytes soon
// tell it from text. Empty while too few bytes tell.
std::optional<bool> startsAsDocument(QByteArrayView body, bool complete) {
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return true;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    const qsizetype first = std::find_if_not(body.begin(), body.end(), isBlank) - body.begin();
    if (first == body.size() || (body[first] != '<' && body[first] != '[') || !isText(body))
        return false;
    if (body.size() < textProbeSize && !complete)
        return std::nullopt;
    return true;
}

// Names under .invalid never resolve: they are not asked about.
bool isReservedName(QString host) {
    if (host.endsWith(u'.'))
        host.chop(1);
    return host.compare(u"invalid", Qt::CaseInsensitive) == 0 ||
           host.endsWith(u".invalid", Qt::CaseInsensitive);
}

bool isMms(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"mms" || scheme == u"mmsh";
}

// What is asked of the server: MMS over HTTP is HTTP.
QUrl httpAddress(QUrl url) {
    if (isMms(url)) {
        url.setPort(url.port(plainPort));
        url.setScheme(QStringLiteral("http"));
    }
    return url;
}

// Where the feed's requests for the address go, without what it asks for there.
QUrl serverOf(const QUrl& url) {
    const QUrl address = httpAddress(url);
    QUrl server;
    server.setScheme(address.scheme());
    server.setHost(address.host());
    server.setPort(address.port(address.scheme() == u"https" ? securePort : plainPort));
    return server;
}

// Proxies as the environment names them (proxies.h). The toolkit's own system proxies go
// through a library that may ask a configuration service or run a proxy script from the
// network.
class EnvironmentProxies : public QNetworkProxyFactory {
public:
    // None for a proxy that cannot be used: the client then fails the request.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const std::optional<QNetworkProxy> proxy = proxyFor(query.url());
        return proxy ? QList<QNetworkProxy>{*proxy} : QList<QNetworkProxy>{};
    }
};

} // namespace

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One HTTP client for the feed thread: its connections stay open between opens.
QNetworkAccessManager& feedClient() {
    static QThreadStorage<QNetworkAccessManager*> clients;
    if (!clients.hasLocalData()) {
        auto* client = new QNetworkAccessManager;
        client->setProxyFactory(new EnvironmentProxies);
        client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        clients.setLocalData(client);
    }
    return *clients.localData();
}

namespace {

// The pipe's name for an Ogg stream of its first logical stream's codec; none for a codec
// no decoder is chosen for.
std::optional<FeedPipe::Format> oggFormat(QByteArrayView pages) {
    switch (OggPages::codecOf(pages)) {
    case OggPages::Codec::Vorbis:
        return FeedPipe::Format::Ogg;
    case OggPages::Codec::Opus:
        return FeedPipe::Format::OggOpus;
    case OggPages::Codec::Flac:
        return FeedPipe::Format::OggFlac;
    case OggPages::Codec::Other:
        break;
    }
    return std::nullopt;
}

} // namespace

FeedPipe::Format pipeFormat(Sniffed::Format format) {
    switch (format) {
    case Sniffed::Format::Aac:
        return FeedPipe::Format::Aac;
    case Sniffed::Format::Flac:
        return FeedPipe::Format::Flac;
    default:
        return FeedPipe::Format::MpegAudio;
    }
}

// --- FeedConnection --------------------------------------------------------------------

FeedConnection::FeedConnection(const QUrl& url, std::shared_ptr<FeedPipe> pipe,
                               std::function<void()> asked, Titled titled)
    : m_url(url)
    , m_pipe(std::move(pipe))
    , m_asked(std::move(asked))
    , m_titled(std::move(titled))
    , m_client(QUuid::createUuid()) {}

bool FeedConnection::takes(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && !isReservedName(url.host()) &&
           (scheme == u"http" || scheme == u"https" || isMms(url));
}

// An address the feed does not take, one under .invalid among them, fails before anything
// is asked of the network, a name server included.
void FeedConnection::start() {
    if (!takes(m_url)) {
        giveUp();
        return;
    }
    m_clock.start();
    m_pipe->setRoomMade([this] {
        QMetaObject::invokeMethod(this, &FeedConnection::readInput, Qt::QueuedConnection);
    });
    send(mmsh::Request::Describe);
    if (m_asked)
        m_asked();
}

void FeedConnection::send(mmsh::Request request) {
    dropAnswer();
    m_request = request;
    QNetworkRequest asked = mmsh::request(request, httpAddress(m_url), m_client,
                                          m_retimer.streams(), m_retimer.broadcast());
    // Asked so, Qt hands on a compressed body as it came, and the feed inflates it as it
    // reads it, no faster. Qt's own inflating (6.4) at times tells of no bytes after a
    // compressed answer's first (readyRead), and the answer stalls there.
    asked.setRawHeader("Accept-Encoding", "gzip, deflate");
    asked.setRawHeader("Icy-MetaData", "1"); // a radio server's titles
    QNetworkReply* const reply = feedClient().get(asked);
    reply->setParent(this);
    reply->setReadBufferSize(readSize); // a full pipe stops the reading at the server
    connect(reply, &QNetworkReply::finished, this, &FeedConnection::onAnswerEnded);
    listen(reply);
}

// An older radio server's answer, "ICY 200 OK", is no HTTP status line: the client takes
// it for a connection that broke. Such a server is asked once more as its listeners ask.
void FeedConnection::askIcy() {
    dropAnswer();
    m_icyAsked = true;
    const QUrl address = httpAddress(m_url);
    const std::optional<QNetworkProxy> proxy = proxyFor(address);
    if (!proxy) {
        giveUp();
        return;
    }
    const bool secure = address.scheme() == u"https";
    QSslSocket* const tls = secure ? new QSslSocket(this) : nullptr;
    QTcpSocket* const socket = tls ? tls : new QTcpSocket(this);
    socket->setProxy(*proxy);
    socket->setReadBufferSize(readSize);
    const auto ask = [socket, address] { socket->write(icy::request(address, mmsh::userAgent)); };
    if (tls)
        connect(tls, &QSslSocket::encrypted, this, ask);
    else
        connect(socket, &QTcpSocket::connected, this, ask);
    connect(socket, &QTcpSocket::disconnected, this, &FeedConnection::onAnswerEnded);
    connect(socket, &QTcpSocket::errorOccurred, this, &FeedConnection::onAnswerEnded);
    listen(socket);
    if (tls)
        tls->connectToHostEncrypted(address.host(), quint16(address.port(securePort)));
    else
        socket->connectToHost(address.host(), quint16(address.port(plainPort)));
}

void FeedConnection::listen(QIODevice* answer) {
    m_answer = answer;
    m_input.clear();
    m_headRead = false;
    m_ended = false;
    m_inflater.reset();
    m_metadata.reset();
    connect(answer, &QIODevice::readyRead, this, &FeedConnection::readInput);
}

void FeedConnection::dropAnswer() {
    if (!m_answer)
        return;
    m_answer->disconnect(this);
    if (auto* reply = qobject_cast<QNetworkReply*>(m_answer))
        reply->abort();
    else
        static_cast<QAbstractSocket*>(m_answer)->abort();
    m_answer->deleteLater();
    m_answer = nullptr;
}

void FeedConnection::readInput() {
    QIODevice* const answer = m_answer; // a redirect or the play request replaces it
    const auto current = [&] { return answer && !m_done && m_answer == answer; };
    while (current() && m_pipe->hasRoom()) {
        const QByteArray bytes = nextBytes();
        m_input += m_headRead ? withoutMetadata(bytes) : bytes;
        if (!m_headRead && !readHead())
            break;
        if (current())
            readBody();
        if (bytes.isEmpty())
            break;
    }
    if (current() && wholeAnswerRead())
        endOfAnswer();
}

// The answer's next bytes, its body's inflated where it came compressed: no more than a
// read's worth at a time, whatever they inflate to.
QByteArray FeedConnection::nextBytes() {
    if (!m_inflater)
        return m_answer->read(readSize);
    QByteArray bytes;
    while (bytes.isEmpty() && !m_inflater->isFinished()) {
        if (!m_inflater->hasInput()) {
            const QByteArray compressed = m_answer->read(readSize);
            if (compressed.isEmpty())
                break;
            m_inflater->feed(compressed);
        }
        bytes = m_inflater->take(readSize);
    }
    return bytes;
}

// The client has ended the answer and all of it was taken, or its compressed body came to
// its end (or to bytes that do not inflate).
bool FeedConnection::wholeAnswerRead() const {
    if (m_inflater && m_inflater->isFinished())
        return true;
    return m_ended && m_answer->bytesAvailable() == 0 && !(m_inflater && m_inflater->hasInput());
}

// The answer's status, from the client, or from an ICY server's head once it is whole:
// false while it is not, or when the answer led elsewhere or failed.
bool FeedConnection::readHead() {
    if (auto* reply = qobject_cast<QNetworkReply*>(m_answer)) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        m_contentType = reply->rawHeader("Content-Type");
        if (!readStatus(status.toInt(), reply->rawHeader("Location")))
            return false;
        if (Inflater::reads(reply->rawHeader("Content-Encoding"))) {
            m_inflater.emplace();
            m_inflater->feed(std::exchange(m_input, {})); // read with the head
        }
        return startMetadata(reply->rawHeader("icy-metaint"));
    }
    const qsizetype end =
        icy::headEnd(QByteArrayView(m_input).first(std::min(m_input.size(), maxHeadSize)));
    if (end < 0) {
        if (m_input.size() > maxHeadSize || m_ended)
            giveUp();
        return false;
    }
    const QByteArray head = m_input.first(end);
    m_input.remove(0, end);
    m_contentType.clear();
    return readStatus(icy::isOk(head) ? 200 : 0, {}) &&
           startMetadata(icy::field(head, "icy-metaint"));
}

// The answer has metadata between its sound every so many bytes, when it names an
// interval; one out of reason fails it. The body read with the head is sound so far.
bool FeedConnection::startMetadata(QByteArrayView interval) {
    if (interval.isEmpty())
        return true;
    const std::optional<qsizetype> every = IcyMetadata::interval(interval);
    if (!every) {
        giveUp();
        return false;
    }
    m_metadata.emplace(*every);
    m_input = withoutMetadata(std::exchange(m_input, {}));
    return !m_done;
}

// The body's bytes without the metadata between them, whose titles are told. A block
// that is no text ends the stream: whatever follows cannot be trusted to be sound.
QByteArray FeedConnection::withoutMetadata(QByteArray bytes) {
    if (!m_metadata)
        return bytes;
    QByteArray sound = m_metadata->take(bytes);
    tell(m_metadata->takeTitle());
    if (m_metadata->failed())
        giveUp();
    return sound;
}

void FeedConnection::tell(std::optional<QString> title) {
    if (title && m_titled)
        m_titled(*title);
}

bool FeedConnection::readStatus(int status, const QByteArray& location) {
    if (isRedirect(status) && !m_accepted) {
        redirect(location);
        return false;
    }
    if (status != 200) {
        giveUp();
        return false;
    }
    m_headRead = true;
    m_pipe->setServer(serverOf(m_url));
    return true;
}

// Followed only to the network's own schemes: a file, a device or any other access is
// never opened.
void FeedConnection::redirect(const QByteArray& location) {
    const QUrl target = m_url.resolved(QUrl(QString::fromLatin1(location)));
    if (m_redirects == maxRedirects || !takes(target)) {
        giveUp();
        return;
    }
    ++m_redirects;
    m_url = target;
    send(m_request);
}

void FeedConnection::readBody() {
    if (m_framing == Framing::Unknown && !identify(false))
        return;
    switch (m_framing) {
    case Framing::Document:
        if (m_input.size() >= maxPlaylistBytes)
            readDocument(false);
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
    else if (const std::optional<bool> document = startsAsDocument(m_input, complete); !document)
        return false;
    else if (*document)
        m_framing = Framing::Document;
    if (m_framing != Framing::Unknown)
        return true;
    if (const std::optional<bool> container = identifyContainer(complete); container)
        return *container;
    const Sniffed sound = sniffSound(m_input, complete);
    switch (sound.format) {
    case Sniffed::Format::More:
        return false;
    case Sniffed::Format::Unknown:
        if (isText(m_input)) {
            m_framing = Framing::Document;
            return true;
        }
        giveUp();
        return false;
    case Sniffed::Format::Ogg:
    case Sniffed::Format::MpegAudio:
    case Sniffed::Format::Aac:
    case Sniffed::Format::Flac:
        break;
    }
    if (sound.format == Sniffed::Format::Ogg) {
        m_oggPages.emplace();
        return acceptOgg(complete);
    }
    acceptSound(pipeFormat(sound.format), QByteArrayView(m_input).sliced(sound.start));
    m_input.clear();
    return true;
}

// An MPEG transport stream or an MP4 goes on as it comes, from its first whole packet or box;
// libVLC reads an MP4 with its samples after its index only if it may skip ahead in it, and a
// fragmented one only if it may not: it would look for fragments to the stream's end first.
// True once taken, false while its first bytes do not tell yet; empty when it is neither.
std::optional<bool> FeedConnection::identifyContainer(bool complete) {
    const SniffedContainer container = sniffContainer(m_input, complete);
    switch (container.format) {
    case SniffedContainer::Format::More:
        return false;
    case SniffedContainer::Format::Unreadable:
        giveUp();
        return false;
    case SniffedContainer::Format::MpegTs:
    case SniffedContainer::Format::Mp4:
    case SniffedContainer::Format::Mp4Fragments:
        break;
    case SniffedContainer::Format::Unknown:
        return std::nullopt;
    }
    const FeedPipe::Format format = container.format == SniffedContainer::Format::MpegTs
                                        ? FeedPipe::Format::MpegTs
                                        : FeedPipe::Format::Mp4;
    acceptSound(format, QByteArrayView(m_input).sliced(container.start),
                container.format == SniffedContainer::Format::Mp4);
    m_input.clear();
    return true;
}

// An Ogg stream is taken once its first pages have named the streams of its chain, so
// that a chain of too many is refused before libVLC sees it (oggpages.h).
bool FeedConnection::acceptOgg(bool complete) {
    const QByteArray pages = oggPages(std::exchange(m_input, {}));
    if (m_done)
        return false;
    if (pages.isEmpty()) {
        if (complete)
            giveUp();
        return false;
    }
    // FLAC is unwrapped, and Opus's or Vorbis's chains joined, when they are a chain's one
    // stream.
    const std::optional<FeedPipe::Format> format = oggFormat(pages);
    const bool alone = OggPages::streamsOf(pages) == 1;
    if (!format || (*format == FeedPipe::Format::OggFlac && !alone)) {
        giveUp();
        return false;
    }
    if (*format == FeedPipe::Format::OggFlac)
        m_oggFlac.emplace();
    if ((*format == FeedPipe::Format::OggOpus || *format == FeedPipe::Format::Ogg) && alone)
        m_chains.emplace();
    acceptSound(*format, forEngine(pages));
    return true;
}

void FeedConnection::acceptSound(FeedPipe::Format format, QByteArrayView head, bool skipsAhead) {
    m_framing = Framing::Sound;
    m_accepted = true;
    m_pipe->accept(format, head, skipsAhead);
}

// A radio stream's bytes as libVLC gets them: as they come, an Ogg stream's in whole
// pages (forEngine), until the page cutter refuses it.
QByteArray FeedConnection::soundBytes(QByteArray bytes) {
    return m_oggPages ? forEngine(oggPages(bytes)) : bytes;
}

QByteArray FeedConnection::oggPages(QByteArrayView bytes) {
    QByteArray pages = m_oggPages->take(bytes);
    tell(m_oggPages->takeTitle());
    if (m_oggPages->hasRefused())
        giveUp();
    return pages;
}

// Whole Ogg pages with filler after them (oggFillerSize), chains made one; FLAC's
// as native FLAC. The filler goes too where the joiner left a later chain's headers out:
// bytes keep coming as they did (Vorbis's headers take a third of a second of a stream
// sent at its rate, and the stall watch counts bytes, docs/design.md, "Stalls").
QByteArray FeedConnection::forEngine(QByteArray pages) {
    if (m_oggFlac) {
        QByteArray flac = m_oggFlac->take(pages);
        if (m_oggFlac->failed())
            giveUp();
        return flac;
    }
    const bool given = !pages.isEmpty();
    if (m_chains) {
        pages = m_chains->take(pages);
        if (m_chains->failed())
            giveUp();
    }
    if (given)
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

// A document naming streams is a playlist; any other is nothing to play. Relative entries
// are taken from the address the document finally came from.
void FeedConnection::readDocument(bool whole) {
    if (hls::isPlaylist(m_input, m_contentType)) {
        readHls(whole);
        return;
    }
    QStringList entries;
    for (const QString& entry : readPlaylistEntries(
             QByteArrayView(m_input).first(std::min(m_input.size(), maxPlaylistBytes)))) {
        const QUrl url(entry);
        const QUrl address = url.isRelative() ? m_url.resolved(url) : url;
        if (takes(address)) // streams only, never a file, a device, a camera or the screen
            entries.append(url.isRelative() ? address.toString() : entry);
    }
    if (entries.isEmpty()) {
        giveUp();
        return;
    }
    m_pipe->offerPlaylist(entries);
    close();
}

// An HLS stream is read by its own reader from here on; one whose playlist was cut it
// reads again, whole.
void FeedConnection::readHls(bool whole) {
    close();
    auto* const reader = new HlsReader(httpAddress(m_url), m_pipe, this);
    reader->start(whole ? m_input : QByteArray());
}

bool FeedConnection::takeHead(QByteArrayView head) {
    if (!m_retimer.start(head))
        return false;
    m_accepted = true;
    m_pipe->accept(FeedPipe::Format::Asf, m_retimer.head());
    return true;
}

// The answer is whole, or broke off. One that ended before any status may be an ICY
// server's.
void FeedConnection::onAnswerEnded() {
    if (m_ended)
        return;
    m_ended = true;
    auto* const reply = qobject_cast<QNetworkReply*>(m_answer);
    if (reply && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        if (reply->error() == QNetworkReply::RemoteHostClosedError && !m_icyAsked)
            askIcy();
        else
            giveUp();
        return;
    }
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
        readDocument(true);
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
    dropAnswer();
}

// --- Feed ------------------------------------------------------------------------------

Feed::Feed(QThread& thread, const QUrl& url, std::function<void()> settled,
           std::function<void()> asked, FeedConnection::Titled titled)
    : m_pipe(std::make_shared<FeedPipe>(std::move(settled)))
    , m_connection(new FeedConnection(url, m_pipe, std::move(asked), std::move(titled))) {
    m_connection->moveToThread(&thread);
    QMetaObject::invokeMethod(m_connection, &FeedConnection::start, Qt::QueuedConnection);
}

Feed::~Feed() {
    m_pipe->abort();
    m_connection->deleteLater(); // on its own thread
}

} // namespace player
