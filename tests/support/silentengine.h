// An engine that plays nothing: every open stays silent until the component's watchdog
// ends it. The main window's tests that never play run on it, without libVLC.
#pragma once

#include "player/media.h"

namespace testing {

// The component on a silent engine.
player::MediaOptions silentOptions();

} // namespace testing
