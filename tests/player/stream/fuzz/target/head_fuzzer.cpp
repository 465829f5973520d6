// Feeds arbitrary bytes to the reader of radio servers' ICY heads. Where it says a head
// ends, its first blank line ends there, and only a head whose status line is ICY's 200
// is taken.
#include "player/stream/icyhead.h"

#include <cstddef>
#include <cstdint>

namespace {

bool endsInBlankLine(QByteArrayView head) {
    return head.endsWith("\n\n") || head.endsWith("\n\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype end = player::icy::headEnd(input);
    if (end == -1 || end == 0)
        return 0;
    if (end < 2 || end > input.size())
        __builtin_trap();
    const QByteArrayView head = input.first(end);
    if (!endsInBlankLine(head) || head.first(end - 1).contains("\n\n") ||
        head.first(end - 1).contains("\n\r\n") || player::icy::headEnd(head) != end)
        __builtin_trap(); // the first blank line, read the same in the head alone
    if (player::icy::isOk(head) != (head.startsWith("ICY 200 ") || head.startsWith("ICY 200\r") ||
                                    head.startsWith("ICY 200\n")))
        __builtin_trap();
    return 0;
}
