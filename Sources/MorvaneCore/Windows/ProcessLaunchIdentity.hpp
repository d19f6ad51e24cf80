#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <optional>

namespace morvane {

// A process is known by its pid together with its launch time, never by its pid alone.
namespace ProcessLaunchIdentity {

// The kernel's start time of a process in seconds since 1970; none when it cannot be read.
using KernelStartTime = std::function<std::optional<double>(platform::ProcessID)>;

// /proc/<pid>/stat's start time plus the boot time of /proc/stat.
std::optional<double> liveKernelStartTime(platform::ProcessID pid);

// The launch time of a running application: the platform's launch date, else the kernel's start
// time. None for a pid below 1, a terminated process, and a process neither knows: a stand-in time
// would make any later process with the same pid pass for this one.
std::optional<double> safeLaunchTimeInterval(const platform::RunningApplication& app,
                                             const KernelStartTime& kernel = liveKernelStartTime);

// Whether the remembered application is still that very live process: it has not terminated, the
// pid still resolves to a running application, and that application's launch time is the
// remembered one.
bool isSameProcess(const platform::RunningApplication& remembered, platform::ProcessID pid, double launched);

// The identity check handed out when no identity could be taken.
inline bool neverSameProcess() { return false; }

} // namespace ProcessLaunchIdentity

} // namespace morvane
