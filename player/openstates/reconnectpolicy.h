// When the player component opens a stream again by itself.
#pragma once

#include <QList>

#include <chrono>

namespace player {

// Every address is live: a stream that played and then ended, broke or made no progress
// for stallLimit is opened again after each delay in turn, then given up.
struct ReconnectPolicy {
    QList<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(2),
                                            std::chrono::seconds(4), std::chrono::seconds(8),
                                            std::chrono::seconds(15)};
    std::chrono::milliseconds stallLimit{std::chrono::seconds(10)};
};

} // namespace player
