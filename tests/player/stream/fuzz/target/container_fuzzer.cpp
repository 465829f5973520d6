// Feeds arbitrary bytes to the container sniffer, as a whole answer and as its start. A
// transport stream is only ever found at a sync byte within the first packet, anything else
// from the first byte on, and a whole answer is always told.
#include "player/stream/sniff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(data, qsizetype(size));
    for (const bool complete : {false, true}) {
        const player::SniffedContainer sniffed = player::sniffContainer(body, complete);
        using Format = player::SniffedContainer::Format;
        if (sniffed.format == Format::MpegTs) {
            if (sniffed.start < 0 || sniffed.start >= 188 || sniffed.start >= body.size() ||
                quint8(body[sniffed.start]) != 0x47)
                __builtin_trap();
        } else if (sniffed.start != 0) {
            __builtin_trap();
        }
        if (complete && sniffed.format == Format::More)
            __builtin_trap();
    }
    return 0;
}
