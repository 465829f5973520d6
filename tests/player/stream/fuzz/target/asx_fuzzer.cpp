// Feeds arbitrary bytes to the playlist reader (ASX, M3U, PLS). Beyond not crashing, what
// it gives back must hold: no entry is empty, and none is longer than the document it came
// from.
#include "player/stream/playlist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView document(data, qsizetype(size));
    const QStringList entries = player::readPlaylistEntries(document);
    if (entries.size() > document.size())
        __builtin_trap();
    for (const QString& entry : entries)
        if (entry.isEmpty() || entry.size() > document.size())
            __builtin_trap();
    return 0;
}
