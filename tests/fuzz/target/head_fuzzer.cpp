// Feeds arbitrary bytes to the reader of radio servers' ICY heads. Where it says a head
// ends, a blank line ends there, and only a head whose status line is ICY's is taken.
#include "player/stream/icyhead.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype end = player::icy::headEnd(input);
    if (end == -1 || end == 0)
        return 0;
    if (end < 2 || end > input.size() || input[end - 1] != '\n')
        __builtin_trap();
    if (player::icy::isOk(input.first(end)) && !input.startsWith("ICY 200"))
        __builtin_trap();
    return 0;
}
