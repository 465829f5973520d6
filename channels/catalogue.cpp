/*
 * Looks up channels by button name and hosts by label, and joins an entry's parts into the address
 * of its stream. Both lookups are linear searches that return the first match.
 */
#include "channels/catalogue.h"

#include "settings.h"

#include <algorithm>

namespace channels {

const ChannelEntry* findChannel(QAnyStringView button) {
    const auto it = std::ranges::find(tables::entries, button, &ChannelEntry::button);
    return it == tables::entries.end() ? nullptr : &*it;
}

QLatin1StringView hostSetting(QLatin1StringView label) {
    const auto it = std::ranges::find(settings::hosts, label, &settings::HostSetting::label);
    return it == std::end(settings::hosts) ? QLatin1StringView() : it->host;
}

QString streamAddress(const ChannelEntry& entry) {
    QString address = entry.scheme + QStringLiteral("://") + hostSetting(entry.hostLabel);
    // Port 556 adds ":556"; port 0 adds nothing, which leaves the port to the scheme's default.
    if (entry.port != 0)
        address += QLatin1Char(':') + QString::number(entry.port);
    return address + entry.pathAndQuery;
}

} // namespace channels
