#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"

#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <cmath>

namespace morvane {

bool FocusRecoveryProcess::isValid() const { return pid >= 1 && std::isfinite(launched) && launched > 0; }

std::optional<FocusRecoveryProcess> FocusRecoveryProcess::fromApplication(
    const std::optional<platform::RunningApplication>& application) {
    // The system's own launch date only: a stand-in would make the same process look different
    // on the main thread and in the snapshot cache.
    if (!application || application->isTerminated || application->pid < 1 || !application->launchDate) return std::nullopt;
    FocusRecoveryProcess process{application->pid, *application->launchDate};
    if (!process.isValid()) return std::nullopt;
    return process;
}

std::optional<FocusRecoveryProcess> FocusRecoveryProcess::frontmost() {
    if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        return fromApplication(services->workspace->frontmostApplication());
    }
    auto& cache = MainThreadUISnapshotCache::shared();
    if (!cache.hasInitializedSnapshot()) return std::nullopt;
    auto process = cache.snapshotFrontRecoveryProcess();
    if (!process || !process->isValid()) return std::nullopt;
    return process;
}

std::vector<std::uint32_t> sessionInputCounters() {
    const auto services = platform::services();
    if (!services->inputEvents) return {};
    using T = platform::InputEventType;
    std::vector<std::uint32_t> counters;
    for (T type : {T::leftMouseDown, T::rightMouseDown, T::otherMouseDown, T::keyDown, T::scrollWheel}) {
        counters.push_back(services->inputEvents->counterForEventType(type));
    }
    return counters;
}

namespace CooperativeAppActivation {
bool activate(platform::ProcessID pid) {
    const auto services = platform::services();
    if (!services->workspace) return false;
    const auto app = services->workspace->application(pid);
    if (!app || app->isTerminated) return false;
    return services->workspace->activate(pid);
}
} // namespace CooperativeAppActivation

} // namespace morvane
