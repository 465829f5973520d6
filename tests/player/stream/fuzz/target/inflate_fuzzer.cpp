// Feeds arbitrary bytes to the inflater of compressed bodies, at once and in pieces, taken
// in steps, of the sizes the first two bytes give. Beyond not crashing: no step gives more
// than was asked, the pieces give what the whole gives, and a finished inflater gives
// nothing more.
#include "player/stream/inflater.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr qsizetype wholeStep = 64 * 1024;
constexpr qsizetype enough = 256 * 1024; // of a few KiB that inflate to far more

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Takes steps of step bytes while they give any, up to enough in all.
void takeAll(player::Inflater& inflater, qsizetype step, QByteArray& out) {
    while (out.size() < enough) {
        const QByteArray bytes = inflater.take(step);
        check(bytes.size() <= step);
        if (bytes.isEmpty())
            return;
        out += bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const qsizetype piece = 1 + data[0];
    const qsizetype step = 1 + data[1] * 64;
    const QByteArrayView stream(data + 2, qsizetype(size - 2));

    player::Inflater all;
    all.feed(stream);
    QByteArray whole;
    takeAll(all, wholeStep, whole);

    player::Inflater inPieces;
    QByteArray pieces;
    for (qsizetype at = 0; at < stream.size() && pieces.size() < enough; at += piece) {
        inPieces.feed(stream.sliced(at, std::min(piece, stream.size() - at)));
        takeAll(inPieces, step, pieces);
    }
    const qsizetype common = std::min(whole.size(), pieces.size());
    check(whole.first(common) == pieces.first(common));
    check(whole.size() == pieces.size() || common >= enough);
    if (inPieces.isFinished())
        check(!inPieces.hasInput() && inPieces.take(step).isEmpty());
    return 0;
}
