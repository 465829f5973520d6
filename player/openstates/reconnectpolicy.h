// When the player component opens a stream again by itself.
#pragma once

#include <chrono>

namespace player {

// Every address is live: a stream that played, then ended, broke or stalled is opened again
// until another address is put or the player is stopped.
struct ReconnectPolicy {
    // A try starts at most this long after the one before; a refusal costs the server
    // nothing, and a silent server holds a try until the watchdog ends it.
    std::chrono::milliseconds interval{std::chrono::seconds(1)};
    // Tries go on the status line for this long; then the connection warning (open state
    // 6) shows, and the tries go on unseen until one plays.
    std::chrono::milliseconds warnAfter{std::chrono::seconds(60)};
    // Nothing shown for this long, counted again when bytes come back after a gap: the
    // connection is given up. TCP's retransmission back-off brings a connection back about
    // 13 s into a 10 s blackout.
    std::chrono::milliseconds stallLimit{std::chrono::seconds(15)};
    // No new picture for this long while playing: the status says the player waits for data.
    std::chrono::milliseconds waitLimit{std::chrono::milliseconds(700)};
    // The same for sound alone, by what is decoded: libVLC decodes an Ogg page, up to a
    // second of sound, at once (docs/design.md, "Stalls").
    std::chrono::milliseconds soundWaitLimit{std::chrono::milliseconds(1500)};
    // No bytes for this long while the player waits for data: the stream's server is asked
    // whether it takes a connection, and if it does, the stream that only waits on TCP's
    // retransmission back-off is opened afresh (docs/design.md, "Stalls").
    std::chrono::milliseconds probeAfter{std::chrono::seconds(2)};
};

} // namespace player
