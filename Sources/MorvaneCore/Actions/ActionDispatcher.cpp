#include "MorvaneCore/Actions/ActionDispatcher.hpp"

#include "MorvaneCore/Actions/ActionFailureLogLine.hpp"
#include "MorvaneCore/Actions/ActionRunSteps.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>

namespace morvane {
namespace {

using Result = ActionExecutionResult;
using platform::Point;
using platform::ProcessID;
using platform::Rect;
namespace Steps = ActionRunSteps;

bool isSwitcher(SystemActionType t) {
    return t == SystemActionType::showWindowSwitcher || t == SystemActionType::showSameAppWindowSwitcher;
}

bool isVolume(SystemActionType t) {
    return t == SystemActionType::volumeUp || t == SystemActionType::volumeDown || t == SystemActionType::volumeMute ||
           t == SystemActionType::volumeMuteOn || t == SystemActionType::volumeMuteOff;
}

// Exactly the command key, however often it was recorded.
bool isCommandOnly(const std::vector<KeyModifier>& modifiers) {
    return !modifiers.empty() &&
           std::ranges::all_of(modifiers, [](KeyModifier m) { return m == KeyModifier::command; });
}

bool isNonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

} // namespace

ActionDispatcher& ActionDispatcher::shared() {
    static ActionDispatcher* dispatcher =
        new ActionDispatcher(ActionExecutionEnvironment::live(), platform::NotificationCenter::defaultCenter());
    return *dispatcher;
}

ActionDispatcher::ActionDispatcher(ActionExecutionEnvironment io, platform::NotificationCenter& notifications)
    : io_(std::make_shared<const ActionExecutionEnvironment>(std::move(io))), notifications_(notifications) {}

void ActionDispatcher::dispatch(const ActionModel& action, const Rect& rect, const std::vector<Point>& points) {
    route(action, rect, points, std::nullopt, nullptr,
          [this, action](const Result& result) { reportFailure(result, action); });
}

ActionRequestPtr ActionDispatcher::dispatchWithOutcome(const ActionModel& action, const Rect& rect,
                                                       const std::vector<Point>& points,
                                                       std::optional<ProcessID> expectedPID, ActionRequestPtr request,
                                                       ResultCallback completion) {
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

void ActionDispatcher::route(const ActionModel& action, const Rect& rect, const std::vector<Point>& points,
                             std::optional<ProcessID> expectedPID, ActionRequestPtr request, ResultCallback destination) {
    if (!request) request = ActionExecutionRequest::make();
    if (!request->bind()) {
        // Already used: the destination still hears about it, on the main thread.
        ActionCompletion::make(destination)->complete(Result::cancelled());
        return;
    }
    auto completion = ActionCompletion::make([request, destination](const Result& result) {
        request->finishThenForward(result, destination);
    });
    platform::MainLoop::shared().post([this, action, points, expectedPID, request, completion, rect] {
        executeEntry(action, points, expectedPID, request, completion, rect);
    });
}

void ActionDispatcher::executeEntry(const ActionModel& action, const std::vector<Point>& points,
                                    std::optional<ProcessID> expectedPID, const ActionRequestPtr& request,
                                    const ActionCompletionPtr& completion, const Rect& rect) {
    const auto& io = io_;
    auto complete = [&completion](const Result& result) { completion->complete(result); };

    if (!action.isAvailable()) return complete(Result::cancelled());

    const auto* system = action.as<ActionModel::System>();
    const bool checkTarget = !(system && isSwitcher(system->type));
    if (auto outcome = Steps::precheck(*io, request, expectedPID, checkTarget)) return complete(*outcome);
    io->cancelFocusRecovery();
    if (auto outcome = Steps::precheck(*io, request, expectedPID, checkTarget)) return complete(*outcome);

    auto runClaimedOn = [&](const std::function<void(ActionExecutionEnvironment::Work)>& queue, Steps::Operation operation) {
        queue([io, request, completion, expectedPID, operation = std::move(operation)] {
            Steps::runClaimed(io, request, completion, expectedPID, operation);
        });
    };

    if (const auto* c = action.as<ActionModel::Shortcut>()) {
        const ShortcutAction& s = c->shortcut;
        if (s.keyCode == VirtualKeyCode::w && isCommandOnly(s.modifiers) &&
            (!points.empty() || request->expectedWindowID.has_value())) {
            io->background([io, request, completion, expectedPID, points, rect, modifiers = s.modifiers] {
                Steps::runCommandW(io, request, completion, expectedPID, points, rect, modifiers);
            });
            return;
        }
        return runClaimedOn(io->background, [io, s, expectedPID](const ActionPermitPtr& permit) {
            return io->key(s.keyCode, s.modifiers, expectedPID, permit) ? Result::submitted() : Steps::keyNotPosted();
        });
    }

    if (system) {
        const SystemActionType t = system->type;
        if (isSwitcher(t)) {
            const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
            if (!permit) return;
            const bool sameApp = t == SystemActionType::showSameAppWindowSwitcher;
            const std::optional<ProcessID> target = sameApp ? expectedPID : std::nullopt;
            Result result = Result::cancelled();
            if (onWindowSwitcherTriggered) {
                if (permit->begin()) {
                    result = onWindowSwitcherTriggered(sameApp ? WindowSwitcherScope::activeAppWindows
                                                               : WindowSwitcherScope::allWindows,
                                                       target);
                }
            } else {
                result = io->system(t, target, permit);
            }
            return complete(Steps::overridden(permit, result));
        }
        if (t == SystemActionType::quitActiveApp) {
            const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
            if (!permit) return;
            return complete(Steps::overridden(permit, io->system(t, expectedPID, permit)));
        }
        auto operation = [io, t, expectedPID](const ActionPermitPtr& permit) { return io->system(t, expectedPID, permit); };
        return runClaimedOn(isVolume(t) ? io->volumeBackground : io->background, operation);
    }

    if (const auto* c = action.as<ActionModel::Window>()) {
        const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
        if (!permit) return;
        io->window(c->type, Steps::gesturePoint(points, rect), expectedPID, permit,
                   [permit, completion](const Result& result) { completion->complete(Steps::overridden(permit, result)); });
        return;
    }

    if (const auto* c = action.as<ActionModel::Semantic>()) {
        std::optional<std::string> bundle;
        if (expectedPID && *expectedPID > 0) bundle = io->bundleIDForPID(*expectedPID);
        if (!isNonEmpty(bundle)) bundle = io->frontmostBundleID();
        if (!isNonEmpty(bundle)) return complete(Result::failed("未找到目标应用"));
        const ActionModel resolved = io->resolve(c->type, *bundle);
        if (!resolved.as<ActionModel::Shortcut>() && !resolved.as<ActionModel::System>() &&
            !resolved.as<ActionModel::Window>()) {
            return complete(Result::failed("无法解析语义动作"));
        }
        return executeEntry(resolved, points, expectedPID, request, completion, rect);
    }

    if (const auto* c = action.as<ActionModel::AI>()) {
        if (!onAIActionTriggered) return complete(Result::failed("AI 动作处理器尚未就绪"));
        const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
        if (!permit) return;
        if (!permit->begin()) return complete(Result::cancelled());
        onAIActionTriggered(c->kind, c->customPrompt, rect, points);
        return complete(Result::submitted());
    }

    if (const auto* c = action.as<ActionModel::ShellScript>()) {
        return runClaimedOn(io->background, [io, command = c->command](const ActionPermitPtr& permit) {
            if (!permit->begin()) return Result::cancelled();
            return Steps::shellResult(io->shell(command));
        });
    }

    if (const auto* c = action.as<ActionModel::AppleScript>()) {
        return runClaimedOn(io->background, [io, script = c->script](const ActionPermitPtr& permit) {
            if (!permit->begin()) return Result::cancelled();
            const AppleScriptRunResult run = io->appleScript(script);
            return run.error ? Result::failed(*run.error) : Result::completed();
        });
    }

    if (const auto* c = action.as<ActionModel::OpenURL>()) {
        const OpenURLValidationResult verdict = validatedOpenURL(c->urlString);
        if (const auto* rejected = std::get_if<OpenURLValidationResult::Rejected>(&verdict.value)) {
            FenroLog::warning("Action", "已拒绝打开非安全链接 scheme=" + OpenURLValidation::schemeForLog(c->urlString));
            return complete(Result::failed(rejected->message));
        }
        const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
        if (!permit) return;
        if (!permit->begin()) return complete(Result::cancelled());
        const auto& url = std::get<OpenURLValidationResult::Allowed>(verdict.value).url;
        return complete(io->openURL(url) ? Result::submitted() : Result::failed("系统未接受打开链接的请求"));
    }

    if (const auto* c = action.as<ActionModel::LaunchApp>()) {
        const auto path = io->findApplication(c->bundleIdentifier);
        if (!path) return complete(Result::failed("找不到应用 " + c->appName + "（" + c->bundleIdentifier + "）"));
        const ActionPermitPtr permit = Steps::claimOrComplete(request, completion);
        if (!permit) return;
        if (!permit->begin()) return complete(Result::cancelled());
        io->openApplication(*path, [completion, appName = c->appName](std::optional<std::string> error) {
            completion->complete(error ? Result::failed("启动 " + appName + " 失败：" + *error) : Result::submitted());
        });
        return;
    }

    if (const auto* c = action.as<ActionModel::TypeText>()) {
        if (c->text.empty()) return complete(Result::completed());
        return runClaimedOn(io->background, [io, text = c->text, expectedPID](const ActionPermitPtr& permit) {
            return io->text(text, expectedPID, permit) ? Result::submitted() : Steps::keyNotPosted();
        });
    }

    if (const auto* c = action.as<ActionModel::UIElementPress>()) {
        return runClaimedOn(io->background, [io, element = c->element, expectedPID](const ActionPermitPtr& permit) {
            return io->press(element, expectedPID, permit);
        });
    }

    if (const auto* c = action.as<ActionModel::MenuBarItem>()) {
        return runClaimedOn(io->background, [io, command = c->command, expectedPID](const ActionPermitPtr& permit) {
            return io->menuPress(command, expectedPID, permit);
        });
    }

    complete(Result::failed("未配置动作"));
}

void ActionDispatcher::reportFailure(const ActionExecutionResult& result, const ActionModel& action) {
    const auto message = result.errorMessage();
    if (!message) return;
    const bool indeterminate = result.isIndeterminate();
    if (indeterminate) {
        FenroLog::warning("Action", ActionFailureLogLine::unconfirmed(action, *message));
    } else {
        FenroLog::error("Action", ActionFailureLogLine::failed(action, *message));
    }
    notifications_.post(std::string(failureNotification), {},
                        {{"action", action.displayName()}, {"error", *message}, {"indeterminate", indeterminate}});
}

} // namespace morvane
