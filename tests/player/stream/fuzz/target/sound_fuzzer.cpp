// Feeds arbitrary bytes to the sound format sniffer, as a whole answer and as its start.
// What it finds must lie in the bytes it was given, and a format is only ever found
// where it starts.
#include "player/stream/sniff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(data, qsizetype(size));
    for (const bool complete : {false, true}) {
        const player::Sniffed sniffed = player::sniffSound(body, complete);
        using Format = player::Sniffed::Format;
        const bool frames = sniffed.format == Format::MpegAudio || sniffed.format == Format::Aac;
        if (sniffed.start < 0 || (!frames && sniffed.start != 0))
            __builtin_trap();
        if (frames && (sniffed.start >= body.size() || quint8(body[sniffed.start]) != 0xFF))
            __builtin_trap();
        if (complete && sniffed.format == Format::More)
            __builtin_trap(); // a whole answer is always told
    }
    return 0;
}
