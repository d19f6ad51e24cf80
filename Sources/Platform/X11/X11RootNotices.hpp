#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace morvane::platform::x11 {

class X11Connection;

// What the root window's property notices tell another connection of this process that has left
// them out of its own selection (the toolkit's, which would otherwise wake for the window
// manager's every restacking, at every click on the desktop). The desktop connection reads them
// all anyway; its thread notes each here.
namespace X11RootNotices {

// The root whose notices a desktop connection notes here (set once its services are made, before
// any other connection is told to leave them out); 0 while none does. Any thread.
void beginNoting(xcb_window_t root);
xcb_window_t notedRoot();

// The window, made by the other connection, that the notices it still wants are sent to (a sent
// event with no mask reaches only the client that made its window); 0: none. Any thread.
void relayTo(xcb_window_t window);

// On the desktop connection's thread, for each property notice of the root: keeps its time and
// sends the notice on, unchanged, when it is one the other connection still reads (the work area,
// what the window manager supports).
void note(X11Connection& connection, const xcb_property_notify_event_t& notify);

// The server time of the newest root property notice noted (0: none yet). Any thread.
std::uint32_t latestTime();

} // namespace X11RootNotices

} // namespace morvane::platform::x11
