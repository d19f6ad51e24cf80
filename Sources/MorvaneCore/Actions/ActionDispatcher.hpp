#pragma once

#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionExecutionEnvironment.hpp"
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ActionRunSteps.hpp"
#include "MorvaneCore/Actions/OpenURLValidation.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Runs one action for the user: the single place where an action turns into effects. It claims
// the action's one-shot request once, re-checks before every step that the request is still
// wanted and the target still in front, performs the effect through its environment on the main
// thread or a background queue, and delivers exactly one result on the main thread.
//
// The dispatcher has no lock: its hooks are set and read on the main thread, and every decision
// about a request goes through the request's own operations. Work it enqueues holds the request,
// the completion and the environment, never the dispatcher itself; the main-thread work of the
// dispatch entries refers to the dispatcher, which therefore outlives its runs (the shared one
// lives to process end).
class ActionDispatcher {
public:
    using AIHook = std::function<void(AIActionType kind, const std::optional<std::string>& customPrompt,
                                      const platform::Rect& rect, const std::vector<platform::Point>& points)>;
    using WindowSwitcherHook =
        std::function<ActionExecutionResult(WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID)>;
    using ResultCallback = std::function<void(const ActionExecutionResult&)>;

    // "MorvaneActionExecutionFailedNotification", with the user-info keys "action", "error" and
    // "indeterminate".
    static constexpr std::string_view failureNotification = "MorvaneActionExecutionFailedNotification";

    // Built on first use with the live environment and the default notification centre.
    static ActionDispatcher& shared();

    ActionDispatcher(ActionExecutionEnvironment io, platform::NotificationCenter& notifications);

    // Installed by the application state during start-up; main thread only.
    AIHook onAIActionTriggered;
    WindowSwitcherHook onWindowSwitcherTriggered;

    // Fire and forget: a failed or unconfirmed result is logged and posted as the failure notification.
    void dispatch(const ActionModel& action, const platform::Rect& rect, const std::vector<platform::Point>& points);
    // The completion receives the result on the main thread; nothing is logged or posted. Returns
    // the request in use (the given one, or a new one).
    ActionRequestPtr dispatchWithOutcome(const ActionModel& action, const platform::Rect& rect,
                                         const std::vector<platform::Point>& points,
                                         std::optional<platform::ProcessID> expectedPID, ActionRequestPtr request,
                                         ResultCallback completion);
    // The completion receives the message of a failed or unconfirmed result, else nothing.
    void dispatchWithResult(const ActionModel& action, const platform::Rect& rect, const std::vector<platform::Point>& points,
                            std::function<void(const std::optional<std::string>&)> completion);
    // Runs the action now, on the calling thread, which must be the main thread. The caller made
    // and bound the request.
    void executeEntry(const ActionModel& action, const std::vector<platform::Point>& points,
                      std::optional<platform::ProcessID> expectedPID, const ActionRequestPtr& request,
                      const ActionCompletionPtr& completion, const platform::Rect& rect);

    static OpenURLValidationResult validatedOpenURL(std::string_view text) { return OpenURLValidation::validate(text); }
    static const std::set<std::string, std::less<>>& allowedOpenURLSchemes() { return OpenURLValidation::allowedSchemes(); }

    // The failure report of `dispatch`: logs (without the action's payload texts) and posts.
    void reportFailure(const ActionExecutionResult& result, const ActionModel& action);

    ActionDispatcher(const ActionDispatcher&) = delete;
    ActionDispatcher& operator=(const ActionDispatcher&) = delete;

private:
    struct Run;

    void route(const ActionModel& action, const platform::Rect& rect, const std::vector<platform::Point>& points,
               std::optional<platform::ProcessID> expectedPID, ActionRequestPtr request, ResultCallback destination);

    // One handler per case of the action, on the main thread after the pre-checks.
    void execute(const ActionModel::Shortcut& c, const Run& run);
    void execute(const ActionModel::System& c, const Run& run);
    void execute(const ActionModel::Window& c, const Run& run);
    void execute(const ActionModel::Semantic& c, const Run& run);
    void execute(const ActionModel::AI& c, const Run& run);
    void execute(const ActionModel::ShellScript& c, const Run& run);
    void execute(const ActionModel::AppleScript& c, const Run& run);
    void execute(const ActionModel::OpenURL& c, const Run& run);
    void execute(const ActionModel::LaunchApp& c, const Run& run);
    void execute(const ActionModel::TypeText& c, const Run& run);
    void execute(const ActionModel::UIElementPress& c, const Run& run);
    void execute(const ActionModel::MenuBarItem& c, const Run& run);
    void execute(const ActionModel::None& c, const Run& run);
    // Enqueues the claimed run of `operation` through the environment's queue operation.
    void runClaimedOn(const std::function<void(ActionExecutionEnvironment::Work)>& queue, const Run& run,
                      ActionRunSteps::Operation operation) const;

    std::shared_ptr<const ActionExecutionEnvironment> io_;
    platform::NotificationCenter& notifications_;
};

} // namespace morvane
