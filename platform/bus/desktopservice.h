// The program on the desktop's session bus: the name that makes it one instance, and the
// media player that the desktop's media keys and player panels drive. The bus frees the
// name of a process that ends in any way, so a killed instance never stops the next start.
#pragma once

#include "platform/bus/mediaremote.h"

#include <memory>

namespace platform {

namespace mpris {
struct PlayerObject;
}

class DesktopService : public QObject {
    Q_OBJECT
public:
    DesktopService();
    ~DesktopService() override;

    // Makes this process the program's one instance. False when another one runs: it has
    // been asked to bring its main window to the front, and this process should end now.
    // Without a session bus, every start runs alone.
    bool claimInstance();

    // From now on the desktop drives `remote` and hears of its changes.
    void publish(MediaRemote& remote);

private:
    struct Shown {
        bool playing = false;
        bool canPlay = false;
        double volume = 0.0;
        MediaRemote::Track track;
    };
    void announceChanges();

    std::unique_ptr<mpris::PlayerObject> m_object;
    Shown m_shown; // what the desktop was told last: at first, what it sees before publish
};

} // namespace platform
