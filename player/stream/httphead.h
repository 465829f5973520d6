// The head of an HTTP answer as the feed reads it: the status line (HTTP/1.x, or a radio
// server's "ICY") and the fields it needs, with lines ended by CRLF or by LF alone.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace player::http {

struct Answer {
    int status = 0; // 100 to 599; 0 when the first line is no status line
    QByteArray contentType;
    QByteArray location;
};

Answer readAnswer(QByteArrayView head);

// Where the head ends, past its blank line, or -1 while it has not.
qsizetype headEnd(QByteArrayView input);

} // namespace player::http
