// Feeds arbitrary bytes to the Ogg page cutter, at once and in pieces of the size the
// first byte gives, and what it gives to the FLAC unwrapper and the Opus chain joiner.
// Beyond not crashing: the pieces give what the whole gives (and are refused when it is),
// each batch given is whole pages, end to end, none longer than Ogg allows, and the
// unwrapped FLAC is no larger than the pages but for the frames' numbers, grown by 6
// bytes at most.
#include "player/stream/oggchains.h"
#include "player/stream/oggflac.h"
#include "player/stream/oggpages.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void checkWholePages(QByteArrayView pages) {
    qsizetype at = 0;
    while (at < pages.size()) {
        const QByteArrayView page = pages.sliced(at);
        check(page.size() >= 27 && page.startsWith("OggS"));
        const int segments = quint8(page[26]);
        check(page.size() >= 27 + segments);
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments; ++i)
            size += quint8(page[27 + i]);
        check(size <= page.size() && size <= 27 + 255 + 255 * 255);
        at += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0];
    const QByteArrayView stream(data + 1, qsizetype(size - 1));
    player::OggPages atOnce;
    const QByteArray whole = atOnce.take(stream);
    checkWholePages(whole);

    player::OggPages pages;
    QByteArray pieces;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const QByteArray batch = pages.take(stream.sliced(at, std::min(piece, stream.size() - at)));
        checkWholePages(batch);
        pieces += batch;
    }
    check(pieces == whole && pages.hasRefused() == atOnce.hasRefused());
    player::OggFlac flac;
    check(flac.take(whole).size() <= whole.size() + 6 * (whole.size() / 27 + 1) * 255);
    player::OggChains chains; // pages are left out, none grows
    check(chains.take(whole).size() <= whole.size());
    return 0;
}
