#pragma once

#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "MorvaneCore/Windows/WindowFocusGate.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace morvane {

struct FocusHostRules;

// The window chosen for recovery.
struct FocusRecoveryTarget {
    FocusRecoveryProcess process;
    std::uint32_t window = 0;
    bool operator==(const FocusRecoveryTarget&) const = default;
    bool isUsable() const { return process.isValid() && window != 0; }
};

// The situation captured when recovery looks for a candidate.
struct FocusRecoveryContext {
    std::optional<FocusRecoveryProcess> front;
    // The front application is the file manager, whose bare desktop counts as a window only when
    // `allowDesktop` is false.
    bool finder = false;
    WindowPresence presence = WindowPresence::unavailable;
    // Our own click-through windows, and those holding no focus: never a window of the front
    // application.
    std::set<std::uint32_t> ignoredOwnWindows;
    bool allowDesktop = false;
    bool operator==(const FocusRecoveryContext&) const = default;
};

// The inputs of focus recovery.
struct FocusRecoveryEvent {
    struct VacatedWindow {
        std::uint32_t id = 0;
        bool operator==(const VacatedWindow&) const = default;
    };
    struct ProcessTerminated {
        FocusRecoveryProcess process;
        bool operator==(const ProcessTerminated&) const = default;
    };
    struct Activated {
        std::optional<FocusRecoveryProcess> process;
        bool operator==(const Activated&) const = default;
    };
    struct Check {
        bool operator==(const Check&) const = default;
    };
    struct WindowDestroyed {
        bool operator==(const WindowDestroyed&) const = default;
    };
    std::variant<VacatedWindow, ProcessTerminated, Activated, Check, WindowDestroyed> value;
    bool operator==(const FocusRecoveryEvent&) const = default;

    static FocusRecoveryEvent vacatedWindow(std::uint32_t id) { return {VacatedWindow{id}}; }
    static FocusRecoveryEvent processTerminated(FocusRecoveryProcess p) { return {ProcessTerminated{p}}; }
    static FocusRecoveryEvent activated(std::optional<FocusRecoveryProcess> p) { return {Activated{p}}; }
    static FocusRecoveryEvent check() { return {Check{}}; }
    static FocusRecoveryEvent windowDestroyed() { return {WindowDestroyed{}}; }
};

// How focus recovery reaches the system.
struct FocusRecoveryEnvironment {
    using StillWanted = std::function<bool()>;
    std::function<double()> now;
    std::function<std::optional<FocusRecoveryProcess>()> front;
    std::function<std::vector<std::uint32_t>()> input;
    std::function<void(std::function<void()>)> main;
    std::function<WindowFocusTimer(double, std::function<void()>)> later;
    std::function<std::function<void()>(std::function<void(FocusRecoveryEvent)>)> install;
    std::function<FocusRecoveryContext()> context;
    // Excluded windows, excluded pids, deadline, still wanted, completion (called once, any thread).
    std::function<void(std::set<std::uint32_t>, std::set<platform::ProcessID>, double, StillWanted,
                       std::function<void(std::optional<FocusRecoveryTarget>)>)>
        candidate;
    std::function<bool(const FocusRecoveryTarget&)> targetCurrent;
    // Target, deadline, context, still wanted, completion (called once, any thread); the handle
    // aborts the activation.
    std::function<WindowFocusTimer(FocusRecoveryTarget, double, FocusRecoveryContext, StillWanted, std::function<void(bool)>)>
        activate;

    static FocusRecoveryEnvironment live();
    // The live operations under other host rules (a test on the virtual desktop lifts the
    // test-process refusal there, where nothing outside the process is touched).
    static FocusRecoveryEnvironment liveWithRules(const FocusHostRules& rules);
};

} // namespace morvane
