#include "player/stream/mmsh.h"

#include <QtEndian>

namespace player::mmsh {
namespace {

constexpr qsizetype chunkHeadSize = 4; // type, length

// The chunk types read, by their letter after '$', with the size of their extension (a
// header or data chunk's sequence, flags and length again).
struct ChunkKind {
    char letter;
    Chunk::Type type;
    qsizetype extension;
};
constexpr ChunkKind chunkKinds[] = {
    {'H', Chunk::Type::Header, 8},
    {'D', Chunk::Type::Data, 8},
    {'E', Chunk::Type::End, 4},
    {'C', Chunk::Type::Change, 4},
};

QByteArray streamSwitches(const QList<AsfRetimer::Stream>& streams) {
    bool audio = false;
    bool video = false;
    QByteArray entries;
    for (const AsfRetimer::Stream& stream : streams) {
        // An Other stream lands on video here, but chosen is then false, so taken keeps its value.
        // Audio 1, audio 2 and video 3 give "ffff:1:0 ffff:2:2 ffff:3:0 ".
        bool& taken = stream.kind == AsfRetimer::StreamKind::Audio ? audio : video;
        const bool chosen = stream.kind != AsfRetimer::StreamKind::Other && !taken;
        taken = taken || chosen;
        entries += "ffff:" + QByteArray::number(stream.number) + (chosen ? ":0 " : ":2 ");
    }
    return entries;
}

} // namespace

// HTTP lets a list field's values stand in one field, comma-separated: the pragmas go so.
QNetworkRequest request(Request kind, const QUrl& url, const QUuid& client,
                        const QList<AsfRetimer::Stream>& streams, bool broadcast) {
    const bool play = kind == Request::Play;
    QList<QByteArray> pragmas;
    if (play && broadcast)
        pragmas += "no-cache,rate=1.000000,request-context=2";
    else
        pragmas += "no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,request-context=" +
                   QByteArray(play ? "2" : "1") + ",max-duration=0";
    pragmas += "xClientGUID=" + client.toByteArray(QUuid::WithBraces);
    if (play) {
        pragmas += "xPlayStrm=1";
        if (!streams.isEmpty()) {
            pragmas += "stream-switch-count=" + QByteArray::number(streams.size());
            pragmas += "stream-switch-entry=" + streamSwitches(streams);
        }
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Pragma", pragmas.join(", "));
    return request;
}

std::optional<Chunk> takeChunk(QByteArray& buffer) {
    if (buffer.size() < chunkHeadSize)
        return std::nullopt;
    if (buffer[0] != '$')
        return Chunk{Chunk::Type::Invalid, {}};
    // The length covers the extension and the payload but not the four bytes before them: a 'D'
    // chunk of length 1008 holds 1000 bytes of payload and takes 1012 off the buffer.
    const qsizetype length = qFromLittleEndian<quint16>(buffer.constData() + 2);
    if (buffer.size() < chunkHeadSize + length)
        return std::nullopt;
    Chunk chunk;
    qsizetype ext = 0;
    // An unknown letter matches no entry and stays Other with no extension; the chunk is still
    // removed whole, so reading goes on at the next.
    for (const ChunkKind& kind : chunkKinds) {
        if (kind.letter == buffer[1]) {
            chunk.type = kind.type;
            ext = kind.extension;
        }
    }
    // Tested before the subtraction below, which would otherwise give a negative payload size.
    if (length < ext)
        return Chunk{Chunk::Type::Invalid, {}};
    if (chunk.type == Chunk::Type::Header || chunk.type == Chunk::Type::Data)
        chunk.payload = buffer.mid(chunkHeadSize + ext, length - ext);
    buffer.remove(0, chunkHeadSize + length);
    return chunk;
}

bool isFramed(QByteArrayView contentType, QByteArrayView body) {
    const QByteArray type = contentType.toByteArray().toLower();
    // Prefixes are enough, so parameters may follow the type; the body's first bytes decide when
    // the type is another.
    return type.startsWith("application/x-mms-framed") ||
           type.startsWith("application/vnd.ms.wms-hdr.asfv1") || body.startsWith("$H");
}

} // namespace player::mmsh
