// What the desktop's media controls do with the main window: each request does what the
// window's own control for it does, a click on a key or on a channel, or the tray's Open
// or Exit, so that a remote never takes a way round the window's handlers. While a
// question or a message holds the program, the remote is ignored, as the window is.
#pragma once

#include "platform/bus/mediaremote.h"

class Kovi;
namespace channels {
struct ChannelEntry;
}

namespace app {

class PlayerRemote final : public platform::MediaRemote {
    Q_OBJECT
public:
    explicit PlayerRemote(Kovi& kovi);

    void bringToFront() override;
    void quit() override;
    void play() override;
    void stop() override;
    void playPause() override;
    // The next or the previous channel in the catalogue's order, round from the end to the
    // start; from nothing chosen, the first or the last.
    void next() override;
    void previous() override;
    // Clicks of the volume keys, ten points each, as many as come nearest to it.
    void setVolume(double volume) override;

    bool isPlaying() const override { return m_playing; }
    // The play key plays the chosen channel, and nothing before one is chosen.
    bool canPlay() const override { return chosenChannel() != nullptr; }
    double volume() const override;
    // The channel whose description the channel line shows, with its logo. While its
    // stream names a title, that is the track's, the description its album, and a title
    // that reads "Artist - Song" names the artist.
    Track track() const override;

private:
    template <class F> void request(F&& action);
    void tuneNeighbour(int step);
    const channels::ChannelEntry* chosenChannel() const;

    Kovi& m_kovi;
    bool m_playing = false; // from the open states, and the stop key, which reports none
};

} // namespace app
