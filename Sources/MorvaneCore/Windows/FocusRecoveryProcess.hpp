#pragma once

#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace morvane {

// A process identified by its pid and launch time (seconds since 1970), so that a reused pid is
// never mistaken for the old process.
struct FocusRecoveryProcess {
    platform::ProcessID pid = 0;
    double launched = 0;
    bool operator==(const FocusRecoveryProcess&) const = default;

    // pid >= 1 and a positive finite launch time.
    bool isValid() const;

    // None unless the application is not terminated, has a launch date, a pid of 1 or more, and
    // the launch date is finite and above 0.
    static std::optional<FocusRecoveryProcess> fromApplication(const std::optional<platform::RunningApplication>& application);
    // The running application of the pid, by the same rules.
    static std::optional<FocusRecoveryProcess> fromPid(platform::ProcessID pid);

    // The frontmost process: on the main thread from the workspace, elsewhere from the main-thread
    // snapshot cache (a test process falls back to the workspace); none when it cannot be
    // determined.
    static std::optional<FocusRecoveryProcess> frontmost();
};

// The session's counters of left, right and other mouse down, key down and scroll wheel events,
// compared element by element to tell whether the user gave input in between.
std::vector<std::uint32_t> sessionInputCounters();

} // namespace morvane

template <>
struct std::hash<morvane::FocusRecoveryProcess> {
    std::size_t operator()(const morvane::FocusRecoveryProcess& p) const noexcept {
        return std::hash<std::int64_t>{}(p.pid) * 31 ^ std::hash<double>{}(p.launched);
    }
};
