// Feeds arbitrary bytes to the reader of HTTP answer heads. Where it says a head ends,
// a blank line ends there; what it reads of the fields comes from the head.
#include "player/stream/httphead.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype end = player::http::headEnd(input);
    if (end == -1 || end == 0)
        return 0;
    if (end < 2 || end > input.size() || input[end - 1] != '\n')
        __builtin_trap();
    const player::http::Answer answer = player::http::readAnswer(input.first(end));
    if (answer.status != 0 && (answer.status < 100 || answer.status > 599))
        __builtin_trap(); // a status is one of HTTP's, or none
    if (answer.contentType.size() > end || answer.location.size() > end)
        __builtin_trap();
    return 0;
}
