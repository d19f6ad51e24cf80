/*
 * Identifies processes by pid and launch time, and reads the session's input counters. Lookups
 * through the workspace all pass through fromApplication, so one set of checks decides what counts
 * as a usable process; the cached route in frontmost applies isValid itself. Callers get an empty
 * result, not an error, when a service is absent or a check fails.
 */
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <array>
#include <cmath>

namespace morvane {

// The finite check is needed beside the comparison because infinity is above 0. A
// default-constructed value, with pid 0 and launch time 0, is invalid.
bool FocusRecoveryProcess::isValid() const { return pid >= 1 && std::isfinite(launched) && launched > 0; }

std::optional<FocusRecoveryProcess> FocusRecoveryProcess::fromApplication(
    const std::optional<platform::RunningApplication>& application) {
    // The empty test must come first, since the later operands dereference the optional.
    if (!application || application->isTerminated || application->pid < 1) return std::nullopt;
    const auto launched = ProcessLaunchIdentity::safeLaunchTimeInterval(*application);
    if (!launched) return std::nullopt;
    FocusRecoveryProcess process{application->pid, *launched};
    if (!process.isValid()) return std::nullopt;
    return process;
}

std::optional<FocusRecoveryProcess> FocusRecoveryProcess::fromPid(platform::ProcessID pid) {
    if (pid < 1) return std::nullopt;
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    return fromApplication(services->workspace->application(pid));
}

namespace {
std::optional<FocusRecoveryProcess> frontmostFromWorkspace() {
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    return FocusRecoveryProcess::fromApplication(services->workspace->frontmostApplication());
}
} // namespace

std::optional<FocusRecoveryProcess> FocusRecoveryProcess::frontmost() {
    if (platform::MainLoop::isMainThread()) return frontmostFromWorkspace();
    auto& cache = MainThreadUISnapshotCache::shared();
    // Off the main thread the workspace is not asked, except in a test process whose cache has not
    // been filled.
    if (!cache.hasInitializedSnapshot()) {
        if (RuntimeStorage::isTestProcess()) return frontmostFromWorkspace();
        return std::nullopt;
    }
    auto process = cache.snapshotFrontRecoveryProcess();
    if (!process || !process->isValid()) return std::nullopt;
    return process;
}

std::vector<std::uint32_t> sessionInputCounters() {
    const auto services = platform::services();
    // Without an input service the list is empty, so two such readings compare equal.
    if (!services->inputEvents) return {};
    using T = platform::InputEventType;
    // The order is fixed so that the same index means the same event type in each reading.
    constexpr std::array types{T::leftMouseDown, T::rightMouseDown, T::otherMouseDown, T::keyDown, T::scrollWheel};
    // Room for all at once: every captured press asks for them.
    std::vector<std::uint32_t> counters;
    counters.reserve(types.size());
    for (T type : types) {
        counters.push_back(services->inputEvents->counterForEventType(type));
    }
    return counters;
}

} // namespace morvane
