/*
 * Supplies player options whose engine accepts every call, does nothing and returns a null
 * picture.
 */
#include "tests/support/silentengine.h"

namespace testing {
namespace {

class SilentEngine : public player::Engine {
public:
    void prepare() override {}
    void play(std::shared_ptr<player::FeedPipe>, quint64) override {}
    void stop() override {}
    void setVolume(int) override {}
    QImage picture() const override { return {}; }
};

} // namespace

player::MediaOptions silentOptions() {
    player::MediaOptions options;
    // The engine arguments are ignored, and each call builds a new engine.
    options.engine = [](const QStringList&) { return std::make_unique<SilentEngine>(); };
    return options;
}

} // namespace testing
