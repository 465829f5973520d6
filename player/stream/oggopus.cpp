/*
 * Turns a run of Opus chains into one logical Ogg stream by rewriting page headers, not the sound.
 * take() cuts its input into pages and follow() drops or rewrites each one. The first chain sets
 * the serial number and layout; the granule offset and page count carry over between calls, so
 * pages must come in stream order. Once a chain fails, nothing more is handed on.
 */
#include "player/stream/oggopus.h"

#include "player/stream/oggpages.h"

namespace player {
namespace {

constexpr qsizetype headerSize = 27;
constexpr qsizetype flagsAt = 5;
constexpr qsizetype granuleAt = 6;
constexpr qsizetype serialAt = 14;
constexpr qsizetype sequenceAt = 18;
constexpr char firstPage = 0x02;
constexpr char lastPage = 0x04;
// OpusHead: "OpusHead", version, channels, pre-skip (16 bits), rate (32), gain (16),
// mapping family, then the mapping's table.
constexpr qsizetype channelsAt = 9;
constexpr qsizetype preSkipAt = 10;
constexpr qsizetype familyAt = 18;

template <typename Value> Value read(QByteArrayView bytes, qsizetype at) {
    Value value = 0;
    for (int i = int(sizeof(Value)) - 1; i >= 0; --i)
        value = Value(value << 8) | Value(quint8(bytes[at + i]));
    return value;
}

template <typename Value> void write(QByteArray& bytes, qsizetype at, Value value) {
    for (int i = 0; i < int(sizeof(Value)); ++i)
        bytes[at + i] = char(quint64(value) >> (8 * i));
}

// 0 for a page cut short, which ends the loop in take(); such a remainder is not kept for the next
// call.
qsizetype pageSize(QByteArrayView pages) {
    if (pages.size() < headerSize)
        return 0;
    const int segments = quint8(pages[headerSize - 1]);
    qsizetype size = headerSize + segments;
    for (int i = 0; i < segments && headerSize + i < pages.size(); ++i)
        size += quint8(pages[headerSize + i]);
    return size <= pages.size() ? size : 0;
}

} // namespace

QByteArray OggOpusChains::take(QByteArrayView pages) {
    QByteArray out;
    for (qsizetype size; !m_failed && (size = pageSize(pages)) > 0; pages = pages.sliced(size))
        out.append(follow(pages.first(size).toByteArray()));
    return out;
}

// A chain's first page holds its OpusHead alone; its tags follow on pages of time 0.
QByteArray OggOpusChains::follow(QByteArray page) {
    const qsizetype packetAt = headerSize + quint8(page[headerSize - 1]);
    if (page[flagsAt] & firstPage) {
        const QByteArrayView head = QByteArrayView(page).sliced(packetAt);
        if (head.size() <= familyAt) {
            m_failed = true;
            return {};
        }
        QByteArray layout = head.sliced(familyAt).toByteArray();
        layout.prepend(head[channelsAt]);
        m_preSkip = read<quint16>(head, preSkipAt);
        if (m_serial) {
            m_failed = layout != m_layout;
            // A chain's granule positions count its pre-skip, so it is taken off: after 960000,
            // with a pre-skip of 312, the offset is 959688 and a page at 1272 goes on as 960960.
            m_offset = m_granule - m_preSkip;
            m_inHeaders = true;
            return {};
        }
        m_serial = read<quint32>(page, serialAt);
        m_layout = layout;
    }
    const auto granule = read<qint64>(page, granuleAt);
    // m_inHeaders is set for later chains alone, so the first chain's tags pass.
    if (!m_serial || (m_inHeaders && granule == 0))
        return {};
    m_inHeaders = false;
    // A negative position (-1: no packet ends on the page) stays as it is.
    if (granule >= 0)
        m_granule = granule + m_offset;
    write<qint64>(page, granuleAt, granule >= 0 ? m_granule : granule);
    write<quint32>(page, serialAt, *m_serial);
    write<quint32>(page, sequenceAt, m_sequence++);
    page[flagsAt] = char(page[flagsAt] & ~lastPage);
    // Last, as the checksum covers the fields changed above.
    setChecksum(page);
    return page;
}

} // namespace player
