/*
 * Picks the proxy for one address from environment variables alone. The variable for the address's
 * scheme is read first, then the general one, and the bypass list is checked before the value
 * found is parsed. A bypassed host therefore goes direct even when that value is unusable. Nothing
 * is kept between calls except the compiled separator pattern.
 */
#include "player/stream/proxies.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace player {
namespace {

constexpr quint16 defaultProxyPort = 1080;

// The order of names is their precedence. A variable that is set but blank counts as unset, so the
// next name is tried.
QString firstSet(const QProcessEnvironment& environment, const QStringList& names) {
    for (const QString& name : names) {
        const QString value = environment.value(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// An entry is a host name, a domain (with or without a leading dot) that covers its
// subdomains, an address, or "*" for every host; a port after it is not compared.
bool bypasses(const QString& host, const QString& noProxy) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString name = host.toLower();
    for (QString entry : noProxy.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (entry == u"*")
            return true;
        // Brackets go first, since the colons inside them would defeat the port test below; a bare
        // ::1 has more than one colon and stays whole.
        if (entry.startsWith(u'[')) // [::1]:80
            entry = entry.mid(1, entry.indexOf(u']') - 1);
        else if (entry.count(u':') == 1) // host:80
            entry.truncate(entry.indexOf(u':'));
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        const QHostAddress address(entry);
        if (!address.isNull() ? address == QHostAddress(name)
                              : name == entry || name.endsWith(u'.' + entry))
            return true;
    }
    return false;
}

std::optional<QNetworkProxy> proxyNamed(const QString& value) {
    // Without a scheme, host:3128 could be taken for a scheme and a path, so http is put before
    // it.
    const QUrl url = QUrl::fromUserInput(value.contains(u"://") ? value : u"http://" + value);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == u"socks5" || scheme == u"socks5h")
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != u"http")
        return std::nullopt;
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // A value with no port gets 1080, for HTTP and SOCKS alike.
    QNetworkProxy proxy(type, url.host(), quint16(url.port(defaultProxyPort)), url.userName(),
                        url.password());
    return proxy;
}

} // namespace

std::optional<QNetworkProxy> proxyFor(const QUrl& url, const QProcessEnvironment& environment) {
    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const QString named = firstSet(environment, secure ? QStringList{QStringLiteral("https_proxy"),
                                                                     QStringLiteral("HTTPS_PROXY")}
                                                       : QStringList{QStringLiteral("http_proxy")});
    const QString value =
        named.isEmpty()
            ? firstSet(environment, {QStringLiteral("all_proxy"), QStringLiteral("ALL_PROXY")})
            : named;
    if (value.isEmpty() ||
        bypasses(url.host(),
                 firstSet(environment, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")})))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return proxyNamed(value);
}

} // namespace player
