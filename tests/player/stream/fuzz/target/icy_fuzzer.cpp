// Feeds arbitrary bytes, as a radio server's body with metadata every 256 bytes, to the
// ICY metadata reader, in pieces whose sizes the input's first byte gives. Beyond not
// crashing: the sound handed on is the body's bytes less the blocks, never more, and
// every title is plain text of at most 256 characters.
#include "player/stream/icymetadata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArrayView body(data + 1, qsizetype(size - 1));
    player::IcyMetadata metadata(256);
    qsizetype sound = 0;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        sound += metadata.take(body.sliced(at, std::min(piece, body.size() - at))).size();
        if (const std::optional<QString> title = metadata.takeTitle()) {
            if (title->size() > 256 || title->trimmed() != *title)
                __builtin_trap();
            for (QChar c : *title)
                if (c.category() == QChar::Other_Control)
                    __builtin_trap();
        }
    }
    if (sound > body.size() || (!metadata.failed() && body.size() >= 256 && sound < 256))
        __builtin_trap();
    return 0;
}
