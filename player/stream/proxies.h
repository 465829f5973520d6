// The proxy an address is asked through, as the environment names it, the way command-line
// and desktop network tools read it: http_proxy for http (lower case only, since a CGI
// environment sets HTTP_PROXY from a request), https_proxy or HTTPS_PROXY for https,
// all_proxy or ALL_PROXY for either, and no_proxy or NO_PROXY for the hosts asked directly.
// No configuration service and no downloaded proxy script is consulted.
#pragma once

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QUrl>

#include <optional>

namespace player {

// NoProxy where none is named or no_proxy names the host; none at all where the named
// proxy cannot be used (another scheme than http, socks5 or socks5h): then the address is
// not asked for.
std::optional<QNetworkProxy>
proxyFor(const QUrl& url,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace player
