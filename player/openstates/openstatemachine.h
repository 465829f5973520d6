// The open-state logic of the player component, without the engine or the network: a
// state machine over the opener's and the engine's reports and its own timers. It turns
// one put address into opens (the address, then the entries of the playlists the opener
// reads), has the engine play what an open found to be a stream, maps the reports of the
// current open onto open states and status texts, says so when a stream that plays waits
// for data, opens an address that played again when its stream ends or stalls, and ends
// in open state 6 every open that fails (an address that played: a minute of tries that
// failed, after which the tries go on unseen). A stream that waits for data has its server
// probed, and is opened afresh once the server takes connections again. The title the current
// open's stream names lasts until the next open or a stop.
#pragma once

#include "player/openstates/engineevent.h"
#include "player/openstates/reconnectpolicy.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

namespace player {

// Playlists that name playlists are followed this deep.
inline constexpr int maxPlaylistDepth = 4;
// Engine opens tried for one put address, entries and retries included.
inline constexpr int maxOpensPerAddress = 10;

class OpenStateMachine : public QObject {
    Q_OBJECT
public:
    // Nothing playable within the watchdog time after an address is put (or reconnected
    // to) is a failure of the address, however many entries and redirects it leads to.
    // While other entries wait, one entry gets a quarter of that.
    explicit OpenStateMachine(std::chrono::milliseconds watchdog, ReconnectPolicy reconnect = {},
                              QObject* parent = nullptr);
    ~OpenStateMachine() override;

    // Replaces whatever is open by the address and starts it; "" leaves nothing open.
    void open(const QString& url);
    // Opens the address again unless it is opening, playing or waiting to reconnect.
    void play();
    void stop();

    QString url() const;
    QString status() const;
    QString title() const;

    // The opener's and the engine's reports; those of an earlier open are dropped.
    void handleEvent(const player::EngineEvent& event);

signals:
    void openStateChanged(std::int32_t state);
    // The opener reads the address; what plays stops meanwhile.
    void openRequested(const QString& url, quint64 generation);
    // The engine plays the stream the opener found for this open.
    void playRequested(quint64 generation);
    void stopRequested();
    // The stream of this open has waited for data long enough: the opener asks its server
    // whether it takes a connection (EngineEvent::Kind::Reachable), until bytes come.
    void probeRequested(quint64 generation);
    void titleChanged(const QString& title);

private:
    struct Candidate {
        QString url;
        int depth = 0; // playlists above it
    };
    struct Progress {
        Candidate candidate;
        std::int32_t state = 0; // the highest open state entered
        bool audio = false;
        bool video = false;
        bool playing = false;
        bool waiting = false; // for data, while playing
    };

    void restart();
    void begin(const QString& url);
    void tryNext();
    void startOpen(const Candidate& candidate);
    void fail();
    void giveUp();
    void forgetReconnecting();
    void reconnectLater();
    bool warn();
    void reconnect();
    void showProgress(const QString& text);
    void showTitle(const QString& title);
    QString reconnectingText() const;
    bool enterState(std::int32_t state);
    bool advance(std::int32_t state);

    void onBuffering(int percent);
    void onStreamAdded(EngineEvent::Stream stream);
    void onEnded();
    void onProgress(const player::EngineEvent& event);
    void onData();
    void tellPlaying();
    void onWaiting();
    void probeIfWaiting();
    void onReachable();
    void startPlaying();
    QString waitingText() const;

    void queueEntries(const QStringList& entries, const Candidate& playlist);

    QTimer m_watchdog;        // for the put address
    QTimer m_entryLimit;      // for the current entry, while others wait
    QTimer m_stall;           // nothing shown while playing, since bytes came back
    QTimer m_reconnectWait;   // until the next reconnect try
    QTimer m_waiting;         // nothing shown for a moment: waiting for data
    QTimer m_probe;           // no bytes for a while, while playing
    QElapsedTimer m_begun;    // the put address's latest open from the start
    QElapsedTimer m_lost;     // the stream that played was lost
    QElapsedTimer m_lastData; // bytes of the current open arrived
    ReconnectPolicy m_reconnect;

    QString m_url;
    QString m_status;
    QString m_title;
    bool m_active = false;  // opening, playing or waiting to reconnect
    bool m_played = false;  // the put address played since it was put
    int m_reconnectTry = 0; // under way or waited for; 0 when not reconnecting
    bool m_quiet = false;   // tries after the warning: no open states until one plays
    quint64 m_generation = 0;
    int m_opens = 0;
    QList<Candidate> m_pending;
    Progress m_progress;
};

} // namespace player
