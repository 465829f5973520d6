// MMS over HTTP, as Windows Media servers speak it: HTTP requests with the player's
// pragmas, answered with the ASF stream in framed chunks.
#pragma once

#include "player/stream/asfretimer.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace player::mmsh {

// The first request describes the stream (its header only, from a Windows Media server;
// a plain HTTP server sends the whole stream); the second plays the chosen streams.
enum class Request { Describe, Play };

// Windows Media servers answer MMS framing only to a player they know.
inline constexpr char userAgent[] = "NSPlayer/7.10.0.3059";

// The request for url, an http or https address, with the player's pragmas in one field.
// Play selects the first audio and the first video stream of streams and turns the others
// off; a broadcast is asked for from wherever it is, a stored stream from its start.
QNetworkRequest request(Request kind, const QUrl& url, const QUuid& client,
                        const QList<AsfRetimer::Stream>& streams = {}, bool broadcast = false);

struct Chunk {
    enum class Type { Header, Data, End, Change, Other, Invalid };
    Type type = Type::Other;
    QByteArray payload; // Header and Data only
};

// Takes the first whole chunk off the front of buffer; nothing while it is incomplete.
// Invalid when the bytes are not a chunk; the buffer is then left as it is.
std::optional<Chunk> takeChunk(QByteArray& buffer);

// Whether an answer is MMS-framed, from its content type or its first bytes.
bool isFramed(QByteArrayView contentType, QByteArrayView body);

} // namespace player::mmsh
