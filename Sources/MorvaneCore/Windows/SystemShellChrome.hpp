#pragma once

#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A display as (frame, visible frame) in window-server coordinates.
struct DisplayFramePair {
    platform::Rect frame;
    platform::Rect visibleFrame;
    bool operator==(const DisplayFramePair&) const = default;
};

// The desktop's own shell surfaces (the shell, its panels and docks, notification bubbles, the
// other system's dock and menu-bar extras) and the geometric tests around them.
namespace SystemShellChrome {
// Lower case: the shells and panels of the Linux desktops by the class or desktop entry they are
// known by, and the other system's own surfaces.
const std::set<std::string, std::less<>>& bundleIdentifiers();
const std::vector<std::string>& bundlePrefixes();
bool isSystemShellChrome(const std::optional<std::string>& bundleIdentifier);
bool isSystemShellChrome(std::optional<std::string_view> bundleIdentifier);
// A window at the level of panels and docks or of notifications (windows of the dock and the
// notification type): shell chrome whatever program shows it.
bool isShellSurfaceLevel(std::optional<int> layer);
bool isPointInVisibleDockStrip(platform::Point point, const std::vector<DisplayFramePair>& displays);
} // namespace SystemShellChrome

// The dock strip, unless a window of a non-shell process floats above the dock level there.
bool isPointOnVisibleDock(platform::Point point, const std::vector<DisplayFramePair>& displays,
                          const std::vector<CachedInputWindows::Surface>& surfaces);
bool isPointOnVisibleDock(platform::Point point, const std::vector<DisplayFramePair>& displays,
                          const std::vector<CachedInputWindows::Surface>& surfaces,
                          const std::function<std::optional<std::string>(platform::ProcessID)>& bundleOf);
// The 38 pt band at the top of the display containing the point (grown by 2 pt); without one,
// 0 <= y <= 38.
bool isPointInMenuBarBand(platform::Point point, const std::vector<platform::Rect>& frames);
// The band of the top panel over display pairs: on the display containing the point (grown by
// 2 pt), above its visible frame where a panel at the top edge reserves a strut; nothing where no
// panel sits at the top (a maximised window's title bar is there).
bool isPointInMenuBarStrip(platform::Point point, const std::vector<DisplayFramePair>& displays);
// At most one info line per 30 s: the press passes because an unproven overlay covers the point.
void noteUnprovenOverlayPassThrough(platform::Point point, const CachedInputWindows* snapshot);
// "(x, y)" with the shortest exact decimals, whole numbers as "12.0".
std::string describePoint(platform::Point point);

} // namespace morvane
