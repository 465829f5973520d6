// Names under .invalid never resolve (RFC 6761): the feed fails an open of one at once and
// asks no name server about it. The test runs in a network namespace of its own whose one
// name server is the test's (LOOPBACK_DNS): it records every question and answers that
// there is no such name.
#include "player/stream/feed.h"
#include "tests/support/streamserverfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <atomic>

using player::Feed;
using player::FeedPipe;

namespace {

constexpr qsizetype dnsHeaderSize = 12;
constexpr quint16 dnsPort = 53;

// Where the name of a DNS query's question ends (past its root label), or -1.
qsizetype questionNameEnd(const QByteArray& query) {
    qsizetype at = dnsHeaderSize;
    while (at < query.size()) {
        const int length = quint8(query[at]);
        if (length == 0)
            return at + 1;
        if (length > 63)
            return -1; // a compression pointer has no place in a question
        at += 1 + length;
    }
    return -1;
}

// The name a DNS query asks about, dotted; empty when it is no query.
QString questionName(const QByteArray& query) {
    const qsizetype end = questionNameEnd(query);
    if (end < 0)
        return {};
    QStringList labels;
    for (qsizetype at = dnsHeaderSize; at + 1 < end; at += 1 + quint8(query[at]))
        labels.append(QString::fromLatin1(query.mid(at + 1, quint8(query[at]))));
    return labels.join(u'.');
}

// "No such name" for query: its header marked as an answer with NXDOMAIN, and its
// question alone.
QByteArray noSuchName(const QByteArray& query) {
    const qsizetype end = questionNameEnd(query) + 4; // type and class
    if (end < 4 || end > query.size())
        return {};
    QByteArray answer = query.first(end);
    answer[2] = char(quint8(answer[2]) | 0x80); // an answer
    answer[3] = char(3);                        // NXDOMAIN
    answer.replace(6, 6, QByteArray(6, '\0'));  // no records
    return answer;
}

// The test's name server on 127.0.0.1:53, which the namespace's resolver asks alone.
class NameServer : public QObject {
public:
    bool listen() {
        connect(&m_socket, &QUdpSocket::readyRead, this, &NameServer::answer);
        return m_socket.bind(QHostAddress::LocalHost, dnsPort);
    }
    const QStringList& asked() const { return m_asked; }

private:
    void answer() {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram query = m_socket.receiveDatagram();
            m_asked.append(questionName(query.data()));
            m_socket.writeDatagram(query.makeReply(noSuchName(query.data())));
        }
    }

    QUdpSocket m_socket;
    QStringList m_asked;
};

} // namespace

class ReservedNamesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void otherNamesAreAsked();
    void reservedNamesFailAtOnce_data();
    void reservedNamesFailAtOnce();

private:
    // Opens url and waits for its verdict, the name server answering meanwhile; ms: how
    // long it took.
    FeedPipe::Verdict verdictOf(const QString& url, qint64& ms);
    bool wasAsked(const QString& name) const;

    NameServer m_nameServer;
    testing::StreamServer m_server{
        {QStringLiteral("/toinvalid=redirect:http://vtv5.invalid/live")}};
    QThread m_thread;
    int m_controls = 0;
};

void ReservedNamesTest::initTestCase() {
    // Outside its namespace the questions would go to the system's name servers.
    QFile resolver(QStringLiteral("/etc/resolv.conf"));
    QVERIFY(resolver.open(QIODevice::ReadOnly));
    QVERIFY2(resolver.readAll().startsWith("nameserver 127.0.0.1\n"),
             "not in its namespace: run it through ctest (LOOPBACK_DNS)");
    QVERIFY2(m_nameServer.listen(), "no name server on 127.0.0.1:53");
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_thread.start();
}

void ReservedNamesTest::cleanupTestCase() {
    m_thread.quit();
    m_thread.wait();
}

FeedPipe::Verdict ReservedNamesTest::verdictOf(const QString& url, qint64& ms) {
    QElapsedTimer clock;
    std::atomic<qint64> settledMs = -1;
    clock.start();
    Feed feed(m_thread, QUrl(url), [&] { settledMs = clock.elapsed(); });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(settledMs >= 0, 10000); }();
    ms = settledMs;
    return ms >= 0 ? feed.pipe().waitForVerdict() : FeedPipe::Verdict::Pending;
}

bool ReservedNamesTest::wasAsked(const QString& name) const {
    return m_nameServer.asked().contains(name, Qt::CaseInsensitive);
}

// The watcher works: any other name is asked about, and fails as the server says.
void ReservedNamesTest::otherNamesAreAsked() {
    qint64 ms = 0;
    QCOMPARE(verdictOf(QStringLiteral("http://stream.example/live"), ms),
             FeedPipe::Verdict::Failed);
    QVERIFY2(wasAsked(QStringLiteral("stream.example")),
             qPrintable(m_nameServer.asked().join(u' ')));
}

void ReservedNamesTest::reservedNamesFailAtOnce_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("a name under .invalid") << "http://vtv1.invalid/live";
    QTest::newRow("upper case, with the root's dot") << "http://VTV2.INVALID./live";
    QTest::newRow("the domain itself") << "http://invalid/live";
    QTest::newRow("mms") << "mms://vtv3.invalid/live";
    QTest::newRow("https") << "https://vtv4.invalid/live";
    QTest::newRow("a redirect to one") << m_server.url(QStringLiteral("/toinvalid"));
}

// Failed well within 100 ms, and no question about the name leaves: the next name asked,
// one of the control's, shows that nothing was asked before it.
void ReservedNamesTest::reservedNamesFailAtOnce() {
    QFETCH(QString, url);
    const QStringList askedBefore = m_nameServer.asked();
    qint64 ms = 0;
    const FeedPipe::Verdict verdict = verdictOf(url, ms);
    qInfo("failed after %lld ms", qlonglong(ms));
    QCOMPARE(verdict, FeedPipe::Verdict::Failed);
    QVERIFY2(ms < 100, "not at once");

    const QString control = QStringLiteral("control%1.stream.example").arg(++m_controls);
    verdictOf(QStringLiteral("http://%1/live").arg(control), ms);
    QVERIFY2(wasAsked(control), qPrintable(m_nameServer.asked().join(u' ')));
    for (const QString& name : m_nameServer.asked().mid(askedBefore.size()))
        QVERIFY2(!name.contains(u"invalid", Qt::CaseInsensitive), qPrintable(name));
}

QTEST_GUILESS_MAIN(ReservedNamesTest)
#include "tst_reservednames.moc"
