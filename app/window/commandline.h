// The program's own options: --help prints a short usage and --version the version, and
// the program then ends. Any other argument is the toolkit's, or ignored.
#pragma once

#include <optional>
#include <string>

namespace app {

// What to print before ending for these arguments; nothing when the program starts.
std::optional<std::string> commandLineAnswer(int argc, const char* const argv[]);

} // namespace app
