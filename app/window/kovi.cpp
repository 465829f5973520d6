/*
 * Puts the main window together and ties its controls to the handlers that act on the player and
 * the two status lines. The constructor's order matters: the layout creates the buttons, labels
 * and player that the later steps connect to, and the two hidden widgets the tray icon is given.
 * load() comes afterwards, since it needs the tray icon and the finished controls.
 */
#include "app/window/kovi.h"

#include "app/handlers/statusdisplay.h"
#include "app/handlers/transport.h"
#include "app/handlers/tuning.h"
#include "app/window/logo.h"
#include "app/window/remote.h"
#include "channels/catalogue.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "player/media.h"
#include "tray/trayicon.h"

Kovi::Kovi(player::MediaOptions mediaOptions) {
    buildLayout(std::move(mediaOptions));
    connectHandlers();
    connectAboutHandlers();
    buildTray();
    connectExitHandlers();
    // After the window's own handlers, which it follows.
    m_remote = std::make_unique<app::PlayerRemote>(*this);
    connectKeys();
}

// Defined here, where Logo and PlayerRemote are complete types, as the unique_ptr members need to
// delete them.
Kovi::~Kovi() = default;

void Kovi::connectHandlers() {
    using platform::handlerSlot;
    const auto catalogue = channels::catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const channels::ChannelEntry& entry = catalogue[i];
        // Button i belongs to catalogue entry i, as buildChannelFrames stored it. The slot keeps a
        // reference to the entry, not a copy, so the entry must outlive the window.
        connect(m_controls.channelButtons[i], &QAbstractButton::clicked, this,
                handlerSlot([this, &entry] { app::tune(entry, *m_status2, *m_media); }));
    }
    connect(m_media, &player::Media::OpenStateChange, this, [this](std::int32_t state) {
        platform::runHandler([&] { app::showOpenState(state, *m_status, *m_media); });
    });

    // Each action gets the player and the status line; those that take the player alone are
    // wrapped in a lambda that drops the label.
    const auto key = [this](platform::PictureButton* button, auto action) {
        connect(button, &QAbstractButton::clicked, this,
                handlerSlot([this, action] { action(*m_media, *m_status); }));
    };
    key(m_controls.playKey, app::transport::play);
    key(m_controls.stopKey, app::transport::stop);
    key(m_controls.fullScreenKey,
        [](player::MediaPlayer& media, platform::Label&) { app::transport::fullScreen(media); });
    key(m_controls.volumeUpKey, app::transport::volumeUp);
    key(m_controls.volumeDownKey, app::transport::volumeDown);
    key(m_controls.pictureKey,
        [](player::MediaPlayer& media, platform::Label&) { app::transport::pictureOnOff(media); });
}

void Kovi::load(const platform::ActionProbe& probe) {
    using namespace platform::colour;
    // step 1: the tray icon's record, field by field, and its add call
    std::vector<platform::NamedAction> actions = m_tray->addIconActions();
    // These lambdas are only queued here, behind the tray's actions. The "logo" step is there for
    // its side effect: the first call of logo() builds the splash, so the exit sequence finds it
    // ready.
    actions.insert(actions.end(),
                   {
                       {"status2.bold", [this] { m_status2->setBold(true); }},
                       {"status2.colour", [this] { m_status2->setForeColour(blue); }},
                       {"about", [this] { m_about.hide(); }},
                       {"logo", [this] { logo(); }},
                       {"media.uiMode", [this] { m_media->setUiMode(QStringLiteral("none")); }},
                       {"media.fullScreen", [this] { m_media->setFullScreen(false); }},
                       {"status.colour", [this] { m_status->setForeColour(buttonText); }},
                       {"status.bold", [this] { m_status->setBold(true); }},
                       {"status.caption", [this] { m_status->setCaption(QString()); }},
                       {"media.URL", [this] { m_media->setURL(QString()); }},
                   });
    platform::runSkippingFailures(actions, probe);
}
