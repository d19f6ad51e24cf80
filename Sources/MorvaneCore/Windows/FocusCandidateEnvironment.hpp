#pragma once

#include "MorvaneCore/Windows/FocusRecoveryValues.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace morvane {

// What a focus recovery search may not do in this process, and whether it may use accessibility.
struct FocusHostRules {
    std::function<bool()> isTestProcess;
    std::function<bool()> isTrusted;
    static FocusHostRules live();
};

// The seam of the candidate window scan.
struct FocusCandidateEnvironment {
    platform::ProcessID ownPID = 0;
    std::function<WindowFocusSnapshot()> snapshot;
    std::optional<platform::Rect> preferredDisplay;
    std::function<std::optional<FocusRecoveryProcess>(platform::ProcessID)> process;
    std::function<bool(platform::ProcessID)> eligible;
    std::function<bool(std::uint32_t, const FocusRecoveryProcess&)> exact;

    static constexpr std::size_t maximumSurfaces = 10'000;
    static constexpr double preferredOverlap = 100;

    // The topmost visible standard window of another live, eligible application that is not
    // excluded and passes the exact test, windows on the preferred display first.
    static std::optional<FocusRecoveryTarget> scan(const std::set<std::uint32_t>& excludedWindows,
                                                   const std::set<platform::ProcessID>& excludedPids,
                                                   const FocusCandidateEnvironment& env, WindowMutationControl& control);

    // The live search: at most 1.5 s, stopping once `stillWanted` answers false. Blocks on
    // accessibility; nil in a test process or without the accessibility grant.
    static std::optional<FocusRecoveryTarget> liveSearch(const std::set<std::uint32_t>& excludedWindows,
                                                         const std::set<platform::ProcessID>& excludedPids,
                                                         std::function<bool()> stillWanted, double deadline,
                                                         const FocusHostRules& rules = FocusHostRules::live());

    // Whether the process may offer a candidate window: a regular application that is not a
    // system surface or a launcher.
    static bool isEligible(const std::optional<platform::RunningApplication>& application);
};

// The fresh window snapshot of the focus code.
WindowFocusSnapshot freshWindowSnapshot();
// Whether the target window is still the topmost visible window of its live process.
bool targetCurrent(const FocusRecoveryTarget& target);
// The display under the pointer (1 to 128 displays, 2 points of slack); none otherwise.
std::optional<platform::Rect> pointerDisplayBounds();
std::optional<platform::Rect> displayBounds(platform::Point point, const std::vector<platform::Rect>& displays);

} // namespace morvane
