/*
 * Keeps a bounded list of process identifiers, latest activation first, and decides which
 * processes may enter it. startObserving connects workspace notices to recordActive and remove;
 * recordActive puts a pid through one of the two isSwitchable overloads, with live application
 * data on the main thread and cached snapshots elsewhere, and hands what passes to record. The
 * list, the started flag and the observer id are guarded by lock_, which is held for short edits
 * and not while the workspace or the cache is asked. Instances must be owned by a shared_ptr,
 * because deferred work reaches them through weak_from_this.
 */
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

// Matched as whole strings; isExcludedBundleIdentifier adds whatever SystemShellChrome recognises.
constexpr std::array<std::string_view, 3> switcherExcludedBundleIdentifiers{"com.apple.Spotlight", "com.apple.controlcenter",
                                                                           "com.apple.notificationcenterui"};

// Gives 0 without a workspace. recordActive drops pids below 1 beforehand, so 0 cannot match a pid
// it is comparing.
platform::ProcessID ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

// The parent of a process as the kernel records it.
platform::ProcessID parentOf(platform::ProcessID pid) {
    const auto stat = platform::SystemInfo::processStat(static_cast<pid_t>(pid));
    return stat ? static_cast<platform::ProcessID>(stat->parent) : 0;
}

} // namespace

AppSwitchHistory& AppSwitchHistory::shared() {
    static const auto instance = make();
    return *instance;
}

std::shared_ptr<AppSwitchHistory> AppSwitchHistory::make() { return std::make_shared<AppSwitchHistory>(); }

bool AppSwitchHistory::isExcludedBundleIdentifier(std::string_view bundleIdentifier) {
    return std::ranges::find(switcherExcludedBundleIdentifiers, bundleIdentifier) != switcherExcludedBundleIdentifiers.end() ||
           SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundleIdentifier));
}

// Termination and exclusion come first, so neither the regular policy nor the flag can let such an
// application in. A policy other than regular or accessory is refused.
bool AppSwitchHistory::isSwitchable(const platform::RunningApplication& app, bool allowAccessoryWindowOwner) {
    using platform::ActivationPolicy;
    if (app.isTerminated) return false;
    if (isExcludedBundleIdentifier(app.bundleIdentifier.value_or(""))) return false;
    if (app.activationPolicy == ActivationPolicy::regular) return true;
    if (app.activationPolicy != ActivationPolicy::accessory) return false;
    if (allowAccessoryWindowOwner) return true;
    // Owned by a regular application: activating it brings another process forward, or its
    // parent is a running regular application.
    if (const auto owner = resolveActivationOwnerOnMain(app); owner && owner->pid != app.pid) return true;
    const auto services = platform::services();
    // Process 1 is launchd, the parent of ordinarily launched applications, so having it as parent
    // says nothing about an owner.
    if (app.parentPid > 1 && services->workspace) {
        const auto parent = services->workspace->application(app.parentPid);
        return parent && !parent->isTerminated && parent->activationPolicy == ActivationPolicy::regular;
    }
    return false;
}

// Judges by cached data and the kernel's parent record, so it can run off the main thread. It does
// not ask for an activation owner as the live overload does, and the two may answer differently
// for an accessory application.
bool AppSwitchHistory::isSwitchable(const CachedProcessSnapshot& snapshot, bool allowAccessoryWindowOwner) {
    using platform::ActivationPolicy;
    if (snapshot.isTerminated) return false;
    if (isExcludedBundleIdentifier(snapshot.bundleIdentifier.value_or(""))) return false;
    if (snapshot.activationPolicy == ActivationPolicy::regular) return true;
    if (snapshot.activationPolicy != ActivationPolicy::accessory) return false;
    if (allowAccessoryWindowOwner) return true;
    const auto parent = parentOf(snapshot.pid);
    // Covers both a parent that could not be read, which parentOf gives as 0, and launchd.
    if (parent <= 1) return false;
    const auto parentSnapshot = MainThreadUISnapshotCache::shared().snapshotProcess(parent);
    return parentSnapshot && !parentSnapshot->isTerminated && parentSnapshot->activationPolicy == ActivationPolicy::regular;
}

void AppSwitchHistory::startObserving() {
    if (RuntimeStorage::isTestProcess()) return;
    {
        // The guard must end before install runs: install takes lock_ again, directly and through
        // recordActive, and std::mutex is not recursive.
        std::lock_guard guard(lock_);
        if (started_) return;
        started_ = true;
    }
    // The queued block and the observer hold weak references, so neither keeps the history alive.
    const auto install = [weak = weak_from_this()] {
        const auto self = weak.lock();
        const auto services = platform::services();
        if (!self || !services->workspace) return;
        // The observer reports only later activations, so the application already in front is
        // entered by hand.
        if (const auto front = services->workspace->frontmostApplication()) self->recordActive(front->pid, false);
        const auto observer = services->workspace->observe([weak](const platform::WorkspaceNotification& n) {
            const auto history = weak.lock();
            if (!history) return;
            if (!n.application) return;
            if (n.kind == platform::WorkspaceNotification::Kind::didActivateApplication) history->recordActive(n.application->pid, false);
            if (n.kind == platform::WorkspaceNotification::Kind::didTerminateApplication) history->remove(n.application->pid);
        });
        std::lock_guard guard(self->lock_);
        self->observer_ = observer;
    };
    if (platform::MainLoop::isMainThread()) install();
    else platform::MainLoop::shared().post(install);
}

void AppSwitchHistory::recordActive(platform::ProcessID pid, bool allowAccessoryWindowOwner) {
    if (pid < 1 || pid == ownPid()) return;
    // In a test process the pid is entered without the switchability rules or any workspace
    // lookup.
    if (RuntimeStorage::isTestProcess()) {
        record(pid);
        return;
    }
    if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        const auto app = services->workspace ? services->workspace->application(pid) : std::nullopt;
        // A pid the workspace does not know is recorded unchecked; only a known application that
        // fails the rules is refused.
        if (!app || isSwitchable(*app, allowAccessoryWindowOwner)) record(pid);
        return;
    }
    auto& cache = MainThreadUISnapshotCache::shared();
    // An unfilled cache and a pid missing from it look alike here, and both send the report to the
    // main thread. The branch above settles it there, so it is not posted a second time.
    const auto snapshot = cache.hasInitializedSnapshot() ? cache.snapshotProcess(pid) : std::nullopt;
    if (!snapshot) {
        platform::MainLoop::shared().post([weak = weak_from_this(), pid, allowAccessoryWindowOwner] {
            if (const auto self = weak.lock()) self->recordActive(pid, allowAccessoryWindowOwner);
        });
        return;
    }
    if (snapshot->isTerminated) return;
    if (isSwitchable(*snapshot, allowAccessoryWindowOwner)) record(pid);
}

void AppSwitchHistory::record(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    // Erasing before inserting keeps each pid in the list once: recording 9 into 5, 7, 9 gives 9,
    // 5, 7. Past the capacity the oldest entry falls off the end.
    std::erase(mruPIDs_, pid);
    mruPIDs_.insert(mruPIDs_.begin(), pid);
    if (mruPIDs_.size() > capacity) mruPIDs_.resize(capacity);
}

void AppSwitchHistory::remove(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    std::erase(mruPIDs_, pid);
}

std::vector<platform::ProcessID> AppSwitchHistory::recentPIDs() const {
    std::lock_guard guard(lock_);
    // The copy is made under the lock, so a caller can walk it while other threads record.
    return mruPIDs_;
}

} // namespace morvane
