/*
 * Turns tag bytes from a stream into one bounded line of text. commentTitle finds where a packet's
 * comment list starts, readComments walks the list for a title and an artist, and plainTitle
 * cleans each of them and then the joined line. Nothing is kept between calls.
 */
#include "player/stream/streamtitle.h"

#include <QStringDecoder>

namespace player {
namespace {

quint32 littleEndian32(QByteArrayView bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// The comments after the prefix that names the header's kind: a vendor string, a count,
// then "KEY=value" each after its length.
struct Comments {
    QByteArray title;
    QByteArray artist;
};

Comments readComments(QByteArrayView list) {
    Comments found;
    qsizetype at = 0;
    const auto field = [&]() -> std::optional<QByteArrayView> {
        if (list.size() - at < 4)
            return std::nullopt;
        const quint32 length = littleEndian32(list, at);
        at += 4;
        // The length comes from the stream, so it is checked before slicing: with 10 bytes left, a
        // length of 11 ends the reading and what was found so far stands.
        if (length > quint32(list.size() - at))
            return std::nullopt;
        const QByteArrayView value = list.sliced(at, qsizetype(length));
        at += qsizetype(length);
        return value;
    };
    if (!field() || list.size() - at < 4) // the vendor
        return found;
    quint32 count = littleEndian32(list, at);
    at += 4;
    // The count is only an upper bound: each comment takes at least four bytes, so a huge count
    // ends with the list.
    for (; count > 0; --count) {
        const std::optional<QByteArrayView> comment = field();
        if (!comment)
            break;
        // Without an equals sign this is -1; the key is then empty and matches neither name.
        const qsizetype equals = comment->indexOf('=');
        const QByteArray key =
            comment->first(std::max<qsizetype>(equals, 0)).toByteArray().toUpper();
        if (key == "TITLE" && found.title.isEmpty())
            found.title = comment->sliced(equals + 1).toByteArray();
        else if (key == "ARTIST" && found.artist.isEmpty())
            found.artist = comment->sliced(equals + 1).toByteArray();
    }
    return found;
}

// Where the comment list starts in each kind of header; -1 for another packet.
qsizetype commentListStart(QByteArrayView packet) {
    if (packet.startsWith("\x03vorbis"))
        return 7;
    if (packet.startsWith("OpusTags"))
        return 8;
    // The top bit marks the last metadata block, so 0x84 is type 4 too.
    if (!packet.isEmpty() && (quint8(packet[0]) & 0x7F) == 4) // FLAC's block type 4
        return 4;
    return -1;
}

} // namespace

QString plainTitle(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    text = text.simplified();
    // With a high surrogate at index 255 the cut falls at 255, so no pair is split.
    if (text.size() > maxTitleLength) // and no space left at the cut
        text = text.first(text[maxTitleLength - 1].isHighSurrogate() ? maxTitleLength - 1
                                                                     : maxTitleLength)
                   .trimmed();
    return text;
}

std::optional<QString> commentTitle(QByteArrayView packet) {
    const qsizetype start = commentListStart(packet);
    if (start < 0 || packet.size() < start)
        return std::nullopt;
    const Comments comments = readComments(packet.sliced(start));
    const QString title = plainTitle(comments.title);
    const QString artist = plainTitle(comments.artist);
    if (artist.isEmpty() || title.isEmpty())
        return title;
    // Two texts of 256 make 515 with the separator, so the line is cut again.
    return plainTitle((artist + QStringLiteral(" - ") + title).toUtf8());
}

} // namespace player
