// Reads the playlists that stream servers and web pages hand out for a stream address.
#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace player {

// The component reads no more of a playlist than this; one cut there is read as far as
// it goes.
inline constexpr qsizetype maxPlaylistBytes = 256 * 1024;

// The entry addresses of an ASX playlist (<ref href> and <entryref href>, in document
// order), or of a "[Reference]" file (Ref1=, Ref2=...), whose http addresses mean MMS over
// HTTP and so come back as mmsh. Recognised by content, not by name, and read the way
// servers really write them: a byte-order mark, leading blank lines, any letter case of
// tags and attributes, single, double or no quotes, comments, a bare "&", UTF-8 or
// Latin-1. Anything else gives no entries. Addresses come back as written (entities
// decoded), relative ones included.
QStringList readAsxEntries(QByteArrayView data);

} // namespace player
