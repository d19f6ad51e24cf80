#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <xcb/xcb.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform::x11 {

class X11Connection;

// One managed top-level window as the window manager's hints describe it.
struct X11Window {
    xcb_window_t id = 0;
    // Root coordinates of the frame: the client's area plus the window manager's frame extents.
    Rect frame;
    // The client's own area, without the frame.
    Size clientSize;
    // _NET_FRAME_EXTENTS: left, right, top (the title bar), bottom; none when unset.
    std::optional<std::array<double, 4>> extents;
    ProcessID pid = 0;
    // The pid is the X server's own record of the client (X-Resource), not only what the window
    // claims in _NET_WM_PID: only such a pid may be signalled.
    bool pidFromServer = false;
    // WM_CLASS: instance and class.
    std::string instanceName;
    std::string className;
    // The application id a GTK window declares (_GTK_APPLICATION_ID, "org.xfce.mousepad"): its
    // desktop entry's id where it has one.
    std::string applicationId;
    std::string title;
    int layer = 0;
    bool hidden = false;
    bool mapped = false;
    bool isDesktop = false;
    // _NET_WM_WINDOW_TYPE names a menu: a pop-up, a drop-down or a torn-off one.
    bool isMenu = false;
    // _NET_WM_DESKTOP; 0xFFFFFFFF on every desktop; empty when unset.
    std::optional<std::uint32_t> desktop;
    bool operator==(const X11Window&) const = default;
};

// Reads the window manager's client list (front to back) and each window's hints.
namespace X11WindowList {
// The managed windows, frontmost first.
std::vector<X11Window> read(X11Connection& connection);
// The managed windows with the active window and the current desktop, read in the same round
// trip as the client list.
struct Desktop {
    std::vector<X11Window> windows;
    xcb_window_t active = 0;
    std::uint32_t currentDesktop = 0;
};
Desktop readDesktop(X11Connection& connection);
// The same without a copy: the kept table itself, shared with every other reader.
struct SharedDesktop {
    std::shared_ptr<const std::vector<X11Window>> windows;
    xcb_window_t active = 0;
    std::uint32_t currentDesktop = 0;
};
SharedDesktop readShared(X11Connection& connection);
// The mapped override-redirect children of the root, frontmost first: windows that bypass the
// window manager and so are in none of its lists. Read afresh on every call (a query of the tree
// and one round trip for their hints); a menu's layer is the pop-up menu level (a toolkit's context
// or drop-down menu is such a window), every other one's the screen-saver level.
std::vector<X11Window> readUnmanaged(X11Connection& connection);
// The windows of one process, in the list's order.
std::vector<X11Window> ofProcess(const std::vector<X11Window>& windows, ProcessID pid);
// One window; nothing when it is gone.
std::optional<X11Window> readWindow(X11Connection& connection, xcb_window_t window);
// The process of a window: X-Resource client ids, else _NET_WM_PID; 0 when neither tells.
ProcessID processOf(X11Connection& connection, xcb_window_t window);
xcb_window_t activeWindow(X11Connection& connection);
std::uint32_t currentDesktop(X11Connection& connection);
// Asks the window manager to activate (raise, de-iconify, focus) or iconify a window; flushed.
void activate(X11Connection& connection, xcb_window_t window);
void iconify(X11Connection& connection, xcb_window_t window);
// Asks a window to close as its close button would: through the window manager
// (_NET_CLOSE_WINDOW) when it offers that, else with WM_DELETE_WINDOW to the window itself. Not
// flushed.
void close(X11Connection& connection, xcb_window_t window);
// Whether a running window manager lists every one of `hints` in _NET_SUPPORTED (a list left
// behind by one that is gone does not count).
bool windowManagerSupports(X11Connection& connection, std::initializer_list<xcb_atom_t> hints);
// Whether the window is on screen: mapped, not hidden, on the current desktop.
bool isOnScreen(const X11Window& window, std::uint32_t currentDesktop);
} // namespace X11WindowList

} // namespace morvane::platform::x11
