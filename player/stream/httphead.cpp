/*
 * Finds where an HTTP head ends in bytes that may still be arriving, and parses a head into its
 * status and two fields. Neither function keeps state, so headEnd searches from the start on each
 * call.
 */
#include "player/stream/httphead.h"

#include <QList>

namespace player::http {

Answer readAnswer(QByteArrayView head) {
    Answer answer;
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    // Trimming drops the CR; "HTTP/1.1 404 Not Found" then yields 404 from its second word.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    // A radio server may answer "ICY 200 OK", in HTTP/1.0's form.
    if (status.size() < 2 || !(status[0].startsWith("HTTP/1.") || status[0] == "ICY"))
        return answer;
    bool number = false;
    const int code = status[1].toInt(&number);
    if (!number || code < 100 || code > 599)
        return answer;
    answer.status = code;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        // When a field repeats, its last value wins.
        if (name == "content-type")
            answer.contentType = value;
        else if (name == "location")
            answer.location = value;
    }
    return answer;
}

qsizetype headEnd(QByteArrayView input) {
    // In "A: b\r\n\r\n" the first LF is at 5, so the result is 8.
    for (qsizetype at = input.indexOf('\n'); at >= 0; at = input.indexOf('\n', at + 1)) {
        if (input.sliced(at + 1).startsWith('\n'))
            return at + 2;
        if (input.sliced(at + 1).startsWith("\r\n"))
            return at + 3;
    }
    return -1;
}

} // namespace player::http
