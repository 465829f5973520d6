/*
 * Connects the main window's controls to their handlers and runs its start-up steps. The layout
 * comes first, because the connections find buttons by object name and the handlers use the label
 * and player pointers it sets. load then puts labels, player and about window into their starting
 * state.
 */
#include "kovi.h"

#include "catalogue.h"
#include "label.h"
#include "statusdisplay.h"
#include "transport.h"
#include "tuning.h"
#include "widgets.h"

Kovi::Kovi(player::MediaOptions mediaOptions) {
    buildLayout(std::move(mediaOptions));
    connectHandlers();
    connectAboutHandlers();
}

void Kovi::connectHandlers() {
    using platform::handler;
    // The slots keep a reference to the entry, so the catalogue's entries must outlive the window.
    for (const channels::ChannelEntry& entry : channels::catalogue()) {
        // The name is the one buildChannelFrames gave the button. The search goes through nested
        // children, so the frames in between do not matter.
        auto* button = findChild<platform::PictureButton*>(QString::fromLatin1(entry.button.data(), qsizetype(entry.button.size())));
        connect(button, &QAbstractButton::clicked, this,
                handler([this, &entry] { channels::tune(entry, *m_status2, *m_media); }));
    }
    connect(m_media, &player::Media::OpenStateChange, this, [this](std::int32_t state) {
        platform::runHandler([&] { player::showOpenState(state, *m_status, *m_media); });
    });

    // Names must match those in buildPanel letter for letter, "fullcreen" included; for an unknown
    // name findChild returns null and nothing is connected.
    const auto key = [this](const char* name, auto action) {
        connect(findChild<platform::PictureButton*>(QString::fromLatin1(name)), &QAbstractButton::clicked,
                this, handler([this, action] { action(*m_media, *m_status); }));
    };
    key("play", player::transport::play);
    key("stop", player::transport::stop);
    // The lambda drops the label, which fullScreen does not take, to fit the two-argument call in
    // key.
    key("fullcreen", [](player::MediaPlayer& media, platform::Label&) { player::transport::fullScreen(media); });
    key("cong", player::transport::volumeUp);
    key("tru", player::transport::volumeDown);
    key("turnoff", [](player::MediaPlayer& media, platform::Label&) { player::transport::pictureOnOff(media); });
}

void Kovi::load(const platform::UnitProbe& probe) {
    using namespace platform::colour;
    // The units run on pointers set by buildLayout. Hiding the about window builds it, so it
    // exists before its first show. The status colour set here lasts until showOpenState sets its
    // own.
    const platform::Unit units[] = {
        // step 1: the tray icon's record and its add call, eight units (tray)
        {"status2.bold", [this] { m_status2->setBold(true); }},
        {"status2.colour", [this] { m_status2->setForeColour(blue); }},
        {"about", [this] { m_about.hide(); }},
        // step 5: the farewell splash, built hidden (exit)
        {"media.uiMode", [this] { m_media->setUiMode(QStringLiteral("none")); }},
        {"media.fullScreen", [this] { m_media->setFullScreen(false); }},
        {"status.colour", [this] { m_status->setForeColour(buttonText); }},
        {"status.bold", [this] { m_status->setBold(true); }},
        {"status.caption", [this] { m_status->setCaption(QString()); }},
        {"media.URL", [this] { m_media->setURL(QString()); }},
    };
    platform::runUnits(units, probe);
}
