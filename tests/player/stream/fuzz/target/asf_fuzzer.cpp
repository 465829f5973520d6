// Feeds arbitrary bytes to the retiming of live ASF, as a plain stream (first byte even)
// or in MMS-over-HTTP framing (odd). Beyond not crashing: a head is taken whole or not at
// all, and a packet comes out at the packet size or not at all.
#include "player/stream/asfretimer.h"
#include "player/stream/mmsh.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void retimePackets(player::AsfRetimer& retimer, QByteArrayView packets) {
    const qsizetype size = retimer.packetSize();
    for (qsizetype at = 0; at < packets.size(); at += size) {
        const QByteArrayView packet = packets.sliced(at, std::min(size, packets.size() - at));
        check(retimer.packet(packet, at).size() == size); // arriving at a steady pace
        check(retimer.shift() >= 0);
    }
}

void plain(QByteArrayView stream) {
    const qsizetype size = player::AsfRetimer::headSize(stream);
    player::AsfRetimer retimer;
    if (size == 0 || size > stream.size() || !retimer.start(stream.first(size)))
        return;
    check(retimer.head().size() == size);
    retimePackets(retimer, stream.sliced(size));
}

void framed(QByteArrayView stream) {
    QByteArray input = stream.toByteArray();
    QByteArray header;
    player::AsfRetimer retimer;
    bool started = false;
    std::int64_t arrival = 0;
    while (const auto chunk = player::mmsh::takeChunk(input)) {
        using Type = player::mmsh::Chunk::Type;
        if (chunk->type == Type::Invalid || chunk->type == Type::End)
            return;
        if (chunk->type == Type::Header && !started) {
            header += chunk->payload;
            const qsizetype size = player::AsfRetimer::headSize(header);
            if (size > 0 && header.size() >= size)
                started = retimer.start(QByteArrayView(header).first(size));
        } else if (chunk->type == Type::Data && started) {
            const QByteArray packet = retimer.packet(chunk->payload, arrival++);
            check(packet.isEmpty() == (chunk->payload.isEmpty() ||
                                       chunk->payload.size() > qsizetype(retimer.packetSize())));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArrayView stream(data + 1, qsizetype(size - 1));
    (data[0] & 1) ? framed(stream) : plain(stream);
    return 0;
}
