/*
 * Splits a radio stream's body into sound and text blocks by counting bytes. take() keeps its
 * place in members, so input may be cut anywhere, even inside a block. Each whole block goes
 * through readBlock(), which restarts the sound count and stores a title for takeTitle(). A block
 * that is not text sets m_failed, which nothing here clears.
 */
#include "player/stream/icymetadata.h"

#include "player/stream/streamtitle.h"

#include <algorithm>
#include <utility>

namespace player {
namespace {

// Servers use 8,000 to 32,768 bytes; a few bytes between blocks would cost more in
// blocks than in sound, and one beyond a MiB would never come.
constexpr qsizetype minInterval = 256;
constexpr qsizetype maxInterval = 1024 * 1024;
constexpr QByteArrayView titleKey = "StreamTitle='";

bool isKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether text starts with "Key=".
bool startsWithField(QByteArrayView text) {
    const qsizetype key = std::find_if_not(text.begin(), text.end(), isKeyChar) - text.begin();
    // Text made of key characters alone leaves key at the size, so the bound is tested before
    // text[key] is read.
    return key > 0 && key < text.size() && text[key] == '=';
}

QByteArrayView withoutPadding(QByteArrayView block) {
    while (!block.isEmpty() && block.back() == '\0')
        block.chop(1);
    return block;
}

// Text: fields, with no zero byte before the padding.
bool isText(QByteArrayView block) {
    const QByteArrayView text = withoutPadding(block);
    // A block of length zero, or of padding alone, passes: it just brings no title.
    return text.isEmpty() || (!text.contains('\0') && startsWithField(text));
}

} // namespace

std::optional<qsizetype> IcyMetadata::interval(QByteArrayView field) {
    bool ok = false;
    const qlonglong value = field.trimmed().toLongLong(&ok);
    if (!ok || value < minInterval || value > maxInterval)
        return std::nullopt;
    return qsizetype(value);
}

IcyMetadata::IcyMetadata(qsizetype interval)
    : m_interval(interval)
    , m_soundLeft(interval) {}

QByteArray IcyMetadata::take(QByteArrayView bytes) {
    QByteArray sound;
    while (!bytes.isEmpty() && !m_failed) {
        if (m_soundLeft > 0) {
            const qsizetype count = std::min(m_soundLeft, bytes.size());
            sound.append(bytes.first(count));
            m_soundLeft -= count;
            bytes = bytes.sliced(count);
            continue;
        }
        if (!m_inBlock) {
            m_inBlock = true;
            // The cast keeps a length byte above 127 from turning negative where char is signed;
            // 255 gives 4080 bytes.
            m_blockLeft = qsizetype(quint8(bytes[0])) * 16;
            m_block.clear();
            bytes = bytes.sliced(1);
        }
        const qsizetype count = std::min(m_blockLeft, bytes.size());
        m_block.append(bytes.first(count));
        m_blockLeft -= count;
        bytes = bytes.sliced(count);
        // A zero length byte gets here with nothing to append, and its empty block is closed at
        // once, even when that byte ended the input.
        if (m_blockLeft == 0)
            readBlock();
    }
    return sound;
}

std::optional<QString> IcyMetadata::takeTitle() {
    return std::exchange(m_title, std::nullopt);
}

void IcyMetadata::readBlock() {
    m_inBlock = false;
    m_soundLeft = m_interval;
    if (!isText(m_block)) {
        m_failed = true;
        return;
    }
    // A block without a title leaves an earlier one waiting; a newer title replaces it.
    if (std::optional<QString> title = icyStreamTitle(m_block))
        m_title = std::move(title);
}

// The value ends at the first "';" that the end of the block or another field follows:
// "StreamTitle='Guns N' Roses - Don't Cry';StreamUrl='';".
std::optional<QString> icyStreamTitle(QByteArrayView block) {
    const QByteArrayView text = withoutPadding(block);
    const qsizetype key = text.indexOf(titleKey);
    if (key < 0)
        return std::nullopt;
    const qsizetype start = key + titleKey.size();
    for (qsizetype end = text.indexOf('\'', start); end >= 0; end = text.indexOf('\'', end + 1)) {
        // In the example, a space follows the quote in "Guns N'" and a letter the one in "Don't",
        // so both are passed over; the quote before ";StreamUrl=" ends the value.
        const QByteArrayView after = text.sliced(end + 1);
        if (after.isEmpty() ||
            (after.startsWith(';') && (after.size() == 1 || startsWithField(after.sliced(1)))))
            return plainTitle(text.sliced(start, end - start));
    }
    return std::nullopt;
}

} // namespace player
