// The window system: which one the program runs on, and where its windows go on screen.
#pragma once

class QWidget;

namespace platform {

// Before the application object exists: on Linux the program runs on X11 (through
// XWayland in a Wayland session), since it centres its window and must learn when it is
// minimised. Without any X server it runs on Wayland, with what works there. The
// variable QT_QPA_PLATFORM still decides when set.
void chooseWindowSystem();

// Places a top-level window's frame in the middle of its screen.
void centreOnScreen(QWidget& window);

} // namespace platform
