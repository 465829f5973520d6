// The probe of a stream's server against a real listener on loopback: it connects once the
// server listens, tries on while the port refuses, and sends nothing once stopped.
#include "player/serverprobe.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using player::ServerProbe;

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);

// A port nothing listens on, which the system answers with a refusal.
quint16 refusingPort() {
    QTcpServer server;
    return server.listen(loopback) ? server.serverPort() : 0;
}

} // namespace

class ServerProbeTest : public QObject {
    Q_OBJECT

private slots:
    void reachesAListeningServer();
    void triesOnUntilTheServerListens();
    void stoppedProbeSendsNothing();
};

void ServerProbeTest::reachesAListeningServer() {
    QTcpServer server;
    QVERIFY(server.listen(loopback));
    ServerProbe probe;
    QSignalSpy reached(&probe, &ServerProbe::reached);
    probe.start(loopback, server.serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(reached.size(), 1, 5000);
    QVERIFY(!probe.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket* const accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    // The probe hangs up at once, without a byte.
    QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(accepted->readAll(), QByteArray());
}

// Refused tries go on, one a half-second: the server is reached within that of listening.
void ServerProbeTest::triesOnUntilTheServerListens() {
    const quint16 port = refusingPort();
    QVERIFY(port != 0);
    ServerProbe probe;
    QSignalSpy reached(&probe, &ServerProbe::reached);
    probe.start(loopback, port);
    QElapsedTimer refused;
    refused.start();
    QTRY_VERIFY_WITH_TIMEOUT(refused.elapsed() >= 1200, 5000); // past two tries
    QCOMPARE(reached.size(), 0);
    QVERIFY(probe.isActive());
    QTcpServer server;
    QVERIFY(server.listen(loopback, port));
    QElapsedTimer listening;
    listening.start();
    QTRY_COMPARE_WITH_TIMEOUT(reached.size(), 1, 5000);
    qInfo("reached %lld ms after the server listened", listening.elapsed());
    QVERIFY2(listening.elapsed() < 800, qPrintable(QString::number(listening.elapsed())));
}

void ServerProbeTest::stoppedProbeSendsNothing() {
    const quint16 port = refusingPort();
    QVERIFY(port != 0);
    ServerProbe probe;
    QSignalSpy reached(&probe, &ServerProbe::reached);
    probe.start(loopback, port);
    probe.stop();
    QVERIFY(!probe.isActive());
    QTcpServer server;
    QVERIFY(server.listen(loopback, port));
    QElapsedTimer listening;
    listening.start();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || listening.elapsed() >= 1500,
                             5000); // three tries' time
    QVERIFY(!server.hasPendingConnections());
    QCOMPARE(reached.size(), 0);
}

QTEST_GUILESS_MAIN(ServerProbeTest)
#include "tst_serverprobe.moc"
