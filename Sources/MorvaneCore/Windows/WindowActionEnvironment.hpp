#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Windows/AXWindowMutationEnvironment.hpp"
#include "MorvaneCore/Windows/OwnWindowOperations.hpp"
#include "MorvaneCore/Windows/WindowFocusGate.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "MorvaneCore/Windows/WindowMutationScope.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace morvane {

// A display and its usable area (visible frame without the safe-area insets) in window-server
// coordinates. Lists of displays run left to right, then top to bottom.
struct WindowDisplay {
    std::uint32_t id = 0;
    platform::Rect visibleFrame;
    bool operator==(const WindowDisplay&) const = default;

    // The display order: valid frames first; ascending minX, then minY (each beyond 1 pt), then id.
    static bool precedes(const WindowDisplay& a, const WindowDisplay& b);
    static void sort(std::vector<WindowDisplay>& displays);
};

// One of this application's own windows, named by its window number.
struct OwnWindowTarget {
    platform::WindowID windowNumber = 0;
    bool operator==(const OwnWindowTarget&) const = default;
};

// Everything the window manager asks of the system; tests replace single members.
struct WindowActionEnvironment {
    using Element = platform::AccessibilityElement;
    using Work = std::function<void()>;

    // The own window an action at the point (or without one) targets; none for another application's.
    std::function<std::optional<OwnWindowTarget>(std::optional<platform::Point>)> ownTarget;
    // Runs the action on an own window (main thread): its result, proof, snapshot reader and cleanup.
    std::function<NativeOwnWindowOutcome(const OwnWindowTarget&, WindowActionType, double padding, WindowMutationControl&)>
        executeOwn;
    std::function<bool()> permitted;
    // The window at the point, or the front window without one (native queue).
    std::function<WindowLookupResult<Element>(std::optional<platform::Point>, bool closeAll,
                                              const std::set<platform::WindowID>& ignored, const WindowMutationControlPtr&)>
        resolve;
    std::function<std::optional<platform::Rect>(const Element&)> frame;
    std::function<std::optional<WindowDisplay>(const platform::Rect&)> display;
    std::function<std::vector<WindowDisplay>()> displays;
    // The staged frame write; blocks for its settle times (runs on the adjustment's worker).
    std::function<ActionExecutionResult(const Element&, const platform::Rect&, const WindowMutationControlPtr&,
                                        bool moveWithoutResizing)>
        setFrame;
    std::function<ActionExecutionResult(const Element&, const WindowMutationControlPtr&)> close;
    std::function<WindowCloseAllOutcome(const Element&, const WindowMutationControlPtr&)> closeAll;
    std::function<ActionExecutionResult(const Element&, const WindowMutationControlPtr&)> minimize;
    std::function<ActionExecutionResult(const Element&, const WindowMutationControlPtr&)> fullScreen;
    std::function<std::optional<platform::WindowID>(const Element&)> windowID;
    std::function<std::optional<platform::ProcessID>(const Element&)> pid;
    std::function<bool(std::uint16_t keyCode, const std::vector<KeyModifier>&, std::optional<platform::ProcessID>,
                       const ActionPermitPtr&, const WindowMutationControlPtr&)>
        key;
    std::function<void(std::optional<platform::WindowID>, std::optional<platform::ProcessID>)> focusNext;
    std::function<ActionExecutionResult(const Element&, bool, const WindowMutationControlPtr&)> setFullScreen;
    std::function<ActionExecutionResult(const Element&, const WindowMutationControlPtr&)> pressZoom;
    // A window-server window with that number, of that process, on that frame (within 6 pt).
    std::function<bool(platform::WindowID, platform::ProcessID, const platform::Rect&)> twinSurface;
    std::function<std::optional<platform::ProcessID>()> frontmostPID;
    // Optional: the front process, answered from the cache when it is (related to) the given one.
    std::function<std::optional<platform::ProcessID>(std::optional<platform::ProcessID>)> reconcileFrontmostPID;
    std::function<double(platform::ProcessID)> sizeToleranceForPID;
    std::function<std::optional<WindowMutationScope>(const Element&, platform::ProcessID, bool closeAll, bool pointGiven)> scope;
    // The serial native window queue.
    std::function<void(Work)> native;
    // Where a staged frame write runs (it sleeps between its stages).
    std::function<void(Work)> adjust;
    std::function<double()> now;
    double timeout = 1.5;
    double frameTimeout = 5.0;
    // To the main thread; at once when already there.
    std::function<void(Work)> deliver;
    std::function<void()> cancelFocusRecovery;
    std::function<std::set<platform::WindowID>()> ignoredOwnWindows;
    std::function<bool(const Element&)> isWindowFullScreen;
    // What the confirmation of a close or minimize reads on screen (empty: no confirmation).
    std::function<WindowFocusSnapshot(platform::ProcessID)> focusSnapshot;
    std::function<WindowFocusTimer(double, std::function<void()>)> focusLater;
    std::function<std::optional<bool>(const Element&)> isWindowMinimized;
    std::function<std::optional<bool>(const Element&)> isWindowStillOpen;

    static WindowActionEnvironment live();
    // The live full-screen toggle without the refusal a test process makes: it flips the state
    // the window reads; an unreadable state fails as an unresponsive window.
    static ActionExecutionResult toggleFullScreen(const Element& window, const WindowMutationControlPtr& control);
};

} // namespace morvane
