// The main window: 41 channel buttons in eight frames around the television panel, the
// player on the set's screen, the transport keys on its bezel and two status lines.
#pragma once

#include "aboutwindow.h"
#include "media.h"
#include "runtime.h"

#include <QWidget>

namespace platform {
class Label;
class PictureBox;
class PictureButton;
} // namespace platform

class Kovi : public QWidget {
    Q_OBJECT
public:
    explicit Kovi(player::MediaOptions mediaOptions = {});

    // The load handler: the start-up sequence, run once before the window is first shown.
    void load(const platform::UnitProbe& probe = {});

    platform::Label& status() { return *m_status; }
    platform::Label& status2() { return *m_status2; }
    player::Media& media() { return *m_media; }
    // The about window while it exists, else null.
    about::AboutWindow* aboutWindow() const { return m_about.window(); }
    // Builds the about window if needed and shows it without an owner, without blocking.
    void showAbout() { m_about.show(); }

private:
    void buildLayout(player::MediaOptions mediaOptions);
    void buildChannelFrames();
    void buildPanel();
    void connectHandlers();
    void connectAboutHandlers();

    platform::PictureBox* m_picture1 = nullptr;
    player::Media* m_media = nullptr;
    platform::Label* m_status = nullptr;
    platform::Label* m_status2 = nullptr;
    QWidget* m_picHook = nullptr;
    QWidget* m_imgPlay = nullptr;
    about::AboutWindowHolder m_about;
};
