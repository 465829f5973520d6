/*
 * Builds the request text and picks the answer's head apart, with no state between calls. A field
 * comes back as a view into the head passed in, not a copy, so that buffer must outlive it.
 */
#include "player/stream/icyhead.h"

namespace player::icy {

QByteArray request(const QUrl& url, QByteArrayView userAgent) {
    const QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return "GET " + (target.isEmpty() ? QByteArray("/") : target) +
           " HTTP/1.0\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1() +
           "\r\nUser-Agent: " + userAgent + "\r\nAccept: */*\r\nIcy-MetaData: 1\r\n\r\n";
}

qsizetype headEnd(QByteArrayView input) {
    for (qsizetype at = input.indexOf('\n'); at >= 0; at = input.indexOf('\n', at + 1)) {
        // "ICY 200 OK\r\n\r\n" has its first LF at 11 and a CRLF after it, so the head ends at 14.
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

QByteArrayView field(QByteArrayView head, QByteArrayView name) {
    for (qsizetype start = head.indexOf('\n'); start >= 0;) {
        const qsizetype end = head.indexOf('\n', start + 1);
        const QByteArrayView line =
            head.sliced(start + 1, (end < 0 ? head.size() : end) - start - 1);
        const qsizetype colon = line.indexOf(':');
        // The search begins after the first LF, so the status line is never matched; the first of
        // repeated fields wins.
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();
        start = end;
    }
    return {};
}

} // namespace player::icy
