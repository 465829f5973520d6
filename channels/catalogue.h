// The fixed channel catalogue: 41 channels, each bound to one picture button. Its text is
// Latin-1 (plain ASCII in fact), and becomes a QString where it is shown.
#pragma once

#include <QAnyStringView>
#include <QString>

#include <span>

namespace channels {

struct Group {
    QLatin1StringView frame;
    QLatin1StringView caption;
};

struct ChannelEntry {
    QLatin1StringView button;
    QLatin1StringView group;
    QLatin1StringView shortName; // as on the channel's logo
    QLatin1StringView description;
    QLatin1StringView scheme;
    QLatin1StringView hostLabel;
    int port; // 0: the address carries no port
    QLatin1StringView pathAndQuery;
};

std::span<const Group> groups();
std::span<const ChannelEntry> catalogue();

// nullptr when no channel has that button.
const ChannelEntry* findChannel(QAnyStringView button);

// The host setting's value, compiled in; empty for an unknown label.
QLatin1StringView hostSetting(QLatin1StringView label);

// scheme "://" host [":" port] path-and-query, nothing escaped or changed.
QString streamAddress(const ChannelEntry& entry);

} // namespace channels
