// libVLC behind one instance and one media player, created once and reused for every
// open. The libVLC calls that can block run in order on a worker thread of the engine;
// libVLC's own callbacks copy and post, and never wait on the worker. A call that does
// not return in time costs that instance, not the engine: it is left to its thread, and
// a fresh one takes the latest stream (a few at most are left so; then plays fail). Reports
// arrive as eventArrived on the thread that created the engine. libVLC gets only the bytes
// of the streams it is given, never an address.
#pragma once

#include "player/engine.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace player {

class VlcEngine : public Engine {
    Q_OBJECT
public:
    // nullptr when libVLC cannot be created (no plugins, an argument it refuses).
    static std::unique_ptr<VlcEngine> create(const QStringList& extraArguments);
    // Starts making libVLC at once on a thread of its own, while the caller goes on (to
    // build its window): the factory's first call with these arguments then takes it, as
    // create() would have made it. Call with the application object made.
    static EngineFactory prepare(const QStringList& extraArguments);
    // Waits a bounded time for libVLC to stop and go; a libVLC that hangs is left behind.
    ~VlcEngine() override;

    void prepare() override;
    void play(std::shared_ptr<FeedPipe> stream, quint64 generation) override;
    void stop() override;
    // 0..100; kept and applied again whenever playback starts.
    void setVolume(int volume) override;

    // The latest picture at the stream's display size (its own size, with square pixels);
    // null when there is none.
    QImage picture() const override;
    void setScreen(std::shared_ptr<PictureScreen> screen) override;

private:
    struct Core;
    struct PlayRequest {
        std::shared_ptr<FeedPipe> stream;
        quint64 generation;
    };
    VlcEngine(QStringList arguments, std::shared_ptr<Core> core);
    // The engine that takes this core over and runs it; nullptr for none.
    static std::unique_ptr<VlcEngine> adopt(QStringList arguments, std::shared_ptr<Core> core);
    void run(std::shared_ptr<Core> core);
    void disconnectCore();
    void watchWorker();
    void replaceStuckCore();
    template <class PlaybackCommand> void command(PlaybackCommand next);

    const QStringList m_arguments;
    std::shared_ptr<Core> m_core;
    std::thread m_worker;
    QTimer m_workerCheck;                    // while the worker has work
    std::optional<PlayRequest> m_latestPlay; // until the next open or a stop
    int m_volume = 50;
    std::shared_ptr<PictureScreen> m_screen;
    // Instances left to calls that did not return, still alive.
    std::shared_ptr<std::atomic<int>> m_abandoned = std::make_shared<std::atomic<int>>(0);
};

} // namespace player
