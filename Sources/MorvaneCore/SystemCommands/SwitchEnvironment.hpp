#pragma once

#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/PreferenceValue.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// The operations through which switching applications and windows reaches the system, apart from
// the accessibility calls on windows (those go through the installed accessibility service). Every
// wait and every hop to the main thread goes through here, so tests run on virtual time.
struct SwitchEnvironment {
    std::function<bool()> isTestProcess;
    std::function<platform::ProcessID()> ownPID;
    std::function<bool()> isMainThread;
    // Runs the job on the main thread (at once when already there) and waits at most `timeout`
    // seconds for it; false when it did not run in time.
    std::function<bool(double timeout, const std::function<void()>& job)> onMain;
    std::function<void(double seconds)> pause;
    // Monotonic seconds.
    std::function<double()> now;

    // The frontmost application's pid, read from the workspace itself on any thread: no pass of
    // the main loop is needed, so a poll on the main thread still sees the change it waits for.
    std::function<std::optional<platform::ProcessID>()> frontmostPID;
    std::function<std::optional<platform::Point>()> pointerLocation;
    // On-screen rows, front to back; none when the list cannot be read.
    std::function<std::optional<std::vector<platform::WindowRow>>()> onScreenRows;
    // The level of modal panels, the highest layer that can still be an application's window.
    std::function<double()> levelLimit;

    // Any thread (it hops to the main thread itself).
    std::function<bool(platform::ProcessID)> activate;
    // Main thread only.
    std::function<std::optional<platform::RunningApplication>(platform::ProcessID)> application;
    std::function<std::vector<platform::RunningApplication>()> runningApplications;
    std::function<bool(platform::ProcessID)> unhide;
    std::function<std::optional<platform::RunningApplication>(const platform::RunningApplication&)> activationOwner;
    std::function<bool(const platform::RunningApplication&, bool allowAccessoryWindowOwner)> isSwitchable;

    std::function<bool(platform::ProcessID, platform::ProcessID)> isRelated;
    std::function<void()> cancelFocusRecovery;

    // The application switch history.
    std::function<void()> startHistory;
    std::function<void(platform::ProcessID, bool allowAccessoryWindowOwner)> recordActive;
    std::function<std::vector<platform::ProcessID>()> recentPIDs;

    // The topmost acceptable window of another application (pid, window), searched until the
    // monotonic deadline.
    std::function<std::optional<std::pair<platform::ProcessID, platform::WindowID>>(
        double deadline, const std::set<platform::ProcessID>& excludedPIDs)>
        topmostValidWindow;

    // Takes the keyboard emission lane (one try on the main thread), posts the chord with no
    // target check and no permit, and gives the lane back; whether the chord was posted.
    std::function<bool(std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers, bool emitModifierTransitions)> postChord;
    std::function<std::optional<platform::PreferenceValue::Dictionary>(const std::string& identifier)> hotkeyEntry;

    // The window switcher's knowledge of Spaces: a window only on another Space, the elements it
    // remembers for such windows, and the request that brings one forward (moving to its Space).
    std::function<bool(platform::WindowID, platform::ProcessID)> windowLivesOnlyOnOtherSpace;
    std::function<std::optional<platform::AccessibilityElement>(platform::ProcessID, platform::WindowID)> crossSpaceElement;
    std::function<void(platform::ProcessID, platform::WindowID, const platform::AccessibilityElement&)> rememberCrossSpaceElement;
    std::function<bool(platform::ProcessID, platform::WindowID)> bringWindowForwardAcrossSpaces;

    static SwitchEnvironment live();

    // The answer of `job` run on the main thread, none when it did not come within `timeout`.
    template <class Job>
    auto askMain(double timeout, Job job) const -> std::optional<std::invoke_result_t<Job&>> {
        using Value = std::invoke_result_t<Job&>;
        // The slot outlives a caller that gave up while the job was already running.
        auto slot = std::make_shared<std::optional<Value>>();
        const bool ran = onMain(timeout, [slot, job = std::move(job)]() mutable { slot->emplace(job()); });
        if (!ran) return std::nullopt;
        return std::move(*slot);
    }
};

} // namespace morvane
