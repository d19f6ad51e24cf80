#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// The records the virtual desktop keeps. Every virtual service reads and changes them through the
// owning VirtualDesktop, never directly.

struct VirtualDisplay {
    DisplayID id = 0;
    // Window-server coordinates: top-left origin on the main display, y growing downward.
    Rect bounds;
    // The part not covered by the menu bar and dock, in window-server coordinates; empty: bounds.
    std::optional<Rect> visibleBounds;
    EdgeInsets safeAreaInsets;
    double backingScale = 2.0;
    bool isBuiltIn = false;
    // 0...1; empty when the display does not answer brightness requests.
    std::optional<double> brightness = 0.75;
    std::string name;
    bool operator==(const VirtualDisplay&) const = default;
};

struct VirtualApplication {
    ProcessID pid = 0;
    std::string bundleIdentifier;
    std::string name;
    std::string executablePath;
    std::string bundlePath;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // Wall-clock seconds; empty for processes the desktop has no launch date for.
    std::optional<double> launchDate;
    ProcessID parentPid = 1;
    bool isHidden = false;
    bool isTerminated = false;
    // The window that has keyboard focus inside the application.
    WindowID focusedWindow = 0;
    // Address schemes the application opens ("https", "morvane").
    std::vector<std::string> urlSchemes;
    bool operator==(const VirtualApplication&) const = default;
};

struct VirtualWindow {
    WindowID id = 0;
    ProcessID ownerPid = 0;
    std::string title;
    // Window-server coordinates.
    Rect frame;
    // The window level; 0 is the normal level, higher layers float above.
    int layer = 0;
    double alpha = 1.0;
    bool isMinimized = false;
    // The spaces the window is on; empty means every space.
    std::vector<SpaceID> spaces;
    // The colour the window paints in screen captures, 0xRRGGBBAA.
    std::uint32_t colour = 0xFFFFFFFF;
    std::int64_t memoryUsage = 0;
    int sharingState = 1;
    // False while the window is ordered out.
    bool isVisible = true;
    // Pointer events pass through the window to the one behind it.
    bool ignoresMouseEvents = false;
    // The owner's own name for the window.
    std::string identifier;
    bool operator==(const VirtualWindow&) const = default;
};

} // namespace morvane::platform
