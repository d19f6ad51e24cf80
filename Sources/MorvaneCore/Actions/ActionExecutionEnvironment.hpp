#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ShellRunResult.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// Every effect the action dispatcher has, one replaceable operation each. The dispatcher decides
// where each runs; the operations do the work. Tests replace single operations of `live()`.
struct ActionExecutionEnvironment {
    using PID = platform::ProcessID;
    using OptionalPID = std::optional<PID>;
    using Work = std::function<void()>;
    using ResultHandler = std::function<void(const ActionExecutionResult&)>;

    // Posts one chord to the frontmost application after beginning the permit; false when not posted.
    std::function<bool(std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers, OptionalPID expected,
                       const ActionPermitPtr& permit)>
        key;
    std::function<ActionExecutionResult(SystemActionType action, OptionalPID expected, const ActionPermitPtr& permit)> system;
    // Calls the completion exactly once, on any thread.
    std::function<void(WindowActionType action, std::optional<platform::Point> point, OptionalPID expected,
                       const ActionPermitPtr& permit, ResultHandler completion)>
        window;
    std::function<std::optional<std::string>()> frontmostBundleID;
    std::function<ActionModel(SemanticActionType action, const std::string& bundleIdentifier)> resolve;
    // Runs synchronously.
    std::function<ShellRunResult(const std::string& command)> shell;
    std::function<AppleScriptRunResult(const std::string& script)> appleScript;
    // True when the system accepted the address.
    std::function<bool(const std::string& url)> openURL;
    // Where the application with that bundle identifier is installed.
    std::function<std::optional<std::string>(const std::string& bundleIdentifier)> findApplication;
    // What findApplication looks for on this desktop (its desktop entries), best first, for a
    // failed launch to name; unset or empty: the identifier itself.
    std::function<std::vector<std::string>(const std::string& bundleIdentifier)> namesLookedForApplication;
    // Launches or activates; calls the completion once with the error text or none.
    std::function<void(const std::string& applicationPath, std::function<void(std::optional<std::string> error)> completion)>
        openApplication;
    // Types the text: submitted once all of it went out; a failure says how much did.
    std::function<ActionExecutionResult(const std::string& text, OptionalPID expected, const ActionPermitPtr& permit)> text;
    std::function<ActionExecutionResult(const UIElementAction& element, OptionalPID expected, const ActionPermitPtr& permit)> press;
    std::function<ActionExecutionResult(const MenuBarCommandAction& command, OptionalPID expected, const ActionPermitPtr& permit)>
        menuPress;
    std::function<OptionalPID()> frontmostPID;
    std::function<std::optional<std::string>(PID pid)> bundleIDForPID;
    // Runs the work later on a concurrent background queue.
    std::function<void(Work work)> background;
    std::function<void()> cancelFocusRecovery;
    // Runs the work later on the serial queue of volume changes.
    std::function<void(Work work)> volumeBackground;
    std::function<bool(platform::Point point, OptionalPID expected)> shouldRedirectCmdWToWindowClose;
    std::function<bool(std::optional<platform::Point> point, OptionalPID expected, std::optional<std::uint32_t> windowNumber)>
        focusHoveredWindowForTabClose;

    // The operations over the installed platform backend and the services of the other subsystems.
    static ActionExecutionEnvironment live();
    // The gap the live window operation leaves around a placed window: the stored setting as it
    // is at the moment of the action (0 to 32 points).
    static double liveWindowPadding();
};

} // namespace morvane
