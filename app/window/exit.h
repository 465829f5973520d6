// The confirmed exit: the question every way out asks, and the exit sequence that follows a
// Yes. The sequence ends the process itself, at once: Qt's own quit would close the
// windows first, and the main window refuses every close.
#pragma once

#include <chrono>
#include <functional>

class Logo;
class QWidget;

namespace app {

// The confirmation box, modal to the application; true for Yes.
bool askToQuit();

// The sequence's last two steps: the pause of the user-interface thread and the end of the
// process. Only tests put others in their place, to watch the order.
struct ExitEnding {
    std::function<void(std::chrono::milliseconds)> pause;
    std::function<void()> end;
};
ExitEnding processEnding();

// Hides the main window, shows the splash and lets it be drawn, pauses a second, deletes
// the notification icon and ends the process, in that order.
void runExitSequence(QWidget& mainWindow, Logo& logo, const std::function<void()>& deleteIcon,
                     const ExitEnding& ending);

} // namespace app
