// The player component: a widget that plays stream addresses through its engine and emits
// OpenStateChange on the user-interface thread. When it has no engine (none was given, or
// the engine could not be created), every operation of MediaPlayer throws
// error::componentUnavailable.
#pragma once

#include "player/contract/mediaplayer.h"
#include "player/engine.h"
#include "player/openstates/reconnectpolicy.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

namespace player {

struct MediaOptions {
    // Nothing playable within this time after an open ends in open state 6.
    std::chrono::milliseconds watchdog{20000};
    ReconnectPolicy reconnect;
    // The engine that plays (VlcEngine::create in the program).
    EngineFactory engine;
    // Its extra arguments (tests choose a silent audio output, for example).
    QStringList engineArguments;
};

class Media : public QWidget, public MediaPlayer {
    Q_OBJECT
public:
    explicit Media(QWidget* parent = nullptr, MediaOptions options = {});
    ~Media() override;

    void setURL(const QString& url) override;
    Controls& controls() override;
    Settings& settings() override;
    QString status() const override;
    void setFullScreen(bool fullScreen) override;
    QString uiMode() const override;
    // "none", "invisible", "full" or "mini" (any letter case; "full" and "mini" show the
    // picture as "none" does); any other mode throws error::invalidArgument.
    void setUiMode(const QString& mode) override;

    QString url() const;
    // What the stream playing names as its title ("Artist - Song"), as plain text; empty
    // when it names none, and after a new address or a stop.
    QString title() const;
    bool isFullScreen() const;
    // The latest picture at the stream's display size (its own size, with square pixels);
    // null before the first one.
    QImage picture() const;

signals:
    void OpenStateChange(std::int32_t newState);
    void TitleChange(const QString& title);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace player
