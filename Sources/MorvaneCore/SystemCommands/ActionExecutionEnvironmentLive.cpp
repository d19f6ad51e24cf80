#include "MorvaneCore/Actions/ActionExecutionEnvironment.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/SemanticActionResolver.hpp"
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/TabCloseRouting.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <filesystem>

namespace morvane {
namespace {

// Volume commands run one at a time, in the order the gestures were made.
platform::SerialQueue& volumeQueue() {
    static auto* queue = new platform::SerialQueue("com.morvane.fenro.action.volume");
    return *queue;
}

// The bundle identifier, else the executable's file name, else the display name.
std::optional<std::string> identifierOf(const platform::RunningApplication& app) {
    if (app.bundleIdentifier && !app.bundleIdentifier->empty()) return app.bundleIdentifier;
    if (app.executablePath && !app.executablePath->empty()) {
        return std::filesystem::path(*app.executablePath).filename().string();
    }
    return app.localizedName;
}

std::shared_ptr<platform::Workspace> workspace() { return platform::services()->workspace; }

std::string describe(platform::WorkspaceError error) {
    switch (error) {
    case platform::WorkspaceError::applicationNotFound: return "application not found";
    case platform::WorkspaceError::launchFailed: return "the application could not be launched";
    }
    return "unknown error";
}

} // namespace

double ActionExecutionEnvironment::liveWindowPadding() {
    const auto config = ConfigManager::shared().configSnapshot();
    return config ? config->general.effectiveWindowSnapPadding() : 0;
}

ActionExecutionEnvironment ActionExecutionEnvironment::live() {
    ActionExecutionEnvironment io;
    io.key = [](std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers, OptionalPID expected,
                const ActionPermitPtr& permit) {
        return KeySimulation::postKey(keyCode, modifiers, expected, false, permit, nullptr, nullptr, false);
    };
    io.system = SystemCommands::execute;
    io.window = [](WindowActionType action, std::optional<platform::Point> point, OptionalPID expected,
                   const ActionPermitPtr& permit, ResultHandler completion) {
        WindowManager::shared().execute(action, point, liveWindowPadding(), expected, permit, std::move(completion));
    };
    io.frontmostBundleID = []() -> std::optional<std::string> {
        const auto ws = workspace();
        const auto front = ws ? ws->frontmostApplication() : std::nullopt;
        return front ? identifierOf(*front) : std::nullopt;
    };
    io.resolve = [](SemanticActionType action, const std::string& bundle) {
        return SemanticActionResolver::resolve(action, bundle);
    };
    io.shell = [](const std::string& command) { return SystemCommands::runShellWithStatus(command, 15); };
    io.appleScript = [](const std::string& script) { return SystemCommands::runAppleScriptWithError(script); };
    io.openURL = [](const std::string& url) {
        const auto ws = workspace();
        return ws && ws->openURL(url);
    };
    io.findApplication = [](const std::string& bundleIdentifier) -> std::optional<std::string> {
        const auto ws = workspace();
        return ws ? ws->urlForApplication(bundleIdentifier) : std::nullopt;
    };
    io.namesLookedForApplication = [](const std::string& bundleIdentifier) {
        const auto ws = workspace();
        return ws ? ws->namesLookedForApplication(bundleIdentifier) : std::vector<std::string>{};
    };
    io.openApplication = [](const std::string& path, std::function<void(std::optional<std::string>)> completion) {
        const auto ws = workspace();
        if (!ws) return completion(describe(platform::WorkspaceError::launchFailed));
        ws->openApplication(path, true,
                            [completion](std::optional<platform::RunningApplication>,
                                         std::optional<platform::WorkspaceError> error) {
                                completion(error ? std::optional<std::string>(describe(*error)) : std::nullopt);
                            });
    };
    io.text = [](const std::string& text, OptionalPID expected, const ActionPermitPtr& permit) {
        KeySimulation::TextProgress progress;
        if (KeySimulation::postText(text, expected, permit, &progress)) return ActionExecutionResult::submitted();
        if (progress.windowGone) return ActionExecutionResult::failed(EngineFailureTexts::textStoppedAtWindowChange(progress.typed, progress.total));
        if (progress.focusLeft) return ActionExecutionResult::failed(EngineFailureTexts::textStoppedAtFocusChange(progress.typed, progress.total));
        if (progress.untypeable > 0) return ActionExecutionResult::failed(EngineFailureTexts::textPartlyTyped(progress.typed, progress.total));
        return ActionExecutionResult::failed(std::string(EngineFailureTexts::keyNotPosted));
    };
    io.press = UIElementInspector::executePress;
    io.menuPress = [](const MenuBarCommandAction& command, OptionalPID expected, const ActionPermitPtr& permit) {
        return MenuBarCommandExecutor::execute(command, expected, permit);
    };
    io.frontmostPID = []() -> OptionalPID { return KeySimulation::liveFrontmostPID(std::nullopt); };
    io.bundleIDForPID = [](PID pid) -> std::optional<std::string> {
        if (pid <= 0) return std::nullopt;
        const auto ws = workspace();
        const auto app = ws ? ws->application(pid) : std::nullopt;
        return app ? identifierOf(*app) : std::nullopt;
    };
    io.background = [](Work work) { platform::GlobalPool::userInitiated().async(std::move(work)); };
    io.cancelFocusRecovery = [] { AutoWindowFocusManager::shared().cancelPendingRecovery(); };
    io.volumeBackground = [](Work work) { volumeQueue().async(std::move(work)); };
    io.shouldRedirectCmdWToWindowClose = TabCloseRouting::shouldRedirectCmdWToWindowClose;
    io.focusHoveredWindowForTabClose = TabCloseRouting::focusHoveredWindowForTabClose;
    return io;
}

} // namespace morvane
