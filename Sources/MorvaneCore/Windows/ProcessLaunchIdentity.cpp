/*
 * Takes a launch time from the platform or else from the kernel, and looks the pid up again to
 * compare that time with a remembered one.
 */
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"

#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"

#include <cmath>

namespace morvane::ProcessLaunchIdentity {

std::optional<double> liveKernelStartTime(platform::ProcessID pid) {
    if (pid < 1) return std::nullopt;
    return platform::SystemInfo::processStartTime(static_cast<pid_t>(pid));
}

std::optional<double> safeLaunchTimeInterval(const platform::RunningApplication& app, const KernelStartTime& kernel) {
    if (app.launchDate) return app.launchDate;
    if (app.pid < 1 || app.isTerminated) return std::nullopt;
    if (kernel) {
        // A zero, negative or non-finite kernel answer counts as unknown; a NaN let through would
        // never compare equal in isSameProcess.
        if (const auto start = kernel(app.pid); start && std::isfinite(*start) && *start > 0) return start;
    }
    return std::nullopt;
}

bool isSameProcess(const platform::RunningApplication& remembered, platform::ProcessID pid, double launched) {
    if (remembered.isTerminated) return false;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const auto current = services->workspace->application(pid);
    if (!current || current->isTerminated) return false;
    const auto time = safeLaunchTimeInterval(*current);
    // The comparison has no tolerance, so `launched` must be an unrounded result of
    // safeLaunchTimeInterval.
    return time && *time == launched;
}

} // namespace morvane::ProcessLaunchIdentity
