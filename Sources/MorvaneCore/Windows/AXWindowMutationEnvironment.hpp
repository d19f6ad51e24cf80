#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowCapabilityProfile.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane {

// The replaceable operations that close and minimize another application's window. The live
// record makes the accessibility calls; the window switcher and tests pass their own.
struct AXWindowMutationEnvironment {
    using Element = platform::AccessibilityElement;

    std::function<std::optional<platform::ProcessID>(const Element&)> owner;
    std::function<AXElementListAttribute(const Element&)> windows;
    std::function<AXElementAttribute(const Element&)> closeButton;
    std::function<AXElementAttribute(const Element&)> minimizeButton;
    std::function<platform::AccessibilityError(const Element&)> press;
    std::function<platform::AccessibilityError(const Element&)> minimize;
    std::function<std::optional<bool>(const Element&)> isMinimized;
    // Sends the shortcut to the window's application under the control.
    std::function<ActionExecutionResult(const Element&, std::uint16_t keyCode, const std::vector<KeyModifier>&,
                                        const WindowMutationControlPtr&)>
        key;
    std::function<std::optional<bool>(const Element&)> isEnabled;
    std::function<AXElementAttribute(const Element&)> collapseButton;
    std::function<std::optional<bool>(const Element&)> isMinimizedSettable;
    std::function<bool(const Element&)> alreadyMinimizedHint;
    std::function<bool(const Element&)> allowsKeyboardMinimize;
    std::function<bool(const Element&)> supportsCancelAction;
    std::function<platform::AccessibilityError(const Element&)> cancelWindow;
    std::function<std::optional<WindowKeyboardShortcut>(const Element&)> dismissalShortcut;
    // Whether the window is the one its application's keyboard input goes to: a close chord is
    // sent only then, since the chord closes whichever window has focus.
    std::function<bool(const Element&)> isFocusedTarget;
    std::function<std::optional<std::string>(const Element&)> bundleIdentifier;

    static AXWindowMutationEnvironment live();
};

// The replaceable operations of the zoom and full-screen title-bar buttons.
struct AXZoomMutationEnvironment {
    using Element = platform::AccessibilityElement;

    std::function<std::optional<platform::ProcessID>(const Element&)> owner;
    std::function<AXElementAttribute(const Element&)> zoomButton;
    std::function<AXElementAttribute(const Element&)> fullScreenButton;
    std::function<std::optional<std::string>(const Element&)> subrole;
    std::function<std::optional<std::vector<std::string>>(const Element&)> actions;
    std::function<std::optional<bool>(const Element&)> isEnabled;
    std::function<platform::AccessibilityError(const Element&, const std::string& action)> performAction;

    static AXZoomMutationEnvironment live();
};

// How closing every window of an application ended.
struct WindowCloseAllOutcome {
    struct Finished {
        ActionExecutionResult result;
        // How many windows accepted the close.
        int acceptedCount = 0;
        bool operator==(const Finished&) const = default;
    };
    // The windows cannot be closed through their close buttons; the caller uses another means.
    struct Fallback {
        bool operator==(const Fallback&) const = default;
    };
    std::variant<Finished, Fallback> value = Fallback{};

    static WindowCloseAllOutcome finished(ActionExecutionResult result, int count) { return {Finished{std::move(result), count}}; }
    static WindowCloseAllOutcome fallback() { return {Fallback{}}; }
    bool operator==(const WindowCloseAllOutcome&) const = default;
};

// The full-screen state of a window as read and written by the guarded set below.
struct FullScreenAccess {
    std::function<std::optional<bool>(const platform::AccessibilityElement&)> read;
    std::function<platform::AccessibilityError(const platform::AccessibilityElement&, bool)> write;
    // "AXFullScreen" with 0.15 s time-outs.
    static FullScreenAccess live();
};

// Sets the window's full-screen state under the control: nothing is written when it already has
// the state; a write confirmed by a read-back is `completed`, an accepted one `submitted`.
ActionExecutionResult setFullScreenState(bool wanted, const WindowMutationControlPtr& control,
                                         const platform::AccessibilityElement& window,
                                         const FullScreenAccess& access = FullScreenAccess::live());
// Flips the state read from the window; the first operation of its control.
ActionExecutionResult toggleFullScreenState(WindowMutationControlPtr control, const platform::AccessibilityElement& window,
                                            const FullScreenAccess& access = FullScreenAccess::live());

} // namespace morvane
