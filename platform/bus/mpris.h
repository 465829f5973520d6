// The media player interfaces of the desktop's session bus (MPRIS 2), through which the
// media keys and the desktop's player panels drive a player, over a MediaRemote. A live
// channel has no position, rate, shuffle or loop: the player says so (CanSeek false, the
// rate fixed at 1, no shuffle or loop property) and ignores requests for them. It can play
// only once a channel is chosen, as the window's play key does.
#pragma once

#include "platform/bus/mediaremote.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace platform::mpris {

inline constexpr char serviceName[] = "org.mpris.MediaPlayer2.ambrio";
inline constexpr char objectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char playerInterface[] = "org.mpris.MediaPlayer2.Player";

// The object on the bus. Until the program has published its remote, requests are ignored
// and the player shows nothing chosen.
struct PlayerObject : QObject {
    MediaRemote* remote = nullptr;

    template <class F> void act(F&& request) {
        if (remote)
            request(*remote);
    }
};

QString playbackStatus(bool playing);
QVariantMap metadata(const MediaRemote::Track& track);

class Root : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit Root(PlayerObject& object);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Ambrio"); }
    QString desktopEntry() const { return QStringLiteral("ambrio"); }
    // It opens only its own channels.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    PlayerObject& m_object;
};

class Player : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ cannot)
    Q_PROPERTY(bool CanSeek READ cannot)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit Player(PlayerObject& object);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const { return 0; }
    bool canPlay() const;
    bool canControl() const { return true; }
    bool cannot() const { return false; }

signals:
    // Part of the interface, which clients introspect; a live channel never jumps, so it is
    // never sent.
    void Seeked(qlonglong Position);

public slots:
    void Next();
    void Previous();
    void Pause() {}
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

private:
    PlayerObject& m_object;
};

} // namespace platform::mpris
