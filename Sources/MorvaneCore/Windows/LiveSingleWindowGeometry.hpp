#pragma once

#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <set>
#include <vector>

namespace morvane {

// Two readers of live window-server state for window-anywhere drags; callable from any thread,
// they touch no interface object and read the main-thread snapshot cache under its lock.
namespace LiveSingleWindowGeometry {

struct TopWindow {
    platform::WindowID id = 0;
    platform::ProcessID pid = 0;
    platform::Rect frame;
    bool operator==(const TopWindow&) const = default;
};

// The window's bounds as the window server lists it; none for window 0 or in a test process.
std::optional<platform::Rect> liveWindowFrame(platform::WindowID windowID);
// The topmost ordinary window under the point (level 0, visible, at least 120 × 72, not an
// overlay, input-method surface or shell chrome, not one of the own ignored windows).
std::optional<TopWindow> liveTopStandardWindow(platform::Point point);

// The rule behind it, over given rows and process facts.
struct TopWindowFacts {
    platform::ProcessID ownPID = 0;
    std::set<std::uint32_t> ignoredOwnWindowIDs;
    // Every window of the own process is passed over, not only the ignored ones.
    bool skipsOwnWindows = false;
    std::set<std::int32_t> overlayPIDs;
    // Bundle identifier and name of a process, as far as known.
    std::function<std::pair<std::optional<std::string>, std::optional<std::string>>(platform::ProcessID)> process;
};
std::optional<TopWindow> topStandardWindow(const std::vector<platform::WindowRow>& rows, platform::Point point,
                                           const TopWindowFacts& facts);
// The same rule over the rows an input-window snapshot parsed when it was made (level 0 ones, the
// layer, alpha and identity checks already passed), so the tap thread parses no row again.
std::optional<TopWindow> topStandardWindow(const CachedInputWindows& snapshot, platform::Point point, const TopWindowFacts& facts);
// The facts of the running program, read from the main-thread snapshot cache under its lock.
TopWindowFacts liveTopWindowFacts();

} // namespace LiveSingleWindowGeometry

} // namespace morvane
