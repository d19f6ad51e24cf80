/*
 * Builds a fresh picture of processes and screens in a local value and puts it in place as a whole
 * under one mutex, so readers on other threads see either the old state or the new one. refresh()
 * asks the platform services without holding the lock, store() takes it to move the result in, and
 * the getters copy out what they return. Two getters called in turn may straddle a refresh;
 * contents() gives fields that belong together.
 */
#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"

#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"

#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Input/InputIgnoredWindows.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

MainThreadUISnapshotCache& MainThreadUISnapshotCache::shared() {
    // Never deleted, so a thread still reading while the process exits cannot meet a destroyed
    // mutex.
    static auto* instance = new MainThreadUISnapshotCache();
    return *instance;
}

bool MainThreadUISnapshotCache::hasInitializedSnapshot() const {
    std::lock_guard guard(lock_);
    return contents_.hasInitializedSnapshot;
}

std::unordered_map<std::int32_t, CachedProcessSnapshot> MainThreadUISnapshotCache::processesByPID() const {
    std::lock_guard guard(lock_);
    return contents_.processesByPID;
}

std::vector<CachedDisplaySnapshot> MainThreadUISnapshotCache::displaySnapshots() const {
    std::lock_guard guard(lock_);
    return contents_.displaySnapshots;
}

std::optional<double> MainThreadUISnapshotCache::mainDisplayTop() const {
    std::lock_guard guard(lock_);
    // Even after a refresh the value can be empty, namely when the platform has no display
    // service.
    if (!contents_.hasInitializedSnapshot) return std::nullopt;
    return contents_.mainDisplayTop;
}

MainThreadUISnapshotCache::Contents MainThreadUISnapshotCache::contents() const {
    std::lock_guard guard(lock_);
    return contents_;
}

CachedProcessSnapshot CachedProcessSnapshot::fromApplication(const platform::RunningApplication& app) {
    std::optional<std::string> executable;
    if (app.executablePath && !app.executablePath->empty()) {
        // "/usr/bin/foo" gives "foo", and a path without a slash is kept whole. A path that ends
        // in a slash leaves an empty name, which is turned into none.
        const auto slash = app.executablePath->find_last_of('/');
        executable = slash == std::string::npos ? *app.executablePath : app.executablePath->substr(slash + 1);
        if (executable->empty()) executable.reset();
    }
    return CachedProcessSnapshot{
        .pid = app.pid,
        .bundleIdentifier = app.bundleIdentifier,
        .localizedName = app.localizedName,
        .executableName = executable,
        .activationPolicy = app.activationPolicy,
        // The same launch identity the focus code takes on the main thread.
        .launchTimeInterval = ProcessLaunchIdentity::safeLaunchTimeInterval(app),
        .isTerminated = app.isTerminated,
    };
}

std::optional<CachedProcessSnapshot> MainThreadUISnapshotCache::snapshotProcess(std::int32_t pid) const {
    if (pid < 1) return std::nullopt;
    std::lock_guard guard(lock_);
    auto it = contents_.processesByPID.find(pid);
    if (it == contents_.processesByPID.end()) return std::nullopt;
    return it->second;
}

std::optional<CachedProcessSnapshot> MainThreadUISnapshotCache::frontApp() const {
    std::lock_guard guard(lock_);
    if (contents_.frontAppPID < 1) return std::nullopt;
    auto it = contents_.processesByPID.find(contents_.frontAppPID);
    // The front application is asked for separately from the running list, so it can be missing
    // there. The caller then still gets its pid, with the other fields at their defaults.
    if (it == contents_.processesByPID.end()) return CachedProcessSnapshot{.pid = contents_.frontAppPID};
    return it->second;
}

std::set<std::int32_t> MainThreadUISnapshotCache::passThroughOverlayPIDs() const {
    std::lock_guard guard(lock_);
    return contents_.passThroughOverlayPIDs;
}

std::set<std::uint32_t> MainThreadUISnapshotCache::ignoredOwnWindowIDs() const {
    std::lock_guard guard(lock_);
    return contents_.ignoredOwnWindowIDs;
}

void MainThreadUISnapshotCache::refresh() {
    const auto services = platform::services();
    // Starts empty, so a missing service clears its part of the cache instead of leaving older
    // values in it.
    Contents fresh;
    fresh.hasInitializedSnapshot = true;
    if (services->workspace) {
        for (const auto& app : services->workspace->runningApplications()) {
            fresh.processesByPID[app.pid] = CachedProcessSnapshot::fromApplication(app);
        }
        if (auto front = services->workspace->frontmostApplication()) fresh.frontAppPID = front->pid;
    }
    if (services->displays) {
        const auto screens = services->displays->screens();
        // Worked out once and used for each conversion below, so the cached frames and the cached
        // top edge belong to the same display layout.
        const double top = ScreenCoordinateSpace::mainDisplayTop(services->displays->mainDisplayID(), screens,
                                                                 services->displays->mainScreen());
        fresh.mainDisplayTop = top;
        for (const auto& screen : screens) {
            // A screen without an ID gets no record, though it was in the list from which the top
            // edge was worked out.
            if (!screen.displayID) continue;
            fresh.displaySnapshots.push_back(CachedDisplaySnapshot{
                .displayID = *screen.displayID,
                .quartzFrame = ScreenCoordinateSpace::quartzRect(screen.frame, top),
                .quartzVisibleFrame = ScreenCoordinateSpace::quartzRect(screen.visibleFrame, top),
            });
        }
    }
    fresh.ignoredOwnWindowIDs = InputIgnoredWindows::liveIDs();
    store(std::move(fresh));
}

// Takes its argument by value and moves it in, so a caller that hands over a temporary causes no
// deep copy while the lock is held.
void MainThreadUISnapshotCache::store(Contents contents) {
    std::lock_guard guard(lock_);
    contents_ = std::move(contents);
}

void MainThreadUISnapshotCache::reset() { store(Contents{}); }

} // namespace morvane
