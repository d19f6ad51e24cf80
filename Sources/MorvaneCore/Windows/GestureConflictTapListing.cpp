// The session's tap list: listing, naming the owners, the shared cache and the live environment.

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveTapCache.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Conflicts/KnownConflictingTools.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/OwnProcesses.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>

namespace morvane {

namespace {

struct DirectoryEntry {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
};
using ProcessDirectory = std::unordered_map<std::int32_t, DirectoryEntry>;

std::optional<std::string> lastPathComponent(const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::nullopt;
    std::string component = std::filesystem::path(*path).filename().string();
    if (component.empty()) return std::nullopt;
    return component;
}

// From the main-thread snapshot once it is filled; else, on the main thread, the workspace.
ProcessDirectory processDirectory(const platform::Services& services) {
    ProcessDirectory directory;
    auto& cache = MainThreadUISnapshotCache::shared();
    if (cache.hasInitializedSnapshot()) {
        for (const auto& [pid, process] : cache.processesByPID()) {
            if (process.isTerminated) continue;
            directory[pid] = {process.bundleIdentifier, process.localizedName};
        }
    } else if (platform::MainLoop::isMainThread() && services.workspace) {
        for (const auto& app : services.workspace->runningApplications()) {
            if (app.isTerminated) continue;
            directory[app.pid] = {app.bundleIdentifier,
                                  app.localizedName ? app.localizedName : lastPathComponent(app.executablePath)};
        }
    }
    return directory;
}

// The executable of a process, as the process library names it.
std::optional<std::string> executableName(const platform::Services& services, std::int32_t pid) {
    if (!services.workspace) return std::nullopt;
    const auto app = services.workspace->application(pid);
    return app ? lastPathComponent(app->executablePath) : std::nullopt;
}

struct Owner {
    std::optional<std::string> bundleIdentifier;
    std::string displayName;
};

// The directory is read on the first tap of another process: the program's own taps, often all
// there are, need none, and it copies every process's names.
Owner resolveOwner(std::int32_t pid, std::int32_t ownPID, std::optional<ProcessDirectory>& directoryRead,
                   const platform::Services& services) {
    if (pid == ownPID) {
        return {std::string(ApplicationIdentity::bundleIdentifier), std::string(ApplicationIdentity::selfOwnerName)};
    }
    if (!directoryRead) directoryRead = processDirectory(services);
    const ProcessDirectory& directory = *directoryRead;
    std::optional<std::string> bundle, name;
    if (auto it = directory.find(pid); it != directory.end()) {
        bundle = it->second.bundleIdentifier;
        name = it->second.name;
    } else if (platform::MainLoop::isMainThread() && services.workspace) {
        if (auto app = services.workspace->application(pid)) {
            bundle = app->bundleIdentifier;
            name = app->localizedName ? app->localizedName : lastPathComponent(app->executablePath);
        }
    }
    if (bundle) bundle = ConflictText::nonEmpty(ConflictText::trimmed(*bundle));
    if (name) name = ConflictText::trimmed(*name);
    if (!bundle && !ConflictText::nonEmpty(name)) name = executableName(services, pid);

    if (auto known = GestureConflictDetector::knownDisplayName(bundle, name)) return {bundle, *known};
    if (name && !name->empty()) return {bundle, *name};
    if (!bundle) return {bundle, "pid_" + std::to_string(pid)};
    return {bundle, GestureConflictDetector::readableName(*bundle)};
}

// The known windowless tools among the person's processes on this session's display (a tool of the
// same account on another X display catches nothing here), read from /proc when the last reading
// is older than the scan interval (a reading takes a few milliseconds; conflicts are asked for at
// start and when a menu or page opens, so it never runs on a timer).
class RecentToolProcesses {
public:
    static RecentToolProcesses& shared() {
        static auto* instance = new RecentToolProcesses;
        return *instance;
    }
    std::vector<std::string> names() {
        if (RuntimeStorage::isTestProcess()) return {};
        std::lock_guard lock(mutex_);
        const double now = platform::clock().uptime();
        if (!readAt_ || now - *readAt_ >= GestureConflictEnvironment::processScanInterval || now < *readAt_) {
            tools_ = platform::OwnProcesses::names(
                [](std::string_view name) { return KnownConflictingTools::isWindowlessToolName(ConflictText::normalized(name)); });
            readAt_ = now;
        }
        return tools_;
    }

private:
    std::mutex mutex_;
    std::optional<double> readAt_;
    std::vector<std::string> tools_;
};

} // namespace

LiveEventTapSnapshot GestureConflictDetector::describeEventTaps(const std::vector<platform::EventTapInfo>& list,
                                                                std::int32_t ownPID) {
    const auto services = platform::services();
    std::optional<ProcessDirectory> directory;
    LiveEventTapSnapshot snapshot{.totalCount = static_cast<std::uint32_t>(list.size())};
    const std::size_t described = std::min(list.size(), maxDescribedTaps);
    snapshot.taps.reserve(described);
    for (std::size_t i = 0; i < described; ++i) {
        const auto& entry = list[i];
        Owner owner = resolveOwner(entry.tappingProcess, ownPID, directory, *services);
        snapshot.taps.push_back(LiveEventTapDescriptor{
            .tapID = entry.tapID,
            .pid = entry.tappingProcess,
            .bundleIdentifier = std::move(owner.bundleIdentifier),
            .displayName = std::move(owner.displayName),
            .tapPoint = eventTapPointKind(static_cast<std::uint32_t>(entry.location)),
            .isActiveFilter = entry.options == 0,
            .enabled = entry.enabled,
            .eventsOfInterest = entry.eventsOfInterest,
            .minUsecLatency = entry.minUsecLatency,
            .avgUsecLatency = entry.avgUsecLatency,
            .maxUsecLatency = entry.maxUsecLatency,
        });
    }
    return snapshot;
}

LiveEventTapSnapshot GestureConflictDetector::captureLiveEventTapSnapshot(bool updateCache) {
    if (RuntimeStorage::isTestProcess()) return {};
    const auto services = platform::services();
    if (!services->inputEvents) return {};
    LiveEventTapSnapshot snapshot = describeEventTaps(services->inputEvents->eventTapList(), ownPID());
    if (updateCache) LiveTapCache::shared().store(platform::clock().uptime(), snapshot);
    return snapshot;
}

std::vector<LiveEventTapDescriptor> GestureConflictDetector::cachedLiveEventTaps(double maxAge) {
    if (RuntimeStorage::isTestProcess()) return {};
    if (auto taps = LiveTapCache::shared().taps(maxAge, platform::clock().uptime())) return std::move(*taps);
    return captureLiveEventTapSnapshot(true).taps;
}

void GestureConflictDetector::invalidateLiveTapCache() { LiveTapCache::shared().invalidate(); }

std::vector<std::string> GestureConflictDetector::liveActiveEventTapOwnerIdentifiers() {
    if (RuntimeStorage::isTestProcess()) return {};
    const std::int32_t own = ownPID();
    std::vector<std::string> identifiers;
    std::set<std::int32_t> seen;
    for (const auto& tap : cachedLiveEventTaps(liveTapCacheTTL)) {
        if (!tap.enabled || tap.pid <= 0 || tap.pid == own) continue;
        if (!seen.insert(tap.pid).second) continue;
        if (tap.bundleIdentifier && !tap.bundleIdentifier->empty()) {
            identifiers.push_back(*tap.bundleIdentifier);
        } else if (!tap.displayName.empty()) {
            identifiers.push_back(tap.displayName);
        }
    }
    return identifiers;
}

std::vector<std::string> GestureConflictDetector::liveWindowlessToolProcesses() { return RecentToolProcesses::shared().names(); }

GestureConflictEnvironment GestureConflictEnvironment::live() {
    return GestureConflictEnvironment{
        .runningBundleIdentifiers =
            [] {
                std::vector<std::string> identifiers;
                if (RuntimeStorage::isTestProcess()) return identifiers;
                auto& cache = MainThreadUISnapshotCache::shared();
                if (cache.hasInitializedSnapshot()) {
                    for (const auto& [pid, process] : cache.processesByPID()) {
                        if (process.isTerminated) continue;
                        if (process.bundleIdentifier && !process.bundleIdentifier->empty()) {
                            identifiers.push_back(*process.bundleIdentifier);
                        } else if (process.localizedName && !process.localizedName->empty()) {
                            identifiers.push_back(*process.localizedName);
                        }
                    }
                    return identifiers;
                }
                const auto services = platform::services();
                if (!platform::MainLoop::isMainThread() || !services->workspace) return identifiers;
                for (const auto& app : services->workspace->runningApplications()) {
                    if (app.bundleIdentifier && !app.bundleIdentifier->empty()) {
                        identifiers.push_back(*app.bundleIdentifier);
                    } else if (auto exe = lastPathComponent(app.executablePath)) {
                        identifiers.push_back(*exe);
                    }
                }
                return identifiers;
            },
        .activeEventTapOwnerBundleIdentifiers = [] { return GestureConflictDetector::liveActiveEventTapOwnerIdentifiers(); },
        .liveEventTaps = [] { return GestureConflictDetector::cachedLiveEventTaps(GestureConflictDetector::liveTapCacheTTL); },
        .windowlessToolProcesses = [] { return GestureConflictDetector::liveWindowlessToolProcesses(); },
    };
}

} // namespace morvane
