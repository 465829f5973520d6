// Prints the channel catalogue as tab-separated lines, for the scripts that serve every
// channel on loopback: button, scheme, port (0: none), path and query, short name,
// description.
#include "channels/catalogue.h"

#include <cstdio>

int main() {
    for (const channels::ChannelEntry& e : channels::catalogue())
        std::printf("%.*s\t%.*s\t%d\t%.*s\t%.*s\t%.*s\n", int(e.button.size()), e.button.data(),
                    int(e.scheme.size()), e.scheme.data(), e.port, int(e.pathAndQuery.size()),
                    e.pathAndQuery.data(), int(e.shortName.size()), e.shortName.data(),
                    int(e.description.size()), e.description.data());
    return 0;
}
