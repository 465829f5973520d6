// Which proxy an address is asked through, from the environment's proxy variables.
#include "player/stream/proxies.h"

#include <QTest>

#include <optional>

using player::proxyFor;

Q_DECLARE_METATYPE(std::optional<QNetworkProxy>)

namespace {

QNetworkProxy http(const QString& host, quint16 port) {
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}

QNetworkProxy none() {
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

class ProxiesTest : public QObject {
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
    void takesCredentials();
};

void ProxiesTest::chooses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE
    QTest::addColumn<std::optional<QNetworkProxy>>("proxy");
    const QString site = QStringLiteral("http://radio.example.net/live");
    const QString secure = QStringLiteral("https://radio.example.net/live");
    const QNetworkProxy proxy = http(QStringLiteral("127.0.0.1"), 3128);
    QTest::newRow("none named") << site << QStringList{} << std::optional(none());
    QTest::newRow("http_proxy") << site << QStringList{QStringLiteral("http_proxy=127.0.0.1:3128")}
                                << std::optional(proxy);
    QTest::newRow("with its scheme")
        << site << QStringList{QStringLiteral("http_proxy=http://127.0.0.1:3128/")}
        << std::optional(proxy);
    QTest::newRow("no port: 1080") << site << QStringList{QStringLiteral("http_proxy=127.0.0.1")}
                                   << std::optional(http(QStringLiteral("127.0.0.1"), 1080));
    QTest::newRow("HTTP_PROXY is not read")
        << site << QStringList{QStringLiteral("HTTP_PROXY=127.0.0.1:3128")}
        << std::optional(none());
    QTest::newRow("http_proxy is not for https")
        << secure << QStringList{QStringLiteral("http_proxy=127.0.0.1:3128")}
        << std::optional(none());
    QTest::newRow("HTTPS_PROXY") << secure
                                 << QStringList{QStringLiteral("HTTPS_PROXY=127.0.0.1:3128")}
                                 << std::optional(proxy);
    QTest::newRow("all_proxy for either")
        << site << QStringList{QStringLiteral("ALL_PROXY=127.0.0.1:3128")} << std::optional(proxy);
    QTest::newRow("socks5") << site
                            << QStringList{QStringLiteral("all_proxy=socks5h://127.0.0.1:9050")}
                            << std::optional(QNetworkProxy(QNetworkProxy::Socks5Proxy,
                                                           QStringLiteral("127.0.0.1"), 9050));
    QTest::newRow("a scheme it cannot use")
        << site << QStringList{QStringLiteral("http_proxy=ftp://127.0.0.1:21")}
        << std::optional<QNetworkProxy>();
    const QString named = QStringLiteral("http_proxy=127.0.0.1:3128");
    QTest::newRow("no_proxy names the host")
        << site << QStringList{named, QStringLiteral("no_proxy=localhost,radio.example.net")}
        << std::optional(none());
    QTest::newRow("no_proxy names its domain")
        << site << QStringList{named, QStringLiteral("NO_PROXY=.example.net")}
        << std::optional(none());
    QTest::newRow("the domain without its dot")
        << site << QStringList{named, QStringLiteral("no_proxy=example.net")}
        << std::optional(none());
    QTest::newRow("only whole labels")
        << site << QStringList{named, QStringLiteral("no_proxy=ample.net")} << std::optional(proxy);
    QTest::newRow("every host") << site << QStringList{named, QStringLiteral("no_proxy=*")}
                                << std::optional(none());
    QTest::newRow("an address with a port")
        << QStringLiteral("http://127.0.0.1:8000/live")
        << QStringList{named, QStringLiteral("no_proxy=127.0.0.1:8000")} << std::optional(none());
    QTest::newRow("another address")
        << QStringLiteral("http://127.0.0.2/live")
        << QStringList{named, QStringLiteral("no_proxy=127.0.0.1")} << std::optional(proxy);
    QTest::newRow("IPv6 in brackets")
        << QStringLiteral("http://[::1]/live")
        << QStringList{named, QStringLiteral("no_proxy=[::1]")} << std::optional(none());
}

void ProxiesTest::chooses() {
    QFETCH(QString, url);
    QFETCH(QStringList, environment);
    QFETCH(std::optional<QNetworkProxy>, proxy);
    QProcessEnvironment variables;
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QCOMPARE(proxyFor(QUrl(url), variables), proxy);
}

void ProxiesTest::takesCredentials() {
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("http_proxy"),
                     QStringLiteral("http://me:s%40cret@127.0.0.1:3128"));
    const std::optional<QNetworkProxy> proxy =
        proxyFor(QUrl(QStringLiteral("http://radio.example.net/")), variables);
    QVERIFY(proxy);
    QCOMPARE(proxy->user(), QStringLiteral("me"));
    QCOMPARE(proxy->password(), QStringLiteral("s@cret"));
}

QTEST_APPLESS_MAIN(ProxiesTest)
#include "tst_proxies.moc"
