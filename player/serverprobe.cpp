#include "player/serverprobe.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <chrono>

namespace player {
namespace {

// A try a half-second: the network's return is seen within that, and a dropped SYN,
// which the system sends again only a second later, holds no try longer.
constexpr auto tryPeriod = std::chrono::milliseconds(500);

} // namespace

ServerProbe::ServerProbe() {
    m_tries.setInterval(tryPeriod);
    connect(&m_tries, &QTimer::timeout, this, &ServerProbe::tryConnect);
}

ServerProbe::~ServerProbe() {
    stop();
}

void ServerProbe::start(const QHostAddress& address, quint16 port) {
    if (isActive())
        return;
    m_address = address;
    m_port = port;
    m_tries.start();
    tryConnect();
}

void ServerProbe::stop() {
    m_tries.stop();
    dropTry();
}

bool ServerProbe::isActive() const {
    return m_tries.isActive();
}

void ServerProbe::tryConnect() {
    dropTry();
    m_try = new QTcpSocket(this);
    m_try->setProxy(QNetworkProxy::NoProxy);
    connect(m_try, &QTcpSocket::connected, this, [this] {
        stop();
        emit reached();
    });
    // A refusal leaves the next try to its time.
    m_try->connectToHost(m_address, m_port);
}

void ServerProbe::dropTry() {
    if (!m_try)
        return;
    m_try->disconnect(this);
    m_try->abort();
    m_try->deleteLater(); // it may be the sender of the signal being handled
    m_try = nullptr;
}

} // namespace player
