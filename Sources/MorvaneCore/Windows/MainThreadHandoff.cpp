/*
 * Gives any thread answers about processes, displays and activation owners without reading the
 * platform from the wrong place. On the main thread the services are read live; elsewhere the
 * main-thread snapshot cache answers, and a test process whose cache has no first snapshot yet
 * reads live too. Activation owners exist in two parallel forms, one over live applications and
 * one over cached records, which try the same kinds of candidate in the same order. The one call
 * here that waits for the main thread is bounded by a fixed time.
 */
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"

#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/MainThreadQuery.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>

namespace morvane {
namespace {

// In seconds; a caller off the main thread gets no answer once this has passed.
constexpr double mainThreadWait = 0.5;

std::optional<CachedProcessSnapshot> liveProcessSnapshot(platform::ProcessID pid) {
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    const auto app = services->workspace->application(pid);
    if (!app) return std::nullopt;
    return CachedProcessSnapshot::of(*app);
}

std::vector<DisplayFramePair> liveDisplayFrames() {
    std::vector<DisplayFramePair> out;
    const auto services = platform::services();
    if (!services->displays) return out;
    for (const auto& screen : services->displays->screens()) {
        out.push_back({ScreenCoordinateSpace::quartzRect(screen.frame, ScreenCoordinateSpace::mainDisplayTopInAppKit()),
                       ScreenCoordinateSpace::quartzRect(screen.visibleFrame, ScreenCoordinateSpace::mainDisplayTopInAppKit())});
    }
    return out;
}

// The second argument must already be canonical, as only the first is converted here. A process
// without a bundle identifier matches nothing.
bool sameCanonical(const std::optional<std::string>& a, const std::string& canonical) {
    return a && ProcessRelationship::canonicalBundleId(*a) == canonical;
}

} // namespace

void performOnMainRunLoop(std::function<void()> block) { platform::MainLoop::shared().post(std::move(block)); }

// Tries the candidates in a fixed order: the application itself when regular, a regular running
// one with the same canonical bundle identifier, the application itself when accessory, and last
// the frontmost application. A terminated application has no owner.
std::optional<platform::RunningApplication> resolveActivationOwner(const platform::RunningApplication& application,
                                                                   std::optional<platform::ProcessID> pid) {
    if (application.isTerminated) return std::nullopt;
    if (application.activationPolicy == platform::ActivationPolicy::regular) return application;
    const auto services = platform::services();
    if (application.bundleIdentifier && services->workspace) {
        const auto canonical = ProcessRelationship::canonicalBundleId(*application.bundleIdentifier);
        for (const auto& other : services->workspace->runningApplications()) {
            if (other.isTerminated || other.activationPolicy != platform::ActivationPolicy::regular) continue;
            if (sameCanonical(other.bundleIdentifier, canonical)) return other;
        }
    }
    if (application.activationPolicy == platform::ActivationPolicy::accessory) return application;
    // Reached by an application that is neither regular nor accessory and has no regular relative;
    // the frontmost one stands in only when the caller named this very pid.
    if (pid && *pid == application.pid && services->workspace) return services->workspace->frontmostApplication();
    return std::nullopt;
}

std::optional<platform::RunningApplication> resolveActivationOwnerOnMain(const platform::RunningApplication& application,
                                                                         std::optional<platform::ProcessID> pid) {
    if (platform::MainLoop::isMainThread()) return resolveActivationOwner(application, pid);
    // Application and pid are captured by value because the job may still be running after the
    // wait has ended. The outer optional tells whether an answer came, the inner one whether there
    // is an owner.
    auto answer = platform::queryMainThread(mainThreadWait, [application, pid] { return resolveActivationOwner(application, pid); });
    if (!answer) return std::nullopt;
    return *answer;
}

std::optional<CachedProcessSnapshot> processSnapshot(platform::ProcessID pid) {
    if (pid < 1) return std::nullopt;
    if (platform::MainLoop::isMainThread()) return liveProcessSnapshot(pid);
    auto& cache = MainThreadUISnapshotCache::shared();
    // Once the cache is filled its answer is final here, even when it has no record of the pid;
    // the live read below is left to test processes that have not filled it.
    if (cache.hasInitializedSnapshot()) return cache.snapshotProcess(pid);
    if (RuntimeStorage::isTestProcess()) return liveProcessSnapshot(pid);
    return std::nullopt;
}

std::shared_ptr<const CachedProcessSnapshot> heldProcessSnapshot(platform::ProcessID pid) {
    if (pid < 1) return nullptr;
    if (processSnapshotIsCached()) return MainThreadUISnapshotCache::shared().heldProcess(pid);
    auto snapshot = processSnapshot(pid);
    if (!snapshot) return nullptr;
    // No cached object can be shared on this path, so the fresh record is wrapped in one of its
    // own and callers handle both cases alike.
    return std::make_shared<const CachedProcessSnapshot>(std::move(*snapshot));
}

bool processSnapshotIsCached() {
    return !platform::MainLoop::isMainThread() && MainThreadUISnapshotCache::shared().hasInitializedSnapshot();
}

std::optional<std::string> bundleIdentifierOfProcess(platform::ProcessID pid) {
    auto snapshot = processSnapshot(pid);
    if (!snapshot) return std::nullopt;
    return snapshot->bundleIdentifier;
}

std::vector<CachedProcessSnapshot> regularApplicationSnapshots() {
    std::vector<CachedProcessSnapshot> out;
    auto& cache = MainThreadUISnapshotCache::shared();
    if (platform::MainLoop::isMainThread() || (!cache.hasInitializedSnapshot() && RuntimeStorage::isTestProcess())) {
        const auto services = platform::services();
        if (!services->workspace) return out;
        for (const auto& app : services->workspace->runningApplications()) {
            if (!app.isTerminated && app.activationPolicy == platform::ActivationPolicy::regular) {
                if (auto snapshot = CachedProcessSnapshot::of(app)) out.push_back(*snapshot);
            }
        }
        return out;
    }
    for (const auto& [pid, snapshot] : cache.processesByPID()) {
        if (!snapshot.isTerminated && snapshot.activationPolicy == platform::ActivationPolicy::regular) out.push_back(snapshot);
    }
    // The map has no order of its own, so sorting by pid keeps the result the same from call to
    // call; the live branch above keeps the order the workspace gives.
    std::ranges::sort(out, {}, &CachedProcessSnapshot::pid);
    return out;
}

std::optional<CachedProcessSnapshot> activationOwnerSnapshot(const std::optional<CachedProcessSnapshot>& snapshot,
                                                             std::optional<platform::ProcessID> pid) {
    if (!snapshot || snapshot->isTerminated) return std::nullopt;
    // Checked before the bundle search, so that of two running copies of one application the one
    // asked about wins over its sibling.
    if (isOwnActivationOwner(*snapshot)) return snapshot;
    if (snapshot->bundleIdentifier) {
        const auto canonical = ProcessRelationship::canonicalBundleId(*snapshot->bundleIdentifier);
        for (const auto& app : regularApplicationSnapshots()) {
            if (sameCanonical(app.bundleIdentifier, canonical)) return app;
        }
    }
    if (snapshot->activationPolicy == platform::ActivationPolicy::accessory) return snapshot;
    // Any other kind of process is answered only when the caller asked for its own pid, and then
    // with a record read again rather than the one passed in.
    if (pid && *pid == snapshot->pid) return processSnapshot(*pid);
    return std::nullopt;
}

namespace {

// Whether the displays are read live here and now rather than from the snapshot cache.
bool readsLiveDisplays() {
    return platform::MainLoop::isMainThread() ||
           (!MainThreadUISnapshotCache::shared().hasInitializedSnapshot() && RuntimeStorage::isTestProcess());
}

} // namespace

std::vector<DisplayFramePair> quartzDisplayFrames() {
    if (readsLiveDisplays()) return liveDisplayFrames();
    return MainThreadUISnapshotCache::shared().geometry()->displayFrames;
}

std::shared_ptr<const std::vector<DisplayFramePair>> heldQuartzDisplayFrames() {
    if (readsLiveDisplays()) return std::make_shared<const std::vector<DisplayFramePair>>(liveDisplayFrames());
    auto geometry = MainThreadUISnapshotCache::shared().geometry();
    const auto* frames = &geometry->displayFrames;
    // The returned pointer aims at the frame list but shares ownership of the whole geometry, so
    // the list stays valid after the cache publishes a newer one. The raw pointer is taken first
    // because the move leaves geometry null.
    return {std::move(geometry), frames};
}

} // namespace morvane
