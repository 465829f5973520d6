// Channels on the loopback stream server for the switching tests, of every kind the
// catalogue holds (live http, MMS over HTTP, an ASX playlist, a playlist page), and a
// panel of picture buttons that tunes the player component to them, as channel buttons do.
#pragma once

#include "tests/support/streamserverfixture.h"

#include <QList>
#include <QRandomGenerator>
#include <QWidget>

namespace player {
class Media;
}
namespace platform {
class PictureButton;
}

namespace testing {

struct LoopbackChannel {
    QString address;    // what the button puts
    QString streamPath; // the path of the stream that then plays
    bool mmsh = false;  // MMS over HTTP
};

class LoopbackChannels {
public:
    LoopbackChannels();
    bool start();
    QString errorString() const { return m_server.errorString(); }
    const QList<LoopbackChannel>& channels() const { return m_channels; }
    const StreamServer& server() const { return m_server; }

private:
    StreamServer m_server;
    QList<LoopbackChannel> m_channels;
};

class ChannelPanel : public QWidget {
public:
    ChannelPanel(const QList<LoopbackChannel>& channels, player::Media& media, QWidget* parent);
    // Clicks count buttons, 5 to 50 ms apart, going on from the clicks before, and returns
    // the channel clicked last.
    int clickRapidly(int count);

private:
    QList<platform::PictureButton*> m_buttons;
    QRandomGenerator m_random{20240229}; // the same clicks every run
};

// How many clicks a switching test makes: AMBRIO_SWITCHES, or the default.
int switchCount(int fallback);

} // namespace testing
