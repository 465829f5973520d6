// The program as the desktop's media controls see it: the media keys, the desktop's player
// panel, any other remote. The program implements it; the desktop service publishes it.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

class MediaRemote : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Track {
        QString id; // letters and digits, the same each time this track is chosen
        QString title;
        QUrl art;       // a local file that lies there as long as the program; empty for none
        QString artist; // empty for none
        QString album;  // empty for none
        bool operator==(const Track&) const = default;
    };

    virtual void bringToFront() = 0; // the main window, in front of the others
    virtual void quit() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void playPause() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void setVolume(double volume) = 0; // 0.0 to 1.0

    virtual bool isPlaying() const = 0;
    // Whether play() would play.
    virtual bool canPlay() const = 0;
    virtual double volume() const = 0;
    // Empty before a track is chosen.
    virtual Track track() const = 0;

signals:
    // Whether it plays or can play, its volume or its track may have changed.
    void changed();
};

} // namespace platform
