#include "player/stream/playlist.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace player {
namespace {

using Attributes = QList<std::pair<QString, QString>>;

// A byte-order mark decides; without one, UTF-8 when the bytes are valid UTF-8, else
// Latin-1 (what older servers write).
QString decodeText(QByteArrayView data) {
    if (const auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        return decoder(data);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    return utf8.hasError() ? QString::fromLatin1(data) : text;
}

QString decodeEntity(QStringView name) {
    static const QList<std::pair<QStringView, QChar>> named = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto& [entity, character] : named)
        if (name.compare(entity, Qt::CaseInsensitive) == 0)
            return character;
    if (name.size() < 2 || name.front() != u'#')
        return {};
    const bool hex = name[1] == u'x' || name[1] == u'X';
    bool ok = false;
    const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

// Known entities are decoded; any other "&" stays as it is. An entity's name is short:
// its ";" is looked for only that far, so that the scan stays linear.
QString decodeEntities(QStringView value) {
    constexpr qsizetype longestEntity = 10; // "&#x10FFFF;"
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype semicolon =
            value[i] == u'&'
                ? value.sliced(i, std::min(longestEntity, value.size() - i)).indexOf(u';')
                : -1;
        const qsizetype end = semicolon > 0 ? i + semicolon : -1;
        const QString decoded =
            end > i ? decodeEntity(value.sliced(i + 1, end - i - 1)) : QString();
        if (decoded.isEmpty()) {
            out += value[i];
        } else {
            out += decoded;
            i = end;
        }
    }
    return out;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u':' || c == u'.';
}

// A forgiving walk over the tags of a document: no nesting, no validation, so that what
// a hand-written playlist gets wrong does not hide the addresses in it.
class TagScanner {
public:
    explicit TagScanner(QStringView text)
        : m_text(text) {}

    // Moves to the next opening or closing tag; false at the end of the text.
    bool next(QString& name, bool& closing, Attributes& attributes) {
        while ((m_pos = m_text.indexOf(u'<', m_pos)) >= 0) {
            if (m_text.sliced(m_pos).startsWith(u"<!--")) {
                const qsizetype end = m_text.indexOf(u"-->", m_pos + 4);
                m_pos = end < 0 ? m_text.size() : end + 3;
                continue;
            }
            ++m_pos;
            closing = skip(u'/');
            name = readName().toLower();
            if (name.isEmpty())
                continue;
            attributes = readAttributes();
            return true;
        }
        m_pos = m_text.size();
        return false;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar current() const { return m_text[m_pos]; }

    bool skip(QChar c) {
        if (atEnd() || current() != c)
            return false;
        ++m_pos;
        return true;
    }

    void skipSpace() {
        while (!atEnd() && current().isSpace())
            ++m_pos;
    }

    QString readName() {
        const qsizetype start = m_pos;
        while (!atEnd() && isNameChar(current()))
            ++m_pos;
        return m_text.sliced(start, m_pos - start).toString();
    }

    Attributes readAttributes() {
        Attributes attributes;
        for (skipSpace(); !atEnd(); skipSpace()) {
            if (skip(u'>'))
                break;
            if (current() == u'<') // an unclosed tag: the next one starts here
                break;
            const QString name = readName().toLower();
            if (name.isEmpty()) {
                ++m_pos; // a stray character such as the "/" of "/>"
                continue;
            }
            skipSpace();
            QString value;
            if (skip(u'=')) {
                skipSpace();
                value = readValue();
            }
            attributes.append({name, decodeEntities(value)});
        }
        return attributes;
    }

    QString readValue() {
        if (!atEnd() && (current() == u'"' || current() == u'\'')) {
            const QChar quote = current();
            const qsizetype start = ++m_pos;
            // An address holds no ">", so an unclosed quote ends with its tag.
            qsizetype end = start;
            while (end < m_text.size() && m_text[end] != quote && m_text[end] != u'>')
                ++end;
            m_pos = end < m_text.size() && m_text[end] == quote ? end + 1 : end;
            return m_text.sliced(start, end - start).toString();
        }
        const qsizetype start = m_pos;
        while (!atEnd() && !current().isSpace() && current() != u'>' && current() != u'<')
            ++m_pos;
        QStringView value = m_text.sliced(start, m_pos - start);
        // <ref href=http://host/a.asf/> closes the tag with its last "/".
        if (value.endsWith(u'/') && !atEnd() && current() == u'>')
            value.chop(1);
        return value.toString();
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

QString attribute(const Attributes& attributes, QStringView name) {
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value.trimmed();
    return {};
}

QStringList readAsx(QStringView text) {
    QStringList entries;
    TagScanner scanner(text);
    QString name;
    bool closing = false;
    bool inAsx = false;
    Attributes attributes;
    while (scanner.next(name, closing, attributes)) {
        if (name == u"asx") {
            if (closing && inAsx)
                break;
            inAsx = inAsx || !closing;
        } else if (inAsx && !closing && (name == u"ref" || name == u"entryref")) {
            const QString href = attribute(attributes, u"href");
            if (!href.isEmpty())
                entries.append(href);
        }
    }
    return entries;
}

// [Reference]
// Ref1=http://host/path
QStringList readReference(QStringView text) {
    static const QRegularExpression entry(QStringLiteral(R"(^\s*ref\d+\s*=\s*(\S+)\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression http(QStringLiteral("^http://"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList entries;
    for (auto it = entry.globalMatch(text); it.hasNext();)
        entries.append(it.next().captured(1).replace(http, QStringLiteral("mmsh://")));
    return entries;
}

// [playlist]
// File1=http://host:8000/stream
// Title1=...
QStringList readPls(QStringView text) {
    static const QRegularExpression entry(QStringLiteral(R"(^\s*file\d+\s*=(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    QStringList entries;
    for (auto it = entry.globalMatch(text); it.hasNext();)
        if (const QString address = it.next().captured(1).trimmed(); !address.isEmpty())
            entries.append(address);
    return entries;
}

bool isAbsoluteAddress(QStringView line) {
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(line).hasMatch();
}

// #EXTM3U
// #EXTINF:-1,Station
// http://host:8000/stream
// Its lines that are no comment, each an address; without the "#EXTM3U" head, only a list
// of absolute addresses is one.
QStringList readM3u(QStringView text, bool extended) {
    QStringList entries;
    for (QStringView line : text.tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (!extended && !isAbsoluteAddress(line))
            return {};
        entries.append(line.toString());
    }
    return entries;
}

} // namespace

QStringList readPlaylistEntries(QByteArrayView data) {
    QString text = decodeText(data);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    const QStringView start = QStringView(text).trimmed();
    if (start.startsWith(u"[reference]", Qt::CaseInsensitive))
        return readReference(text);
    if (start.startsWith(u"[playlist]", Qt::CaseInsensitive))
        return readPls(text);
    if (text.contains(u"#EXT-X-"))
        return {}; // HLS, whose entries are parts of one stream
    if (!start.startsWith(u'<'))
        if (QStringList entries = readM3u(text, start.startsWith(u"#EXTM3U")); !entries.isEmpty())
            return entries;
    return readAsx(text); // its tags may follow a line of text
}

} // namespace player
