#pragma once

#include "MorvaneCore/Windows/OwnWindowOperations.hpp"

namespace morvane::app {

// The program's own top-level windows as window actions reach them: named by their native window
// number, read, moved, closed, minimized and put in full screen through the widgets themselves,
// with the will-close announcements of the widgets that really close. Main thread only.
OwnWindowPlatform qtOwnWindowPlatform();

// Hands the platform record to the window actions; the application calls it once at launch.
void installQtOwnWindows();

} // namespace morvane::app
