// A body that came compressed (Content-Encoding gzip or deflate) made whole again as it
// comes, and no faster than it is taken: a few KiB that would inflate to gigabytes cost
// no more than what is read of them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct z_stream_s;

namespace player {

class Inflater {
public:
    // Whether a Content-Encoding is one of those read here.
    static bool reads(QByteArrayView contentEncoding);

    Inflater(); // gzip or the zlib format, told apart by their first bytes
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void feed(QByteArrayView compressed);
    // Up to size bytes of what was fed, inflated; fewer, or none, when it needs more.
    QByteArray take(qsizetype size);
    // Fed bytes wait to be inflated, or inflated ones to be taken.
    bool hasInput() const { return !m_input.isEmpty() || m_pending; }
    // Nothing more comes of it: the stream's end was reached, or bytes that are none of it.
    bool isFinished() const { return m_finished; }

private:
    std::unique_ptr<z_stream_s> m_stream;
    QByteArray m_input;
    bool m_pending = false; // the last take filled its room: zlib may hold more
    bool m_finished = false;
};

} // namespace player
