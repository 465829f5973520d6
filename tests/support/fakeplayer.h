// A player whose reports the test chooses: texts and values no real player gives (an
// empty or very long status, a volume at the top of the 32-bit range, odd modes).
#pragma once

#include "player/contract/mediaplayer.h"

#include <QStringList>

class FakePlayer : public player::MediaPlayer, public player::Controls, public player::Settings {
public:
    QString statusText;
    std::int32_t reportedVolume = 50;
    QString mode = QStringLiteral("none");
    QStringList calls;

    void setURL(const QString& url) override { calls << QStringLiteral("URL=") + url; }
    Controls& controls() override { return *this; }
    Settings& settings() override {
        calls << QStringLiteral("settings");
        return *this;
    }
    QString status() const override { return statusText; }
    void setFullScreen(bool on) override { calls << QStringLiteral("fullScreen=%1").arg(on); }
    QString uiMode() const override { return mode; }
    void setUiMode(const QString& m) override {
        calls << QStringLiteral("uiMode=") + m;
        mode = m;
    }
    void play() override { calls << QStringLiteral("play"); }
    void stop() override { calls << QStringLiteral("stop"); }
    std::int32_t volume() const override { return reportedVolume; }
    void setVolume(std::int32_t v) override { calls << QStringLiteral("volume=%1").arg(v); }
};
