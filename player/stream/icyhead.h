// The head of an answer from a radio server of the older kind, whose status line reads
// "ICY 200 OK" where HTTP's would stand, in HTTP/1.0's form otherwise. The HTTP client
// reads every other answer; it takes this one for a broken connection.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

namespace player::icy {

// The request such a server answers: HTTP/1.0, as its listeners sent it, asking for the
// titles between the sound.
QByteArray request(const QUrl& url, QByteArrayView userAgent);

// Where the head ends, past its blank line (lines ended by CRLF or by LF alone), or -1
// while it has not.
qsizetype headEnd(QByteArrayView input);

// Whether the head's status line is "ICY 200".
bool isOk(QByteArrayView head);

// The value of the head's field of this name (any letter case), blank space around it
// dropped; empty when there is none.
QByteArrayView field(QByteArrayView head, QByteArrayView name);

} // namespace player::icy
