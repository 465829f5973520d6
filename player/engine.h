// What the player component asks of the engine that plays for it: the streams the opener
// found, as bytes. The program plays through VlcEngine; the main window's tests give the
// component an engine of their own.
#pragma once

#include "player/openstates/engineevent.h"
#include "player/stream/feedpipe.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace player {

// Where pictures can be shown by the engine itself, on its picture thread, with no paint
// of the component's. Every member is safe to call from any thread.
class PictureScreen {
public:
    virtual ~PictureScreen() = default;
    // A 32-bit RGB picture to decode into, made for this screen; a null image where it
    // makes none (the engine then makes its own).
    virtual QImage make(QSize size) = 0;
    // Shows a picture from make() and returns once its pixels may change again; false
    // where it did not show it (pictureChanged then asks the component to paint it).
    virtual bool show(const QImage& picture) = 0;
};

class Engine : public QObject {
    Q_OBJECT
public:
    // An open is under way: what plays stops, and the engine makes ready to play while the
    // server is asked.
    virtual void prepare() = 0;
    // Replaces what plays by the stream in the pipe, in its format; the reports of this
    // open carry generation.
    virtual void play(std::shared_ptr<FeedPipe> stream, quint64 generation) = 0;
    virtual void stop() = 0;
    // 0..100; kept and applied again whenever playback starts.
    virtual void setVolume(int volume) = 0;
    // The latest picture at the stream's display size (its own size, with square pixels);
    // null when there is none.
    virtual QImage picture() const = 0;
    // New pictures go to this screen from now on; nullptr: to pictureChanged alone.
    virtual void setScreen(std::shared_ptr<PictureScreen>) {}

signals:
    // On the thread that created the engine.
    void eventArrived(const player::EngineEvent& event);
    // A picture to paint: one the screen did not show, or one that changes what lies
    // around it (the first of an open, one of another size).
    void pictureChanged();
};

// Makes an engine with these extra arguments; nullptr when it cannot be made.
using EngineFactory = std::function<std::unique_ptr<Engine>(const QStringList& arguments)>;

} // namespace player
