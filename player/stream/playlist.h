// Reads the playlists that stream servers and web pages hand out for a stream address.
#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace player {

// The component reads no more of a playlist than this; one cut there is read as far as
// it goes.
inline constexpr qsizetype maxPlaylistBytes = 256 * 1024;

// The entry addresses, in document order, of an ASX playlist (<ref href> and <entryref
// href>); of a "[Reference]" file (Ref1=, Ref2=...), whose http addresses mean MMS over
// HTTP and so come back as mmsh; of a PLS playlist ("[playlist]", File1=, File2=...); of an
// M3U playlist (its lines that are no comment: after an "#EXTM3U" head any address, without
// one only absolute ones, else it is no playlist). An M3U with an "#EXT-X-" tag is HLS: no
// entries. Recognised by content, not by name or content type, and read the way servers
// really write them: a byte-order mark, leading blank lines, any letter case of tags and
// attributes, single, double or no quotes, comments, a bare "&", UTF-8 or Latin-1, lines
// ended by CRLF or LF. Anything else gives no entries. Addresses come back as written
// (entities decoded), relative ones included.
QStringList readPlaylistEntries(QByteArrayView data);

} // namespace player
