/*
 * Looks for the program's own options from left to right and returns the text for the first match,
 * so with both given the earlier one decides.
 */
#include "app/window/commandline.h"

#include "settings.h"

#include <string_view>

namespace app {

namespace {

constexpr std::string_view usage = R"(Usage: ambrio [--help | --version]

A player for live internet television and radio.

  --help     show this help, and end
  --version  show the version, and end

Any other argument is ignored, but for the Qt toolkit's own options.
)";

} // namespace

std::optional<std::string> commandLineAnswer(int argc, const char* const argv[]) {
    // argv[0] is skipped; with argc 0 or 1 the loop never runs.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help")
            return std::string(usage);
        if (argument == "--version")
            return "ambrio " + std::string(settings::version) + '\n';
    }
    return std::nullopt;
}

} // namespace app
