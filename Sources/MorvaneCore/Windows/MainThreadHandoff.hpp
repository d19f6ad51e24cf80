#pragma once

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

// The contract between the tap side and the main thread: a hand-off that never runs inline, a
// query that waits at most 0.5 s, and process and display snapshots read live on the main thread
// and from the main-thread snapshot cache elsewhere.

// Queues the block on the main loop and wakes it; never runs it inline.
void performOnMainRunLoop(std::function<void()> block);

// Main thread only: the application that activating `application` should bring forward.
std::optional<platform::RunningApplication> resolveActivationOwner(const platform::RunningApplication& application,
                                                                   std::optional<platform::ProcessID> pid = std::nullopt);
// Inline on the main thread; elsewhere waits at most 0.5 s for it (none on time-out).
std::optional<platform::RunningApplication> resolveActivationOwnerOnMain(const platform::RunningApplication& application,
                                                                         std::optional<platform::ProcessID> pid = std::nullopt);

// The process record of a pid (none below 1).
std::optional<CachedProcessSnapshot> processSnapshot(platform::ProcessID pid);
// Whether processSnapshot answers from the snapshot cache here and now (off the main thread, once
// the cache has its first snapshot).
bool processSnapshotIsCached();
// The same record held rather than copied: from the snapshot cache in place (null when none).
std::shared_ptr<const CachedProcessSnapshot> heldProcessSnapshot(platform::ProcessID pid);
// The process record of a pid handed to `read`, for a reader that wants a part of it: from the
// snapshot cache without a copy.
// Whether there was one.
template <typename Read>
bool readProcessSnapshot(platform::ProcessID pid, Read&& read) {
    if (pid < 1) return false;
    if (processSnapshotIsCached()) return MainThreadUISnapshotCache::shared().readProcess(pid, std::forward<Read>(read));
    const auto snapshot = processSnapshot(pid);
    if (snapshot) std::forward<Read>(read)(*snapshot);
    return snapshot.has_value();
}
// The regular, running applications, in the platform's order.
std::vector<CachedProcessSnapshot> regularApplicationSnapshots();
// Whether activating the process brings forward the process itself (a regular, running one):
// activationOwnerSnapshot then answers with the snapshot it was given.
inline bool isOwnActivationOwner(const CachedProcessSnapshot& snapshot) {
    return !snapshot.isTerminated && snapshot.activationPolicy == platform::ActivationPolicy::regular;
}
// The snapshot counterpart of resolveActivationOwner.
std::optional<CachedProcessSnapshot> activationOwnerSnapshot(const std::optional<CachedProcessSnapshot>& snapshot,
                                                             std::optional<platform::ProcessID> pid);
// The displays as (frame, visible frame) in window-server coordinates.
std::vector<DisplayFramePair> quartzDisplayFrames();
// The same list held rather than copied: off the main thread the published one, read in place.
std::shared_ptr<const std::vector<DisplayFramePair>> heldQuartzDisplayFrames();
// The same list under the name the delivery side uses.
inline std::vector<DisplayFramePair> inputDisplayFrames() { return quartzDisplayFrames(); }

// The bundle identifier of a pid's process snapshot.
std::optional<std::string> bundleIdentifierOfProcess(platform::ProcessID pid);

} // namespace morvane
