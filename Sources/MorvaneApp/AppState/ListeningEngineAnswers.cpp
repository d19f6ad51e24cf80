#include "MorvaneApp/AppState/ListeningSupervisor.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <filesystem>

namespace morvane::app {

bool ListeningSupervisor::isPracticePanelActive() const {
    return MainActorSafety::evaluateOrFallback(
        [this] { return hooks_.activePracticeCount && hooks_.activePracticeCount() > 0; },
        [] { return MainThreadUISnapshotCache::shared().isPracticePanelActive(); });
}

bool ListeningSupervisor::shouldBypassGestureAtPoint(platform::Point point) const {
    return MainActorSafety::evaluateOrFallback(
        [this, point] { return hooks_.practiceSurfaceContains && hooks_.practiceSurfaceContains(point); },
        [point] { return MainThreadUISnapshotCache::shared().containsPracticeSurface(point); });
}

ActionDispatcher::AIHook ListeningSupervisor::makeAIActionHook() const {
    std::weak_ptr<ListeningSupervisor*> weak = lifetime_;
    return [weak](AIActionType kind, const std::optional<std::string>& prompt, const platform::Rect& rect,
                  const std::vector<platform::Point>&) {
        // Always a later turn of the main loop: the dispatcher is mid-dispatch.
        platform::MainLoop::shared().post([weak, kind, prompt, rect] {
            auto self = weak.lock();
            if (!self) return;
            const auto& present = (*self)->hooks_.presentAIAction;
            if (present) present(kind, prompt, rect);
        });
    };
}

ActionDispatcher::WindowSwitcherHook ListeningSupervisor::makeWindowSwitcherHook() const {
    std::weak_ptr<ListeningSupervisor*> weak = lifetime_;
    return [weak](WindowSwitcherScope scope, std::optional<platform::ProcessID> target) -> ActionExecutionResult {
        if (weak.expired()) return ActionExecutionResult::cancelled();
        if (MainActorSafety::isExecutingOnMainQueueExecutor()) {
            auto self = weak.lock();
            return self ? (*self)->presentWindowSwitcherFromAction(scope, target) : ActionExecutionResult::cancelled();
        }
        platform::MainLoop::shared().post([weak, scope, target] {
            if (auto self = weak.lock()) (void)(*self)->presentWindowSwitcherFromAction(scope, target);
        });
        return ActionExecutionResult::submitted();
    };
}

ActionExecutionResult ListeningSupervisor::presentWindowSwitcherFromAction(WindowSwitcherScope scope,
                                                                           std::optional<platform::ProcessID> targetPID) {
    if (isPresentingWindowSwitcherFromAction_) return ActionExecutionResult::cancelled();
    if (!hooks_.presentWindowSwitcherFromGesture) return ActionExecutionResult::failed("window switcher unavailable");
    isPresentingWindowSwitcherFromAction_ = true;
    // Cleared however the presentation ends.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{isPresentingWindowSwitcherFromAction_};
    return hooks_.presentWindowSwitcherFromGesture(scope, lastAppliedConfiguration.windowSwitcher, targetPID);
}

void ListeningSupervisor::frontmostApplicationDidChange() { handleFrontmostApplicationChange(lastAppliedConfiguration, false); }

void ListeningSupervisor::handleFrontmostApplicationChange(const AppConfig& current, bool learningDenied) {
    const auto& general = current.general;
    const bool learning = general.enableKeyboardShortcutLearning && !learningDenied;
    if (!servicesEnabled_ || !isEnabled || !isAccessibilityGranted) return;
    if (!general.enablePassiveClickCoach && !learning) return;
    const auto services = platform::services();
    if (!services->workspace) return;
    const auto front = services->workspace->frontmostApplication();
    if (!front || !front->bundleIdentifier || front->bundleIdentifier->empty()) return;
    if (*front->bundleIdentifier == ApplicationIdentity::bundleIdentifier || front->pid == services->workspace->currentProcessID()) {
        return;
    }
    const auto processName = front->localizedName;
    std::optional<std::string> executableName;
    if (front->executablePath) executableName = std::filesystem::path(*front->executablePath).filename().string();
    if (general.isFeatureIgnored(AppExclusionFeature::mouseGestures, *front->bundleIdentifier, processName, executableName) ||
        general.isFeatureIgnored(AppExclusionFeature::windowAndTrackpad, *front->bundleIdentifier, processName,
                                 executableName)) {
        return;
    }
    if (!general.enablePassiveClickCoach && general.isBundleIgnoredForShortcutLearning(*front->bundleIdentifier)) return;
    if (hooks_.prepareMenuCatalog) {
        hooks_.prepareMenuCatalog(front->pid, *front->bundleIdentifier, front->localizedName.value_or(*front->bundleIdentifier));
    }
}

} // namespace morvane::app
