// The main window: 41 channel buttons in eight frames around the television panel, the
// player on the set's screen, the transport keys on its bezel and two status lines.
#pragma once

#include "about/aboutwindow.h"
#include "app/window/exit.h"
#include "platform/window/runtime.h"

#include <QWidget>

#include <memory>
#include <vector>

class Logo;
class QSessionManager;

namespace app {
class PlayerRemote;
}
namespace platform {
class Label;
class PictureBox;
class PictureButton;
} // namespace platform
namespace player {
class Media;
struct MediaOptions;
} // namespace player
namespace tray {
class TrayIcon;
}

class Kovi : public QWidget {
    Q_OBJECT
public:
    explicit Kovi(player::MediaOptions mediaOptions);
    ~Kovi() override;

    // The controls the handlers act on, as the layout built them.
    struct Controls {
        platform::PictureButton* playKey = nullptr;
        platform::PictureButton* stopKey = nullptr;
        platform::PictureButton* fullScreenKey = nullptr;
        platform::PictureButton* volumeUpKey = nullptr;
        platform::PictureButton* volumeDownKey = nullptr;
        platform::PictureButton* pictureKey = nullptr;
        platform::PictureButton* siteArea = nullptr;
        platform::PictureButton* aboutArea = nullptr;
        platform::PictureButton* siteInFileBrowserButton = nullptr;
        platform::PictureButton* aboutButton = nullptr;
        std::vector<platform::PictureButton*> channelButtons; // in the catalogue's order
    };
    const Controls& controls() const { return m_controls; }

    // The load handler: the start-up sequence, run once before the window is first shown.
    void load(const platform::ActionProbe& probe = {});

    platform::Label& status() { return *m_status; }
    platform::Label& status2() { return *m_status2; }
    player::Media& media() { return *m_media; }
    // The about window while it exists, else null.
    about::AboutWindow* aboutWindow() const { return m_about.window(); }
    // Builds the about window if needed and shows it without an owner, without blocking.
    void showAbout() { m_about.show(); }

    // The notification icon (kovi_tray.cpp) and the exit (kovi_exit.cpp).
    const tray::TrayIcon& trayIcon() const { return *m_tray; }
    void setExitEnding(app::ExitEnding ending) { m_exitEnding = std::move(ending); }
    // The tray's Open, then in front of the other windows.
    void bringToFront();
    // The tray's Exit: the question every way out asks, then on Yes the exit sequence.
    void exitFromMenu();
    // What the desktop's media controls drive; the window's own keys drive it too.
    app::PlayerRemote& remote() { return *m_remote; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout(player::MediaOptions mediaOptions);
    QList<QWidget*> buildChannelFrames();
    void buildPanel();
    void connectHandlers();
    void connectAboutHandlers();
    void buildTray();
    void connectExitHandlers();
    void connectKeys();
    void restoreFromTray();
    void endOfSession(QSessionManager& manager);
    void exitSequence();
    Logo& logo();

    platform::PictureBox* m_picture1 = nullptr;
    player::Media* m_media = nullptr;
    platform::Label* m_status = nullptr;
    platform::Label* m_status2 = nullptr;
    QWidget* m_picHook = nullptr;
    platform::PictureBox* m_imgPlay = nullptr;
    Controls m_controls;
    about::AboutWindowHolder m_about;
    tray::TrayIcon* m_tray = nullptr;
    std::unique_ptr<Logo> m_logo;
    std::unique_ptr<app::PlayerRemote> m_remote;
    app::ExitEnding m_exitEnding = app::processEnding();
};
