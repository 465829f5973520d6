// What the stream opener and the engine report about one open, tagged with the generation
// of that open so that the reports of an earlier open can be told apart and dropped.
#pragma once

#include <QStringList>

namespace player {

// A playlist's entries the open-state machine looks at: the opens of one address stop far sooner,
// and a huge list costs no more than this.
inline constexpr qsizetype maxPlaylistEntries = 100;

struct EngineEvent {
    enum class Kind {
        // From the opener:
        Opening,  // it asks for the address
        Stream,   // the address holds a stream the engine plays
        Playlist, // the address is a playlist naming these entries
        Title,    // the stream names what it plays now: title (empty: nothing)
        // From the opener, once the engine plays the stream:
        Data,      // bytes of it arrived since the last report
        Reachable, // asked while the stream waits, its server took a connection
        // From the engine, once it plays the stream:
        Buffering,   // percent
        StreamAdded, // stream
        Picture,     // the first picture of this open was shown
        Progress,    // what plays moved on: newPictures, newSound
        End,         // the stream ended
        // From either: nothing plays.
        Error,
    };
    enum class Stream { Audio, Video, Other };

    quint64 generation = 0;
    Kind kind = Kind::Opening;
    int percent = 0;
    Stream stream = Stream::Other;
    bool newPictures = false; // Progress: pictures shown since the last report
    bool newSound = false;    // Progress: sound decoded since the last report
    QStringList entries;      // Playlist
    QString title;            // Title
};

} // namespace player
