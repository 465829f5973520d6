// What the player component asks of the engine that plays for it. The program plays
// through VlcEngine; the main window's tests give the component an engine of their own.
#pragma once

#include "player/engineevent.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace player {

class Engine : public QObject {
    Q_OBJECT
public:
    // Replaces what is open by the address; the reports of this open carry generation.
    virtual void open(const QString& url, quint64 generation) = 0;
    virtual void stop() = 0;
    // 0..100; kept and applied again whenever playback starts.
    virtual void setVolume(int volume) = 0;
    // The latest picture, cropped to the stream's size; null when there is none.
    virtual QImage picture() const = 0;

signals:
    // On the thread that created the engine.
    void eventArrived(const player::EngineEvent& event);
    void pictureChanged();
};

// Makes an engine with these extra arguments; nullptr when it cannot be made.
using EngineFactory = std::function<std::unique_ptr<Engine>(const QStringList& arguments)>;

} // namespace player
