#pragma once

#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace morvane {

// Keeps the input window cache fresh while the tap runs: reads on pointer activity and on front
// application, visibility, space and screen changes; between them a snapshot stays current while
// the window server tells of no change (InputWindowCache), so nothing reads on a timer. Once the
// pointer has rested 2 s a single check marks it idle and holds the last snapshot for idle
// readers (reading once first when there is none). Health (whether the tap side has a usable
// snapshot) is posted as "FenroInputHealthChanged" on the default notification centre.

inline constexpr std::string_view inputHealthChangedNotification = "FenroInputHealthChanged";

// Main thread. Starts tracking for a tap session (token), or only wakes it; a stale token is
// ignored; `force` runs without an owning session.
void startInputWindowTracking(std::uint64_t token, bool force);
// Main thread. Stops when the token owns tracking; whether it stopped.
bool stopInputWindowTracking(std::uint64_t token);
// Any thread. Pointer activity at a point; asks for a snapshot there.
void noteInputPointer(bool force, bool offerToSnapshotCache, bool releaseIdleHold, platform::Point point);
// Any thread. A button's release, after its pointer activity was noted: the idle check moves to
// when the pointer will have rested after it, so that a run of strokes or clicks ends with a
// single check rather than one every two seconds and a last one that finds the pointer just moved.
void noteInputPointerRelease();
// Main thread. A snapshot at the point, or at the cursor.
void refreshInputWindows(std::optional<platform::Point> point, bool force, bool markActivity);
// Main thread: a forced read at the point at once (the raise of a target window).
void refreshInputWindowSnapshotNow(platform::Point point);
// Whether the window-list reads run in this process. Always true here: tests run against the
// virtual desktop, so the live reads are safe there.
bool isInputWindowTrackingEnabled();
void setTrackedFrontApplication(const std::optional<platform::RunningApplication>& application);

// The idle check, armed at pointer activity for when the pointer will have rested (exposed so
// tests can drive it).
void inputWindowIdleTick();

// Test and diagnostics views of the tracker.
struct InputWindowTrackingState {
    bool trackingActive = false;
    bool isIdle = false;
    bool hasIdleTimer = false;
    // When the idle check runs (uptime seconds), while one is armed.
    double idleCheckAt = 0;
    bool lastHealthy = false;
    std::optional<std::uint64_t> trackingSessionToken;
    std::uint64_t highestTrackingSessionToken = 0;
    std::size_t observerCount = 0;
    bool operator==(const InputWindowTrackingState&) const = default;
};
InputWindowTrackingState inputWindowTrackingState();
// Tests: back to the initial state (observers and timer removed).
void resetInputWindowTrackingForTesting();

// Look-through overlays confirmed at the pointer, kept while they exist (guarded by the tracker
// lock). Runs inside every live read: only the rows under the point are looked at closely
// (`parsed`: the rows of `rows` that read as a window, in row order).
std::set<platform::WindowID> confirmPassThroughOverlays(platform::Point point, const std::vector<platform::WindowRow>& rows,
                                                        const std::vector<ParsedWindowRow>& parsed,
                                                        const std::vector<platform::Rect>& displays,
                                                        std::optional<PointerWindowIdentity> pointerHit);
// The same for rows not parsed yet.
std::set<platform::WindowID> confirmPassThroughOverlays(platform::Point point, const std::vector<platform::WindowRow>& rows,
                                                        const std::vector<platform::Rect>& displays,
                                                        std::optional<PointerWindowIdentity> pointerHit);
std::map<platform::WindowID, platform::ProcessID> confirmedPassThroughWindows();

} // namespace morvane
