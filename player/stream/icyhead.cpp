#include "player/stream/icyhead.h"

namespace player::icy {

QByteArray request(const QUrl& url, QByteArrayView userAgent) {
    const QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return "GET " + (target.isEmpty() ? QByteArray("/") : target) +
           " HTTP/1.0\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1() +
           "\r\nUser-Agent: " + userAgent + "\r\nAccept: */*\r\n\r\n";
}

qsizetype headEnd(QByteArrayView input) {
    for (qsizetype at = input.indexOf('\n'); at >= 0; at = input.indexOf('\n', at + 1)) {
        if (input.sliced(at + 1).startsWith('\n'))
            return at + 2;
        if (input.sliced(at + 1).startsWith("\r\n"))
            return at + 3;
    }
    return -1;
}

bool isOk(QByteArrayView head) {
    return head.startsWith("ICY 200") &&
           (head.size() == 7 || head[7] == ' ' || head[7] == '\r' || head[7] == '\n');
}

} // namespace player::icy
