#pragma once

// Qt's own session-bus connection (behind its tray icon, its menus and its accessibility bridge)
// waits for the bus's greeting without any limit, on the main thread. A session bus that takes
// connections and never answers would hold the whole start there. So the start asks the bus first,
// within the limit every bus opener here keeps; where it stays silent, Qt's one connection is made
// to an address that fails at once, and Qt keeps that closed connection for the rest of the run.
namespace morvane::app::SessionBusAtStart {

// Before the desktop backend and the application object: whether the session bus greets within
// its limit. Where it does not, the session bus address names nothing until connectQt() (the
// start's other bus openers fail at once instead of waiting for it again).
void check();

// Once the application object is up: Qt's session-bus connection is made (failing at once when
// check() found the bus silent), then the address the program was started with is put back, for
// the programs it starts and for a later try of the bus.
void connectQt();

} // namespace morvane::app::SessionBusAtStart
