// What a radio stream says it plays, as the desktop's media controls show it: plain text,
// from the ICY metadata between its sound (icymetadata.h) or the comment header of each of
// its Ogg chains.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace player {

// A title longer than this is cut there.
inline constexpr qsizetype maxTitleLength = 256;

// The bytes as text: UTF-8 when they are valid UTF-8, else Latin-1; control characters
// become spaces, runs of blank space one, and the ends lose theirs.
QString plainTitle(QByteArrayView bytes);

// The title a Vorbis comment header, an OpusTags packet or a FLAC VORBIS_COMMENT block
// names: "ARTIST - TITLE", the TITLE alone, or empty when it names none. None when the
// packet is no such header. A header cut short is read as far as it goes.
std::optional<QString> commentTitle(QByteArrayView packet);

} // namespace player
