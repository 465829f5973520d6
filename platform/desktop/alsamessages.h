// ALSA's library prints each of its errors straight to the standard error stream, a line
// for every step of opening a device that fails. This hands them to the program instead.
#pragma once

#include <QByteArray>

namespace platform {

// From now on, for the life of the process, each message of ALSA's library goes to handler
// (on the thread that makes it), worded as ALSA prints it, and nothing of it is printed;
// false where there is no ALSA library, which then prints nothing either. The library is
// loaded for good.
bool routeAlsaMessages(void (*handler)(const QByteArray& message));

} // namespace platform
