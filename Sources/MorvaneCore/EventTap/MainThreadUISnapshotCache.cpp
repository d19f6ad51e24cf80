#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"

#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

MainThreadUISnapshotCache& MainThreadUISnapshotCache::shared() {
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
    if (!contents_.hasInitializedSnapshot) return std::nullopt;
    return contents_.mainDisplayTop;
}

MainThreadUISnapshotCache::Contents MainThreadUISnapshotCache::contents() const {
    std::lock_guard guard(lock_);
    return contents_;
}

void MainThreadUISnapshotCache::refresh() {
    const auto services = platform::services();
    Contents fresh;
    fresh.hasInitializedSnapshot = true;
    if (services->workspace) {
        for (const auto& app : services->workspace->runningApplications()) {
            fresh.processesByPID[app.pid] = CachedProcessSnapshot{
                .pid = app.pid,
                .bundleIdentifier = app.bundleIdentifier,
                .localizedName = app.localizedName,
                .isTerminated = app.isTerminated,
            };
        }
    }
    if (services->displays) {
        const auto screens = services->displays->screens();
        const double top = ScreenCoordinateSpace::mainDisplayTop(services->displays->mainDisplayID(), screens,
                                                                 services->displays->mainScreen());
        fresh.mainDisplayTop = top;
        for (const auto& screen : screens) {
            if (!screen.displayID) continue;
            fresh.displaySnapshots.push_back(CachedDisplaySnapshot{
                .displayID = *screen.displayID,
                .quartzFrame = ScreenCoordinateSpace::quartzRect(screen.frame, top),
                .quartzVisibleFrame = ScreenCoordinateSpace::quartzRect(screen.visibleFrame, top),
            });
        }
    }
    store(std::move(fresh));
}

void MainThreadUISnapshotCache::store(Contents contents) {
    std::lock_guard guard(lock_);
    contents_ = std::move(contents);
}

void MainThreadUISnapshotCache::reset() { store(Contents{}); }

} // namespace morvane
