#include "MorvaneCore/SystemCommands/SwitchEnvironment.hpp"

#include "MorvaneCore/Windows/WindowServerSpaces.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <chrono>
#include <thread>

namespace morvane {

SwitchEnvironment SwitchEnvironment::live() {
    SwitchEnvironment e;
    e.isTestProcess = [] { return RuntimeStorage::isTestProcess(); };
    e.ownPID = [] {
        const auto workspace = platform::services()->workspace;
        return workspace ? workspace->currentProcessID() : platform::ProcessID{0};
    };
    e.isMainThread = [] { return platform::MainLoop::isMainThread(); };
    e.onMain = [](double timeout, const std::function<void()>& job) {
        if (platform::MainLoop::isMainThread()) {
            job();
            return true;
        }
        return MainThreadSync::perform(timeout, job);
    };
    e.pause = [](double seconds) {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    e.now = [] { return monotonicNowSeconds(); };

    e.frontmostPID = []() -> std::optional<platform::ProcessID> {
        const auto workspace = platform::services()->workspace;
        if (!workspace) return std::nullopt;
        const auto front = workspace->frontmostApplication();
        if (!front) return std::nullopt;
        return front->pid;
    };
    e.pointerLocation = []() -> std::optional<platform::Point> {
        const auto input = platform::services()->inputEvents;
        if (!input) return std::nullopt;
        return input->pointerLocation();
    };
    e.onScreenRows = []() -> std::optional<std::vector<platform::WindowRow>> {
        if (auto rows = PointerWindowIdentity::onScreenRows(); rows && !rows->empty()) return rows;
        const auto server = platform::services()->windowServer;
        if (!server) return std::nullopt;
        return server->windowList(platform::WindowListOption::onScreenOnly | platform::WindowListOption::excludeDesktopElements);
    };
    e.levelLimit = [] {
        const auto server = platform::services()->windowServer;
        return server ? static_cast<double>(server->windowLevel(platform::WindowLevelKey::modalPanel)) : 8.0;
    };

    e.application = [](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        const auto workspace = platform::services()->workspace;
        return workspace ? workspace->application(pid) : std::nullopt;
    };
    e.runningApplications = [] {
        const auto workspace = platform::services()->workspace;
        return workspace ? workspace->runningApplications() : std::vector<platform::RunningApplication>{};
    };
    e.activate = [](platform::ProcessID pid) { return CooperativeAppActivation::activate(pid); };
    e.unhide = [](platform::ProcessID pid) {
        const auto workspace = platform::services()->workspace;
        return workspace && workspace->unhide(pid);
    };
    e.activationOwner = [](const platform::RunningApplication& app) { return resolveActivationOwner(app); };
    e.isSwitchable = [](const platform::RunningApplication& app, bool allowAccessory) {
        return AppSwitchHistory::isSwitchable(app, allowAccessory);
    };
    e.isRelated = [](platform::ProcessID a, platform::ProcessID b) { return ProcessRelationship::isRelated(a, b); };
    e.cancelFocusRecovery = [] { AutoWindowFocusManager::shared().cancelPendingRecovery(); };

    e.startHistory = [] { AppSwitchHistory::shared().startObserving(); };
    e.recordActive = [](platform::ProcessID pid, bool allow) { AppSwitchHistory::shared().recordActive(pid, allow); };
    e.recentPIDs = [] { return AppSwitchHistory::shared().recentPIDs(); };

    e.topmostValidWindow = [](double deadline, const std::set<platform::ProcessID>& excluded)
        -> std::optional<std::pair<platform::ProcessID, platform::WindowID>> {
        const auto target = FocusCandidateEnvironment::liveSearch({}, excluded, [] { return true; }, deadline);
        if (!target) return std::nullopt;
        return std::make_pair(target->process.pid, static_cast<platform::WindowID>(target->window));
    };

    e.postChord = [](std::uint16_t code, const std::vector<KeyModifier>& modifiers, bool transitions) {
        KeyboardLaneHold lane(nullptr);
        if (!lane.held()) return false;
        return KeySimulation::emitChord(code, modifiers, transitions, KeySimulation::liveIO(std::nullopt, false, nullptr, nullptr));
    };
    e.hotkeyEntry = [](const std::string& identifier) { return SystemCommands::readSymbolicHotKeyEntry(identifier); };

    // The window switcher's knowledge of spaces: the desktops the window manager keeps.
    e.windowLivesOnlyOnOtherSpace = [](platform::WindowID window, platform::ProcessID pid) {
        return WindowServerSpaceInspector::isInactiveSpaceWindow(window, pid);
    };
    e.crossSpaceElement = [](platform::ProcessID pid, platform::WindowID window) {
        return CrossSpaceAXWindowCache::shared().element(pid, window);
    };
    e.rememberCrossSpaceElement = [](platform::ProcessID pid, platform::WindowID window, const platform::AccessibilityElement& element) {
        CrossSpaceAXWindowCache::shared().store(pid, window, element);
    };
    e.bringWindowForwardAcrossSpaces = [](platform::ProcessID pid, platform::WindowID window) {
        return activateCrossSpaceWindow(pid, window);
    };
    return e;
}

} // namespace morvane
