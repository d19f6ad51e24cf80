#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace morvane {

// The facts that tell whether a mutation's target is still the one it picked.
struct WindowMutationIdentity {
    platform::ProcessID pid = 0;
    // The launch token of the process: one launch of that pid.
    std::optional<std::int64_t> process;
    std::optional<platform::ProcessID> front;
    platform::AccessibilityElement root;
    bool readable = true;
    bool alive = true;
    bool windowCurrent = true;
    bool operator==(const WindowMutationIdentity&) const = default;

    static bool matches(const WindowMutationIdentity& expected, const WindowMutationIdentity& current);
    // Milliseconds of a launch time, halves away from zero; none for a time that is not finite or
    // not above 0.
    static std::optional<std::int64_t> launchToken(double launchTime);
};

// What the scope reads of the main thread's state and the process table; replaceable in tests.
struct WindowMutationScopeEnvironment {
    // The process's snapshot (none when unknown), trusted from the cache when its launch token is
    // the expected one, else synchronised with the main thread within the wait limit.
    std::function<std::optional<CachedProcessSnapshot>(platform::ProcessID pid, std::optional<std::int64_t> expectedToken,
                                                       double wait)>
        processSnapshot;
    // The frontmost application's pid.
    std::function<std::optional<platform::ProcessID>(std::optional<platform::ProcessID> matchingExpected, double wait)>
        frontmostPID;
    std::function<bool(platform::ProcessID, platform::ProcessID)> isRelated;
    std::function<double()> now;
    std::function<bool()> isMainThread;
    std::function<bool()> isTestProcess;

    static WindowMutationScopeEnvironment live();
};

// Who a mutation's target is, captured when the run starts, and the validation that re-reads the
// same facts at every checkpoint of the run's control.
struct WindowMutationScope {
    platform::ProcessID pid = 0;
    std::function<std::optional<ActionExecutionResult>()> validate;

    // None for a pid below 1, in a test process, for an unknown or terminated process or one
    // without a launch time, and when the frontmost application cannot be told.
    static std::optional<WindowMutationScope> make(const platform::AccessibilityElement& element, platform::ProcessID pid,
                                                   bool applicationTarget, bool acceptsUnfocused,
                                                   const WindowMutationScopeEnvironment& environment =
                                                       WindowMutationScopeEnvironment::live());
};

// Whether the window server lists this window of this process as on screen now.
bool isWindowOnScreen(platform::WindowID number, platform::ProcessID pid);

} // namespace morvane
