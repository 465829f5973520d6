// Asks a stream's server, while the stream waits for data, whether it takes a TCP
// connection: the first try that connects tells that the network is back, and that the
// stream's own connection only waits on TCP's retransmission back-off (docs/design.md,
// "Stalls"). Nothing but the connect goes out, always straight to the one address.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace player {

class ServerProbe : public QObject {
    Q_OBJECT
public:
    ServerProbe();
    ~ServerProbe() override;

    // Tries the address now and then until a try connects or stop() is called; a try that
    // has not connected by the next is given up.
    void start(const QHostAddress& address, quint16 port);
    void stop();
    bool isActive() const;

signals:
    // A try connected; the probe has stopped.
    void reached();

private:
    void tryConnect();
    void dropTry();

    QTimer m_tries;
    QHostAddress m_address;
    quint16 m_port = 0;
    QTcpSocket* m_try = nullptr; // the try under way
};

} // namespace player
