/*
 * Carries a stream from a writing thread to a reading one through one buffer, with all shared
 * state under one mutex. A verdict must come first: it wakes the waiting reader, and bytes are
 * taken in only while it stands at Accepted. The writer is not made to wait for room; it asks for
 * it, and is called back once a reader has drained the buffer. An abort replaces any verdict and
 * ends the reader's waits.
 */
#include "player/stream/feedpipe.h"

#include <algorithm>
#include <utility>

namespace player {

FeedPipe::FeedPipe(std::function<void()> settled)
    : m_settled(std::move(settled)) {}

void FeedPipe::accept(Format format, QByteArrayView head, bool skipsAhead) {
    settle(Verdict::Accepted, [&] {
        m_format = format;
        m_skipsAhead = skipsAhead;
        // The head is the first thing a reader gets and counts towards its position, but not
        // towards written().
        m_bytes = head.toByteArray();
    });
}

void FeedPipe::offerPlaylist(const QStringList& entries) {
    settle(Verdict::Playlist, [&] { m_playlist = entries; });
}

void FeedPipe::refuse() {
    settle(Verdict::Failed);
}

void FeedPipe::write(QByteArrayView bytes) {
    std::lock_guard lock(m_mutex);
    if (m_verdict != Verdict::Accepted)
        return;
    m_bytes.append(bytes);
    m_written += bytes.size();
    m_changed.notify_all();
    // A write may overshoot the capacity, as nothing is cut off here; the writer has to ask
    // hasRoom() before fetching more.
    m_full = m_bytes.size() - m_readAt >= capacity;
}

bool FeedPipe::hasRoom() const {
    std::lock_guard lock(m_mutex);
    return m_verdict != Verdict::Aborted && m_bytes.size() - m_readAt < capacity;
}

qint64 FeedPipe::written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

void FeedPipe::finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

void FeedPipe::setRoomMade(std::function<void()> roomMade) {
    std::lock_guard lock(m_mutex);
    if (m_verdict != Verdict::Aborted)
        m_roomMade = std::move(roomMade);
}

void FeedPipe::setServer(const QUrl& server) {
    std::lock_guard lock(m_mutex);
    m_server = server;
}

QUrl FeedPipe::server() const {
    std::lock_guard lock(m_mutex);
    return m_server;
}

FeedPipe::Verdict FeedPipe::waitForVerdict() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_verdict != Verdict::Pending; });
    return m_verdict;
}

FeedPipe::Format FeedPipe::format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}

bool FeedPipe::skipsAhead() const {
    std::lock_guard lock(m_mutex);
    return m_skipsAhead;
}

QStringList FeedPipe::playlist() const {
    std::lock_guard lock(m_mutex);
    return m_playlist;
}

qint64 FeedPipe::read(char* out, qint64 size) {
    std::unique_lock lock(m_mutex);
    return take(lock, out, size);
}

bool FeedPipe::skipTo(quint64 position) {
    std::unique_lock lock(m_mutex);
    if (position < m_position)
        return false;
    // Skipped bytes are consumed even when the stream ends too early, so a failed skip cannot be
    // undone.
    while (m_position < position)
        if (take(lock, nullptr, qint64(std::min<quint64>(position - m_position, capacity))) <= 0)
            return false;
    return true;
}

qint64 FeedPipe::take(std::unique_lock<std::mutex>& lock, char* out, qint64 size) {
    m_changed.wait(lock, [this] {
        return m_verdict == Verdict::Aborted || m_readAt < m_bytes.size() || m_finished;
    });
    if (m_verdict == Verdict::Aborted)
        return -1;
    const qint64 count = std::min<qint64>(size, m_bytes.size() - m_readAt);
    if (out)
        std::copy_n(m_bytes.constData() + m_readAt, count, out);
    m_readAt += count;
    m_position += quint64(count);
    // With 100 bytes held, reading 40 only moves m_readAt; 10 more reach half, and the 50 read are
    // dropped in one move.
    if (m_readAt >= m_bytes.size() / 2) { // keep the copying cheap
        m_bytes.remove(0, m_readAt);
        m_readAt = 0;
    }
    // Waiting for half the capacity gives one call per filling, not one per read. The callback
    // must not call the pipe on this thread, since the mutex is not recursive.
    if (m_full && m_bytes.size() < capacity / 2) {
        m_full = false;
        if (m_roomMade)
            m_roomMade(); // under the lock: abort() cannot let the connection go meanwhile
    }
    return count;
}

void FeedPipe::abort() {
    std::lock_guard lock(m_mutex);
    m_verdict = Verdict::Aborted;
    m_roomMade = {};
    m_changed.notify_all();
}

void FeedPipe::settle(Verdict verdict, const std::function<void()>& fill) {
    {
        std::lock_guard lock(m_mutex);
        if (m_verdict != Verdict::Pending)
            return;
        m_verdict = verdict;
        if (fill)
            fill();
        m_changed.notify_all();
    }
    // Outside the lock, so that the callback may query the pipe.
    if (m_settled)
        m_settled();
}

} // namespace player
