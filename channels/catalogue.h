// The fixed channel catalogue: 41 channels, each bound to one picture button.
#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace channels {

struct Group {
    std::string_view frame;
    std::string_view caption;
};

struct ChannelEntry {
    std::string_view button;
    std::string_view group;
    std::string_view shortName; // as on the channel's logo
    std::string_view description;
    std::string_view scheme;
    std::string_view hostLabel;
    int port; // 0: the address carries no port
    std::string_view pathAndQuery;
};

std::span<const Group> groups();
std::span<const ChannelEntry> catalogue();

// nullptr when no channel has that button.
const ChannelEntry* findChannel(std::string_view button);

// The host setting's value, compiled in; empty for an unknown label.
std::string_view hostSetting(std::string_view label);

// scheme "://" host [":" port] path-and-query, nothing escaped or changed.
QString streamAddress(const ChannelEntry& entry);

} // namespace channels
