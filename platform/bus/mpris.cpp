/*
 * Answers the desktop's property reads and method calls by passing them to the MediaRemote that
 * the shared PlayerObject points to. While that pointer is null, act() drops requests, and reads
 * give a stopped player with no track and volume 0. DesktopService builds its change signals with
 * the same playbackStatus() and metadata() functions, so a signal and a read describe a state
 * alike.
 */
#include "platform/bus/mpris.h"

#include <algorithm>
#include <cmath>

namespace platform::mpris {

QString playbackStatus(bool playing) {
    return playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap metadata(const MediaRemote::Track& track) {
    const QString trackId = QStringLiteral("mpris:trackid");
    // Without a track, the id alone is sent, set to the path that MPRIS reserves for "no track".
    if (track.id.isEmpty())
        return {{trackId, QVariant::fromValue(QDBusObjectPath(
                              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    // MPRIS wants the id as an object path, not as a string, hence the wrapped QDBusObjectPath.
    QVariantMap shown{{trackId, QVariant::fromValue(
                                    QDBusObjectPath(QStringLiteral("/ambrio/track/") + track.id))},
                      {QStringLiteral("xesam:title"), track.title}};
    if (!track.art.isEmpty())
        shown.insert(QStringLiteral("mpris:artUrl"), track.art.toString());
    if (!track.artist.isEmpty())
        shown.insert(QStringLiteral("xesam:artist"), QStringList{track.artist});
    if (!track.album.isEmpty())
        shown.insert(QStringLiteral("xesam:album"), track.album);
    return shown;
}

// The object is also the QObject parent: that attaches the adaptor for export and deletes it
// together with the object.
Root::Root(PlayerObject& object)
    : QDBusAbstractAdaptor(&object)
    , m_object(object) {}

void Root::Raise() {
    m_object.act([](MediaRemote& remote) { remote.bringToFront(); });
}

// The caller has its answer at once; the question that follows may take the user a while.
void Root::Quit() {
    // The remote is looked up when the queued call runs, so one that is gone by then is skipped.
    QMetaObject::invokeMethod(
        &m_object, [this] { m_object.act([](MediaRemote& remote) { remote.quit(); }); },
        Qt::QueuedConnection);
}

Player::Player(PlayerObject& object)
    : QDBusAbstractAdaptor(&object)
    , m_object(object) {}

QString Player::playbackStatus() const {
    // Qualified, because the member function hides the free one of the same name.
    return mpris::playbackStatus(m_object.remote && m_object.remote->isPlaying());
}

QVariantMap Player::metadata() const {
    return mpris::metadata(m_object.remote ? m_object.remote->track() : MediaRemote::Track{});
}

bool Player::canPlay() const {
    return m_object.remote && m_object.remote->canPlay();
}

double Player::volume() const {
    return m_object.remote ? m_object.remote->volume() : 0.0;
}

void Player::setVolume(double volume) {
    // clamp() would let NaN through, since comparisons with it are false. Other values are
    // limited: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    if (std::isnan(volume))
        return;
    m_object.act([&](MediaRemote& remote) { remote.setVolume(std::clamp(volume, 0.0, 1.0)); });
}

void Player::Next() {
    m_object.act([](MediaRemote& remote) { remote.next(); });
}

void Player::Previous() {
    m_object.act([](MediaRemote& remote) { remote.previous(); });
}

void Player::PlayPause() {
    m_object.act([](MediaRemote& remote) { remote.playPause(); });
}

void Player::Stop() {
    m_object.act([](MediaRemote& remote) { remote.stop(); });
}

// Passed on without asking canPlay(); what happens with no channel chosen is left to the remote.
void Player::Play() {
    m_object.act([](MediaRemote& remote) { remote.play(); });
}

} // namespace platform::mpris
