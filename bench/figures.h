// The in-process figures, each run several times in one running main window. Each result
// is printed on its own line as "RESULT <figure> <milliseconds>"; a run that gets no
// picture within the deadline prints "FAIL <figure> ..." instead.
#pragma once

#include <QStringList>

namespace bench {

// A click on the channel's button to its first picture painted.
void clickToPicture(const QString& button, int runs);
// While channel a plays, a click on b to b's first picture painted.
void switchChannels(const QString& a, const QString& b, int runs);
// The longest the user-interface thread is unavailable while the buttons are clicked in
// turn, `switches` clicks `intervalMs` apart, until the last channel plays.
void switchingStalls(const QStringList& buttons, int switches, int intervalMs, int runs);
// "GEOMETRY <object> <x> <y> <width> <height>" for the player's area, the stop key and every
// channel button, relative to the main window's client area, for scripts that click it.
void printGeometry();

} // namespace bench
