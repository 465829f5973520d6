/*
 * Inflates on demand: feed() only stores compressed bytes, and take() runs zlib until its output
 * is full or the input is used up. m_pending notes output zlib may still hold; m_finished, once
 * set, leaves both calls with nothing to do.
 */
#include "player/stream/inflater.h"

#include <zlib.h>

#include <algorithm>

namespace player {
namespace {

constexpr int detectGzipOrZlib = MAX_WBITS + 32;

// zlib counts in unsigned int: pieces are kept below that.
constexpr qsizetype maxPiece = 1 << 30;

} // namespace

bool Inflater::reads(QByteArrayView contentEncoding) {
    const QByteArray coding = contentEncoding.trimmed().toByteArray().toLower();
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

Inflater::Inflater()
    : m_stream(std::make_unique<z_stream_s>()) {
    // A failed start counts as finished, so take() never calls inflate() on a stream that was not
    // set up.
    m_finished = inflateInit2(m_stream.get(), detectGzipOrZlib) != Z_OK;
}

Inflater::~Inflater() {
    inflateEnd(m_stream.get());
}

void Inflater::feed(QByteArrayView compressed) {
    if (!m_finished)
        m_input.append(compressed);
}

QByteArray Inflater::take(qsizetype size) {
    QByteArray out(std::min(size, maxPiece), Qt::Uninitialized);
    z_stream_s& stream = *m_stream;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    qsizetype used = 0;
    // With m_pending set the loop runs even without input, to fetch what zlib kept back when the
    // last room ran out.
    while (!m_finished && stream.avail_out > 0 && (used < m_input.size() || m_pending)) {
        const qsizetype piece = std::min(m_input.size() - used, maxPiece);
        const uInt room = stream.avail_out;
        stream.next_in = reinterpret_cast<Bytef*>(m_input.data() + used);
        stream.avail_in = uInt(piece);
        const int result = inflate(&stream, Z_NO_FLUSH);
        used += piece - qsizetype(stream.avail_in);
        const bool progress = stream.avail_in != uInt(piece) || stream.avail_out != room;
        m_pending = stream.avail_out == 0; // more may wait in zlib, whatever the input
        // Z_BUF_ERROR only means that no progress was possible: without input it ends this take,
        // not the stream. Input that moves nothing does end the stream.
        m_finished = result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR) ||
                     (piece > 0 && !progress);
        if (!progress)
            break;
    }
    // What follows the stream's end is no part of it.
    m_input = m_finished ? QByteArray() : m_input.sliced(used);
    m_pending = m_pending && !m_finished;
    out.truncate(out.size() - qsizetype(stream.avail_out));
    return out;
}

} // namespace player
