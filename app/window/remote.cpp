/*
 * Turns the requests of a media remote into clicks on the main window's keys and channel buttons,
 * or into calls of its bringToFront() and exitFromMenu(). The public requests all pass through
 * request(), which drops them while a modal widget is up. The chosen channel is not stored here:
 * chosenChannel() finds it from the caption on the channel line, and stepping, track() and
 * canPlay() rest on that. In the other direction, open states, button clicks and new titles come
 * back to listeners as changed().
 */
#include "app/window/remote.h"

#include "app/window/channellogo.h"
#include "app/window/kovi.h"
#include "channels/catalogue.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "player/media.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace app {

namespace {

// "Artist - Song" as its artist and its song, at the first " - " between two names.
std::pair<QString, QString> artistAndSong(const QString& title) {
    const QLatin1String dash(" - ");
    const qsizetype at = title.indexOf(dash);
    // Covers no dash (-1), a dash at the start (0) and one at the end, which all leave the title
    // whole. "A - B - C" gives the artist "A" and the song "B - C".
    if (at <= 0 || at + dash.size() == title.size())
        return {QString(), title};
    return {title.first(at), title.sliced(at + dash.size())};
}

} // namespace

PlayerRemote::PlayerRemote(Kovi& kovi)
    : m_kovi(kovi) {
    connect(&kovi.media(), &player::Media::OpenStateChange, this, [this](std::int32_t state) {
        // Any state other than mediaOpen counts as not playing.
        m_playing = state == player::openState::mediaOpen;
        emit changed();
    });
    // After the window's own handlers, which were connected first.
    connect(kovi.controls().stopKey, &QAbstractButton::clicked, this,
            [this] { m_playing = false; });
    // Connected after the stop handler above, because Qt calls slots in connection order: a
    // listener that reads isPlaying() on a stop click must find it already false. The search runs
    // once, so it covers just the buttons that exist by now.
    for (platform::PictureButton* button : kovi.findChildren<platform::PictureButton*>())
        connect(button, &QAbstractButton::clicked, this, &MediaRemote::changed);
    connect(&kovi.media(), &player::Media::TitleChange, this, &MediaRemote::changed);
}

template <class F> void PlayerRemote::request(F&& action) {
    if (!QApplication::activeModalWidget())
        platform::runHandler(std::forward<F>(action));
}

void PlayerRemote::bringToFront() {
    request([this] { m_kovi.bringToFront(); });
}

void PlayerRemote::quit() {
    request([this] { m_kovi.exitFromMenu(); });
}

void PlayerRemote::play() {
    request([this] { m_kovi.controls().playKey->click(); });
}

void PlayerRemote::stop() {
    request([this] { m_kovi.controls().stopKey->click(); });
}

void PlayerRemote::playPause() {
    request([this] {
        const Kovi::Controls& controls = m_kovi.controls();
        (m_playing ? controls.stopKey : controls.playKey)->click();
    });
}

void PlayerRemote::next() {
    request([this] { tuneNeighbour(+1); });
}

void PlayerRemote::previous() {
    request([this] { tuneNeighbour(-1); });
}

void PlayerRemote::setVolume(double volume) {
    request([this, volume] {
        // From 0.5 to 0.73 is 2.3 steps, so two clicks up; a change under 0.05 clicks nothing. The
        // explicit this-> is needed because the parameter hides the method.
        const int steps = qRound((volume - this->volume()) * 10);
        for (int i = 0; i < std::abs(steps); ++i)
            (steps > 0 ? m_kovi.controls().volumeUpKey : m_kovi.controls().volumeDownKey)->click();
    });
}

double PlayerRemote::volume() const {
    std::int32_t volume = 0; // without a player there is nothing to hear
    platform::skipOnFailure([&] { volume = m_kovi.media().settings().volume(); });
    return volume / 100.0;
}

platform::MediaRemote::Track PlayerRemote::track() const {
    const channels::ChannelEntry* chosen = chosenChannel();
    if (!chosen)
        return {};
    const QString description = m_kovi.status2().caption();
    const QString streamTitle = m_kovi.media().title();
    if (streamTitle.isEmpty())
        return {chosen->button, description, logoFile(chosen->button), {}, {}};
    const auto [artist, song] = artistAndSong(streamTitle);
    return {chosen->button, song, logoFile(chosen->button), artist, description};
}

void PlayerRemote::tuneNeighbour(int step) {
    const auto list = channels::catalogue();
    const auto count = std::ssize(list);
    const channels::ChannelEntry* chosen = chosenChannel();
    // Adding count keeps the dividend from going negative, as % would keep the sign. With 41
    // channels, a step back from 0 gives (0 - 1 + 41) % 41 = 40, and a step on from 40 gives 82 %
    // 41 = 0.
    const auto index =
        chosen ? (chosen - list.data() + step + count) % count : (step > 0 ? 0 : count - 1);
    // A catalogue position is used directly as a button index, so channelButtons must keep the
    // catalogue's order and length.
    m_kovi.controls().channelButtons[std::size_t(index)]->click();
}

// The channel line is the only record of the chosen channel, and no two descriptions are
// the same.
const channels::ChannelEntry* PlayerRemote::chosenChannel() const {
    const QString shown = m_kovi.status2().caption();
    const auto list = channels::catalogue();
    // The match is exact: any other text on the line means no channel is chosen. The pointer leads
    // into the static table, so it outlives the local span.
    const auto found = std::ranges::find_if(
        list, [&](const channels::ChannelEntry& entry) { return entry.description == shown; });
    return found == list.end() ? nullptr : &*found;
}

} // namespace app
