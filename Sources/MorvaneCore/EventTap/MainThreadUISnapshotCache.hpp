#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane {

// A running process as the main thread last saw it.
struct CachedProcessSnapshot {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    // The last path component of the executable.
    std::optional<std::string> executableName;
    platform::ActivationPolicy activationPolicy = platform::ActivationPolicy::regular;
    // Seconds since 1970.
    std::optional<double> launchTimeInterval;
    bool isTerminated = false;
    bool operator==(const CachedProcessSnapshot&) const = default;

    static CachedProcessSnapshot fromApplication(const platform::RunningApplication& application);
};

// A display as the main thread last saw it, in window-server coordinates.
struct CachedDisplaySnapshot {
    platform::DisplayID displayID = 0;
    platform::Rect quartzFrame;
    platform::Rect quartzVisibleFrame;
    bool operator==(const CachedDisplaySnapshot&) const = default;
};

// The main thread's view of processes and displays, mirrored for the other threads (the event-tap
// thread above all), which must never wait for the main thread. The main thread refreshes it;
// every read copies under one short lock.
class MainThreadUISnapshotCache {
public:
    struct Contents {
        bool hasInitializedSnapshot = false;
        std::unordered_map<std::int32_t, CachedProcessSnapshot> processesByPID;
        std::vector<CachedDisplaySnapshot> displaySnapshots;
        // The interface-coordinate y of the main display's top edge at the last geometry refresh.
        std::optional<double> mainDisplayTop;
        // The frontmost application's pid; 0 when none.
        std::int32_t frontAppPID = 0;
        // Processes known to show look-through overlays.
        std::set<std::int32_t> passThroughOverlayPIDs;
        // The own click-through windows.
        std::set<std::uint32_t> ignoredOwnWindowIDs;
        bool operator==(const Contents&) const = default;
    };

    static MainThreadUISnapshotCache& shared();

    bool hasInitializedSnapshot() const;
    std::unordered_map<std::int32_t, CachedProcessSnapshot> processesByPID() const;
    std::vector<CachedDisplaySnapshot> displaySnapshots() const;
    // Only once the cache has been filled.
    std::optional<double> mainDisplayTop() const;
    Contents contents() const;
    // One process record under the lock; none for a pid below 1 or a miss.
    std::optional<CachedProcessSnapshot> snapshotProcess(std::int32_t pid) const;
    // The front application's record, when the cache knows it.
    std::optional<CachedProcessSnapshot> frontApp() const;
    std::set<std::int32_t> passThroughOverlayPIDs() const;
    std::set<std::uint32_t> ignoredOwnWindowIDs() const;

    // Main thread: reads the running applications and the displays of the installed platform and
    // marks the cache initialised.
    void refresh();
    // Replaces the whole contents (the refresh, and tests).
    void store(Contents contents);
    // Back to the empty, uninitialised state.
    void reset();

private:
    mutable std::mutex lock_;
    Contents contents_;
};

} // namespace morvane
