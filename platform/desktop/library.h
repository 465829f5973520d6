// Shared libraries loaded ahead of the code that needs them: a large one, with what it
// depends on, takes tens of milliseconds to load, which can be spent while nothing waits.
#pragma once

#include <QString>

namespace platform {

// The folder of the shared library that holds this function; empty when none does.
QString libraryFolder(void (*function)());
// Loads the library at path for the life of the process, so that the next load of it
// costs nothing; false when it does not load.
bool loadForGood(const QString& path);

} // namespace platform
