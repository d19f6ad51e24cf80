/*
 * Carries an action from the dispatch entries to its effect and back to a result. The entries meet
 * in `route`, which binds the request, wraps the destination in a completion and posts the run to
 * the main loop. There `executeEntry` makes the pre-checks and picks the handler for the action's
 * case. A handler either claims the request on the main thread or leaves claiming to
 * `runClaimedOn`, which enqueues the work. The permit from that claim must be begun before the
 * effect, and the outcome returns through the completion, which marks the request finished before
 * the destination hears of it.
 */
#include "MorvaneCore/Actions/ActionDispatcher.hpp"

#include "MorvaneCore/Actions/ActionFailureLogLine.hpp"
#include "MorvaneCore/Actions/ActionRunSteps.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace morvane {
namespace {

using Result = ActionExecutionResult;
using platform::Point;
using platform::ProcessID;
using platform::Rect;
namespace Steps = ActionRunSteps;

// These two types are exempt from the target check in `executeEntry` and run on the main thread,
// through the installed hook if there is one.
bool isSwitcher(SystemActionType t) {
    return t == SystemActionType::showWindowSwitcher || t == SystemActionType::showSameAppWindowSwitcher;
}

// Picks the actions that go to the serial volume queue. On the concurrent queue two quick changes,
// say volumeUp then volumeMute, could overlap or swap.
bool isVolume(SystemActionType t) {
    return t == SystemActionType::volumeUp || t == SystemActionType::volumeDown || t == SystemActionType::volumeMute ||
           t == SystemActionType::volumeMuteOn || t == SystemActionType::volumeMuteOff;
}

// Exactly the command key, however often it was recorded.
bool isCommandOnly(const std::vector<KeyModifier>& modifiers) {
    // The emptiness test is needed because `all_of` is true for an empty list, which would make a
    // plain W count as Command-W. {command, command} passes; {command, shift} does not.
    return !modifiers.empty() &&
           std::ranges::all_of(modifiers, [](KeyModifier m) { return m == KeyModifier::command; });
}

// Absent and empty text count alike, so a blank bundle identifier leads to the fallback.
bool isNonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

} // namespace

ActionDispatcher& ActionDispatcher::shared() {
    // Allocated once and never deleted, so main-loop work that captured `this` finds the
    // dispatcher alive even while the process is exiting.
    static ActionDispatcher* dispatcher =
        new ActionDispatcher(ActionExecutionEnvironment::live(), platform::NotificationCenter::defaultCenter());
    return *dispatcher;
}

// The environment is moved into shared, const storage. Queued work copies the pointer, which keeps
// the operations alive without needing the dispatcher.
ActionDispatcher::ActionDispatcher(ActionExecutionEnvironment io, platform::NotificationCenter& notifications)
    : io_(std::make_shared<const ActionExecutionEnvironment>(std::move(io))), notifications_(notifications) {}

// The callback holds a copy of the action, because the result arrives after this call has returned
// and the report still needs the action's name.
void ActionDispatcher::dispatch(const ActionModel& action, const Rect& rect, const std::vector<Point>& points) {
    route(action, rect, points, std::nullopt, nullptr,
          [this, action](const Result& result) { reportFailure(result, action); });
}

ActionRequestPtr ActionDispatcher::dispatchWithOutcome(const ActionModel& action, const Rect& rect,
                                                       const std::vector<Point>& points,
                                                       std::optional<ProcessID> expectedPID, ActionRequestPtr request,
                                                       ResultCallback completion) {
    // Made here rather than left to `route`, so that the caller gets back the very request the run
    // uses and can cancel it while it waits.
    if (!request) request = ActionExecutionRequest::make();
    route(action, rect, points, expectedPID, request, [completion](const Result& result) {
        if (completion) completion(result);
    });
    return request;
}

void ActionDispatcher::dispatchWithResult(const ActionModel& action, const Rect& rect, const std::vector<Point>& points,
                                          std::function<void(const std::optional<std::string>&)> completion) {
    route(action, rect, points, std::nullopt, nullptr, [completion](const Result& result) {
        if (completion) completion(result.errorMessage());
    });
}

// Binding happens on the caller's thread, before anything is posted. Of two submissions of one
// request only the first can therefore reach the main loop.
void ActionDispatcher::route(const ActionModel& action, const Rect& rect, const std::vector<Point>& points,
                             std::optional<ProcessID> expectedPID, ActionRequestPtr request, ResultCallback destination) {
    if (!request) request = ActionExecutionRequest::make();
    if (!request->bind()) {
        // Already used: the destination still hears about it, on the main thread.
        ActionCompletion::make(destination)->complete(Result::cancelled());
        return;
    }
    // The request is finished before the destination runs, so a destination that looks at the
    // request already sees it as over.
    auto completion = ActionCompletion::make([request, destination](const Result& result) {
        request->finishThenForward(result, destination);
    });
    // Everything is captured by value except the dispatcher itself, since the caller's rect,
    // points and action may be gone when the loop gets here.
    platform::MainLoop::shared().post([this, action, points, expectedPID, request, completion, rect] {
        executeEntry(action, points, expectedPID, request, completion, rect);
    });
}

// One run of the executor: what every case handler needs.
struct ActionDispatcher::Run {
    // The members are references or plain values borrowed from the caller of `executeEntry`. They
    // hold only until the handler returns, so deferred work must copy what it needs.
    const std::vector<Point>& points;
    std::optional<ProcessID> expectedPID;
    const ActionRequestPtr& request;
    const ActionCompletionPtr& completion;
    const Rect& rect;

    void complete(const Result& result) const { completion->complete(result); }
};

void ActionDispatcher::executeEntry(const ActionModel& action, const std::vector<Point>& points,
                                    std::optional<ProcessID> expectedPID, const ActionRequestPtr& request,
                                    const ActionCompletionPtr& completion, const Rect& rect) {
    // Handlers reach the completion through this value; each return path either completes it or
    // passes it on to work that will.
    const Run run{points, expectedPID, request, completion, rect};
    // An unavailable action ends as cancelled, not failed, and leaves the request unclaimed.
    if (!action.isAvailable()) return run.complete(Result::cancelled());

    const auto* system = action.as<ActionModel::System>();
    // A switcher action is not tied to the application in front, so a changed target must not stop
    // it. Withdrawal of the request still does.
    const bool checkTarget = !(system && isSwitcher(system->type));
    if (auto outcome = Steps::precheck(*io_, request, expectedPID, checkTarget)) return run.complete(*outcome);
    io_->cancelFocusRecovery();
    // Asked again because the call before it runs outside code, during which the request may have
    // been withdrawn or the target changed.
    if (auto outcome = Steps::precheck(*io_, request, expectedPID, checkTarget)) return run.complete(*outcome);

    // Overload resolution picks the handler by payload type, so a new case of the action needs its
    // own `execute` overload.
    std::visit([&](const auto& payload) { execute(payload, run); }, action.value);
}

// `run` is only borrowed, so the closure copies the request, completion and process ID out of it.
// The claim is made when the queued work runs, not here, which leaves the request free to be
// withdrawn while it waits in the queue.
void ActionDispatcher::runClaimedOn(const std::function<void(ActionExecutionEnvironment::Work)>& queue, const Run& run,
                                    ActionRunSteps::Operation operation) const {
    queue([io = io_, request = run.request, completion = run.completion, expectedPID = run.expectedPID,
           operation = std::move(operation)] { Steps::runClaimed(io, request, completion, expectedPID, operation); });
}

void ActionDispatcher::execute(const ActionModel::Shortcut& c, const Run& run) {
    const ShortcutAction& s = c.shortcut;
    // Command-W takes its own path only when something identifies a window: gesture points or the
    // request's window ID. With neither, it is sent as an ordinary shortcut below.
    if (s.keyCode == VirtualKeyCode::w && isCommandOnly(s.modifiers) &&
        (!run.points.empty() || run.request->expectedWindowID.has_value())) {
        io_->background([io = io_, request = run.request, completion = run.completion, expectedPID = run.expectedPID,
                         points = run.points, rect = run.rect, modifiers = s.modifiers] {
            Steps::runCommandW(io, request, completion, expectedPID, points, rect, modifiers);
        });
        return;
    }
    // The permit goes to `key` unbegun, because that operation begins it itself just before
    // posting the chord.
    runClaimedOn(io_->background, run, [io = io_, s, expectedPID = run.expectedPID](const ActionPermitPtr& permit) {
        return io->key(s.keyCode, s.modifiers, expectedPID, permit) ? Result::submitted() : Steps::keyNotPosted();
    });
}

void ActionDispatcher::execute(const ActionModel::System& c, const Run& run) {
    const SystemActionType t = c.type;
    if (isSwitcher(t)) {
        const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
        if (!permit) return;
        const bool sameApp = t == SystemActionType::showSameAppWindowSwitcher;
        // Only the same-app switcher is given a process; the switcher over all windows gets none
        // even when the caller expected one.
        const std::optional<ProcessID> target = sameApp ? run.expectedPID : std::nullopt;
        // Stays cancelled if the permit cannot be begun, in which case the hook is not called.
        Result result = Result::cancelled();
        if (onWindowSwitcherTriggered) {
            if (permit->begin()) {
                result = onWindowSwitcherTriggered(
                    sameApp ? WindowSwitcherScope::activeAppWindows : WindowSwitcherScope::allWindows, target);
            }
        } else {
            // Without a hook the environment shows the switcher. It receives the permit unbegun,
            // unlike the hook, which has no permit parameter and so needs it begun beforehand.
            result = io_->system(t, target, permit);
        }
        return run.complete(Steps::overridden(permit, result));
    }
    // Runs right here on the main thread instead of being queued like the other system actions
    // below.
    if (t == SystemActionType::quitActiveApp) {
        const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
        if (!permit) return;
        return run.complete(Steps::overridden(permit, io_->system(t, run.expectedPID, permit)));
    }
    runClaimedOn(isVolume(t) ? io_->volumeBackground : io_->background, run,
                 [io = io_, t, expectedPID = run.expectedPID](const ActionPermitPtr& permit) {
                     return io->system(t, expectedPID, permit);
                 });
}

void ActionDispatcher::execute(const ActionModel::Window& c, const Run& run) {
    const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
    if (!permit) return;
    // The window operation may answer later and on any thread, so its handler owns the permit and
    // completion rather than referring to `run`.
    io_->window(c.type, Steps::gesturePoint(run.points, run.rect), run.expectedPID, permit,
                [permit, completion = run.completion](const Result& result) {
                    completion->complete(Steps::overridden(permit, result));
                });
}

void ActionDispatcher::execute(const ActionModel::Semantic& c, const Run& run) {
    std::optional<std::string> bundle;
    // Process IDs of zero or below are not looked up. They fall through to the frontmost
    // application, as does a lookup that gives no text.
    if (run.expectedPID && *run.expectedPID > 0) bundle = io_->bundleIDForPID(*run.expectedPID);
    if (!isNonEmpty(bundle)) bundle = io_->frontmostBundleID();
    if (!isNonEmpty(bundle)) return run.complete(Result::failed(std::string(EngineFailureTexts::noTargetApp)));
    const ActionModel resolved = io_->resolve(c.type, *bundle);
    // Only these three concrete cases may go on. As a semantic result is refused here, the call
    // back into `executeEntry` goes one level deep and cannot loop.
    if (!resolved.as<ActionModel::Shortcut>() && !resolved.as<ActionModel::System>() && !resolved.as<ActionModel::Window>()) {
        return run.complete(Result::failed(std::string(EngineFailureTexts::semanticUnresolved)));
    }
    // The request is still unclaimed at this point, so the handler of the resolved action can make
    // the one claim. The pre-checks run again for the resolved action.
    executeEntry(resolved, run.points, run.expectedPID, run.request, run.completion, run.rect);
}

void ActionDispatcher::execute(const ActionModel::AI& c, const Run& run) {
    // Tested before claiming, so a missing hook fails without using up the claim.
    if (!onAIActionTriggered) return run.complete(Result::failed(std::string(EngineFailureTexts::aiNotReady)));
    const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
    if (!permit) return;
    if (!permit->begin()) return run.complete(Result::cancelled());
    onAIActionTriggered(c.kind, c.customPrompt, run.rect, run.points);
    // The hook returns nothing, so submitted means only that the action was handed over, not that
    // the AI work succeeded.
    run.complete(Result::submitted());
}

void ActionDispatcher::execute(const ActionModel::ShellScript& c, const Run& run) {
    runClaimedOn(io_->background, run, [io = io_, command = c.command](const ActionPermitPtr& permit) {
        // `shell` takes no permit, so it is begun here, at the last moment when a withdrawal can
        // still prevent the command.
        if (!permit->begin()) return Result::cancelled();
        return Steps::shellResult(io->shell(command));
    });
}

void ActionDispatcher::execute(const ActionModel::AppleScript& c, const Run& run) {
    runClaimedOn(io_->background, run, [io = io_, script = c.script](const ActionPermitPtr& permit) {
        if (!permit->begin()) return Result::cancelled();
        const AppleScriptRunResult answer = io->appleScript(script);
        return answer.error ? Result::failed(*answer.error) : Result::completed();
    });
}

void ActionDispatcher::execute(const ActionModel::OpenURL& c, const Run& run) {
    const OpenURLValidationResult verdict = validatedOpenURL(c.urlString);
    if (const auto* rejected = std::get_if<OpenURLValidationResult::Rejected>(&verdict.value)) {
        // Only the scheme is logged; the address itself may hold private text.
        FenroLog::warning("Action", "已拒绝打开非安全链接 scheme=" + OpenURLValidation::schemeForLog(c.urlString));
        return run.complete(Result::failed(rejected->message));
    }
    const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
    if (!permit) return;
    if (!permit->begin()) return run.complete(Result::cancelled());
    const auto& url = std::get<OpenURLValidationResult::Allowed>(verdict.value).url;
    run.complete(io_->openURL(url) ? Result::submitted() : Result::failed(std::string(EngineFailureTexts::openURLRefused)));
}

void ActionDispatcher::execute(const ActionModel::LaunchApp& c, const Run& run) {
    // The lookup has no visible effect, so it comes before the claim, and an application that is
    // not found fails with the permit never made.
    const auto path = io_->findApplication(c.bundleIdentifier);
    if (!path) {
        // Named as it was looked for here: a configured identifier may be another desktop's name
        // for what this one knows by its desktop entries.
        auto names = io_->namesLookedForApplication ? io_->namesLookedForApplication(c.bundleIdentifier) : std::vector<std::string>{};
        // Guarantees that the message names something. Two names, "a" and "b", are joined as "a,
        // b"; with none, the configured identifier stands alone.
        if (names.empty()) names.push_back(c.bundleIdentifier);
        return run.complete(Result::failed(EngineFailureTexts::appNotFound(c.appName, fmt::format("{}", fmt::join(names, ", ")))));
    }
    const ActionPermitPtr permit = Steps::claimOrComplete(run.request, run.completion);
    if (!permit) return;
    if (!permit->begin()) return run.complete(Result::cancelled());
    // The application name is copied because the launch may answer after the action is gone.
    io_->openApplication(*path, [completion = run.completion, appName = c.appName](std::optional<std::string> error) {
        completion->complete(error ? Result::failed(EngineFailureTexts::launchFailed(appName, *error)) : Result::submitted());
    });
}

void ActionDispatcher::execute(const ActionModel::TypeText& c, const Run& run) {
    // Nothing to type counts as success, without claiming the request or going through the queue.
    if (c.text.empty()) return run.complete(Result::completed());
    runClaimedOn(io_->background, run, [io = io_, text = c.text, expectedPID = run.expectedPID](const ActionPermitPtr& permit) {
        return io->text(text, expectedPID, permit);
    });
}

void ActionDispatcher::execute(const ActionModel::UIElementPress& c, const Run& run) {
    runClaimedOn(io_->background, run,
                 [io = io_, element = c.element, expectedPID = run.expectedPID](const ActionPermitPtr& permit) {
                     return io->press(element, expectedPID, permit);
                 });
}

void ActionDispatcher::execute(const ActionModel::MenuBarItem& c, const Run& run) {
    runClaimedOn(io_->background, run,
                 [io = io_, command = c.command, expectedPID = run.expectedPID](const ActionPermitPtr& permit) {
                     return io->menuPress(command, expectedPID, permit);
                 });
}

void ActionDispatcher::execute(const ActionModel::None&, const Run& run) { run.complete(Result::failed(std::string(EngineFailureTexts::noAction))); }

void ActionDispatcher::reportFailure(const ActionExecutionResult& result, const ActionModel& action) {
    const auto message = result.errorMessage();
    // A result without a message, such as a cancellation, ends here: no log line and no
    // notification.
    if (!message) return;
    const bool indeterminate = result.isIndeterminate();
    if (indeterminate) {
        FenroLog::warning("Action", ActionFailureLogLine::unconfirmed(action, *message));
    } else {
        FenroLog::error("Action", ActionFailureLogLine::failed(action, *message));
    }
    // Unconfirmed results are posted under the same name as failures; listeners tell them apart by
    // the "indeterminate" flag.
    notifications_.post(std::string(failureNotification), {},
                        {{"action", action.displayName()}, {"error", *message}, {"indeterminate", indeterminate}});
}

} // namespace morvane
