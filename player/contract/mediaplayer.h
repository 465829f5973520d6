// The operations the program uses on its media player component. Every operation may
// throw a platform::RuntimeError; the component throws only for real faults (its engine
// could not be created, or an argument it cannot take).
#pragma once

#include <QString>

#include <cstdint>

namespace player {

// Open states the OpenStateChange notification reports.
namespace openState {
inline constexpr std::int32_t playlistChanging = 1;
inline constexpr std::int32_t playlistLocating = 2;
inline constexpr std::int32_t playlistConnecting = 3;
inline constexpr std::int32_t playlistLoading = 4;
inline constexpr std::int32_t playlistOpening = 5;
inline constexpr std::int32_t playlistOpenNoMedia = 6;
inline constexpr std::int32_t playlistChanged = 7;
inline constexpr std::int32_t mediaChanging = 8;
inline constexpr std::int32_t mediaLocating = 9;
inline constexpr std::int32_t mediaConnecting = 10;
inline constexpr std::int32_t mediaLoading = 11;
inline constexpr std::int32_t mediaOpening = 12;
inline constexpr std::int32_t mediaOpen = 13;
} // namespace openState

class Controls {
public:
    virtual ~Controls() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

class Settings {
public:
    virtual ~Settings() = default;
    virtual std::int32_t volume() const = 0;
    virtual void setVolume(std::int32_t volume) = 0;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // Opens the address and, with automatic start, plays it; "" leaves nothing to play.
    virtual void setURL(const QString& url) = 0;
    virtual Controls& controls() = 0;
    virtual Settings& settings() = 0;
    virtual QString status() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual QString uiMode() const = 0;
    // "none": the picture without controls; "invisible": nothing shown.
    virtual void setUiMode(const QString& mode) = 0;
};

} // namespace player
