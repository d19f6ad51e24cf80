#pragma once

#include <cstdint>
#include <functional>

namespace morvane::app {

// Tells the engine's mirror of the interface (the main-thread snapshot cache) when one of the
// program's own windows is shown, hidden, moved, resized or activated, as the window server's own
// notices would: without it the mirror learns of a window only when something else refreshes it,
// and a press on a window it does not know is taken as a press on another program's window (a
// stroke on a practice surface then runs the real rule). The changes of one turn of the event
// loop reach the mirror as one refresh. Main thread only; installed once at launch.
void installOwnWindowChangeRelay();

// One of the program's own ordinary windows (the settings window, the walkthrough; not a panel,
// an overlay, a menu or a tooltip) was closed or minimised: the focus manager is asked to move the
// focus to the next window, excluding that one, since a window manager may leave the focus
// nowhere. The handler replaces what is asked (tests); none restores the focus manager.
void setOwnWindowVacatedHandler(std::function<void(std::uint32_t window)> handler);

} // namespace morvane::app
