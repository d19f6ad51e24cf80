#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace morvane {

class WindowMutationControl;

// How a window search ended: found, failed with the first error that stopped it, or nothing
// matched.
template <typename Value>
struct WindowLookupResult {
    struct Found {
        Value value;
        bool operator==(const Found&) const = default;
    };
    struct Failed {
        ActionExecutionResult result;
        bool operator==(const Failed&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    std::variant<Found, Failed, Absent> value = Absent{};

    static WindowLookupResult found(Value v) { return {Found{std::move(v)}}; }
    static WindowLookupResult failed(ActionExecutionResult r) { return {Failed{std::move(r)}}; }
    static WindowLookupResult absent() { return {Absent{}}; }
    bool operator==(const WindowLookupResult&) const = default;
};

// The on-screen window list shared by the hint and node reads of one live environment: at most
// 40 ms old, or older while the window server tells of no change since it was read.
class WindowLookupRowCache {
public:
    static constexpr double maxAge = 0.04;
    // The window server's generation of its windows (none: it cannot tell); unset: the live one.
    using Generation = std::function<std::optional<std::uint64_t>()>;
    explicit WindowLookupRowCache(std::set<platform::WindowID> excluded, Generation generation = {})
        : excluded_(std::move(excluded)), generation_(std::move(generation)) {}
    std::vector<WindowServerWindow> cachedOnScreenWindows();
    const std::set<platform::WindowID>& excluded() const { return excluded_; }
    // How many times the window list was read (tests, benchmarks).
    std::size_t reads() const;

private:
    std::optional<std::uint64_t> currentGeneration() const;

    const std::set<platform::WindowID> excluded_;
    const Generation generation_;
    mutable std::mutex lock_;
    double lastRefresh_ = -std::numeric_limits<double>::infinity();
    std::optional<std::uint64_t> readGeneration_;
    std::vector<WindowServerWindow> rows_;
    std::size_t reads_ = 0;
};

// The replaceable accessibility and window-server operations every window search runs against.
struct WindowLookupEnvironment {
    using Element = platform::AccessibilityElement;

    platform::ProcessID ownPID = 0;
    std::function<std::optional<Element>()> frontmost;
    std::function<AXElementAttribute(platform::Point)> hit;
    std::function<std::optional<WindowServerWindow>(platform::Point)> hint;
    std::function<std::optional<Element>(platform::ProcessID)> application;
    std::function<std::optional<platform::ProcessID>(const Element&)> owner;
    std::function<std::optional<WindowLookupNode>(const Element&)> read;
    std::function<AXElementAttribute(const Element&)> focused;
    std::function<AXElementAttribute(const Element&)> main;
    std::function<AXElementListAttribute(const Element&)> windows;
    // Optional: an environment may leave it out.
    std::function<AXElementAttribute(const Element&)> window;
    std::function<AXElementListAttribute(const Element&)> children;
    std::function<bool(platform::ProcessID)> awakenAccessibility;

    // `excluded`: the program's own click-through windows, hidden from the window-server view.
    static WindowLookupEnvironment live(std::set<platform::WindowID> excluded = {});
};

namespace WindowLookup {

// Sets "AXManualAccessibility" on another application at most once per application per minute
// (failed attempts count), and logs each write: it changes how that application behaves.
bool awakenAccessibility(platform::ProcessID pid, platform::ProcessID ownPid);
// The same rules without the test-process refusal.
bool awakenAccessibilityForTesting(platform::ProcessID pid, platform::ProcessID ownPid);
// The attempts table's size (tests).
std::size_t awakeningEntries();
void resetAwakenings();

// The window under a point from the window server: the first window containing it, else (a second
// read) the first within 2 points.
std::optional<WindowServerWindow> windowServerWindow(platform::Point point, const std::set<platform::WindowID>& excluded);

// The element of the application's window with this window number: its focused window, its main
// window, then its window list (more than 400 windows is a failure), checking the control between
// reads. (The focus subsystem's option flags are accepted and not used yet.) A minimized window
// counts only with `includeMinimized`: what restores a window has to find it while it is minimized.
WindowLookupResult<platform::AccessibilityElement> findWindowElement(platform::WindowID id,
                                                                     const platform::AccessibilityElement& application,
                                                                     const WindowLookupEnvironment& environment,
                                                                     const std::shared_ptr<WindowMutationControl>& control,
                                                                     bool includeLenientRoles, bool acceptsUnreadableMinimized,
                                                                     double minimumSide, bool includeMinimized = false);

} // namespace WindowLookup

} // namespace morvane
