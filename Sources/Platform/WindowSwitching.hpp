#pragma once

#include "Platform/CapturedImage.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <unordered_set>

namespace morvane::platform {

// Which windows live on a space that is on screen, and which only on others.
struct SpaceSnapshot {
    std::unordered_set<WindowID> activeSpaceWindowIDs;
    // Without those of `activeSpaceWindowIDs`.
    std::unordered_set<WindowID> inactiveSpaceWindowIDs;
    bool operator==(const SpaceSnapshot&) const = default;
};

// One managed window as the window manager lists it, with what the switcher's catalog needs.
struct CatalogWindow {
    WindowID id = 0;
    ProcessID pid = 0;
    std::string title;
    // Window-server coordinates, frame included.
    Rect frame;
    bool isMinimized = false;
    bool isFocused = false;
    bool isOnCurrentSpace = true;
    // The window level (0 for normal windows).
    int layer = 0;
    bool operator==(const CatalogWindow&) const = default;
};

// What the window switcher needs of the window server beyond its window list: spaces, bringing a
// window of another space forward, and pictures of single windows. Thread-safe; every call is
// bounded (no wait on an unresponsive client).
class WindowSwitching {
public:
    virtual ~WindowSwitching() = default;

    // Nothing when the backend cannot tell spaces apart.
    virtual std::optional<SpaceSnapshot> spaceSnapshot() = 0;
    // Switches to the window's space when it lives on another, then asks for it to be the active
    // window; whether the request was made (not whether it took effect).
    virtual bool activateWindowAcrossSpaces(ProcessID pid, WindowID window) = 0;
    // Every managed window, front to back, in one pass; nothing when the backend keeps no such
    // list (the catalog then asks window by window).
    virtual std::optional<std::vector<CatalogWindow>> catalogWindows() = 0;
    // The window the window server calls active; nothing when none.
    virtual std::optional<WindowID> activeWindow() = 0;
    // The same, asked of the window server now rather than taken from what its notices told so
    // far: after this process was stopped, say, the notices of the while are still to be read.
    virtual std::optional<WindowID> activeWindowNow() { return activeWindow(); }
    // How many notices of another active window (or of a window going away) this process has read
    // so far, counted as they are read, without asking the window server; nothing where the
    // backend reads none. While it stays the same, the active window is the one last asked for.
    virtual std::optional<std::uint64_t> activeWindowNotices() { return std::nullopt; }
    // Whether a window manager runs that takes requests to activate a window: without one such a
    // request is dropped unanswered. True where the backend cannot tell.
    virtual bool takesActivationRequests() { return true; }
    // The window's own content, scaled to fit `maxSize` pixels (aspect kept, never enlarged);
    // nothing for a window that is not mapped or cannot be captured.
    virtual std::optional<CapturedImage> captureWindow(WindowID window, Size maxSize) = 0;
    // The window's icon as the application declares it: _NET_WM_ICON at the size nearest
    // `preferredSide`, else the WM_HINTS icon pixmap with its mask.
    virtual std::optional<CapturedImage> windowIcon(WindowID window, int preferredSide) = 0;
    // The icon theme the desktop's settings name; nothing when the backend knows none.
    virtual std::optional<std::string> iconThemeName() { return std::nullopt; }
};

} // namespace morvane::platform
