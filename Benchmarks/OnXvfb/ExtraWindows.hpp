#pragma once

// Small managed windows for the whole-program benchmark: what grows with the desktop shows when the
// figures are taken again with more of them.

#include <xcb/xcb.h>

#include <cstddef>
#include <vector>

namespace xvfbbench {

// Small managed windows of one client (the connection given) in the free space beside and below
// the editor. They take no focus: WM_HINTS says so and a user time of 0 asks the window manager not
// to give them any when they map. They live as long as the connection.
class ExtraWindows {
public:
    explicit ExtraWindows(xcb_connection_t* c) : c_(c) {}
    std::size_t count() const { return windows_.size(); }
    // Maps more until there are `n`, and waits until the server carried them out.
    void growTo(std::size_t n);

private:
    xcb_connection_t* c_;
    std::vector<xcb_window_t> windows_;
};

} // namespace xvfbbench
