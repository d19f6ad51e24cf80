#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

std::string toString(SelfActivationPath path) {
    switch (path) {
    case SelfActivationPath::skyLight: return "skyLight";
    case SelfActivationPath::workspaceFallback: return "workspaceFallback";
    case SelfActivationPath::appKitFallback: return "appKitFallback";
    }
    return "appKitFallback";
}

std::optional<SelfActivationPath> selfActivationPathFromString(const std::string& raw) {
    for (auto path : {SelfActivationPath::skyLight, SelfActivationPath::workspaceFallback, SelfActivationPath::appKitFallback}) {
        if (toString(path) == raw) return path;
    }
    return std::nullopt;
}

namespace {

std::shared_ptr<platform::Workspace> workspace() { return platform::services()->workspace; }

bool activateOnMain(platform::ProcessID pid) {
    const auto ws = workspace();
    if (!ws) return false;
    const auto app = ws->application(pid);
    if (!app || app->isTerminated) return false;
    return ws->activate(pid);
}

} // namespace

namespace CooperativeAppActivation {

bool activate(platform::ProcessID pid) {
    if (platform::MainLoop::isMainThread()) return activateOnMain(pid);
    return MainThreadSync::ask(mainThreadWait, [pid] { return activateOnMain(pid); }).value_or(false);
}

SelfActivationOutcome activateSelfWindow(std::optional<std::uint32_t> windowID, const SelfActivationEnvironment& env) {
    env.ensureRegularPolicy();
    const auto pid = env.currentPID();
    if (env.activateViaSkyLight(pid, windowID.value_or(0))) {
        env.syncAppKitActivation();
        return {SelfActivationPath::skyLight, true};
    }
    const bool opened = env.openSelfViaWorkspace();
    const bool activated = env.activateViaAppKit();
    return {opened ? SelfActivationPath::workspaceFallback : SelfActivationPath::appKitFallback, opened || activated};
}

void activateSelf() { (void)activateSelfWindow(std::nullopt, SelfActivationEnvironment::live()); }

} // namespace CooperativeAppActivation

SelfActivationEnvironment SelfActivationEnvironment::live() {
    SelfActivationEnvironment env;
    // This desktop has no activation policy to switch: the program's windows can always come
    // forward.
    env.ensureRegularPolicy = [] {};
    // No private front-process call exists here: the workspace's activation of our own process is
    // the window manager's active-window request, stamped with our own time.
    env.activateViaSkyLight = [](platform::ProcessID pid, std::uint32_t) {
        if (pid <= 0 || RuntimeStorage::isTestProcess()) return false;
        return CooperativeAppActivation::activate(pid);
    };
    env.syncAppKitActivation = [] {};
    // Opening our own executable would start a second instance rather than bring this one forward;
    // a test process must never launch anything. The step is refused.
    env.openSelfViaWorkspace = [] { return false; };
    env.activateViaAppKit = [] {
        const auto ws = workspace();
        if (!ws || RuntimeStorage::isTestProcess()) return false;
        const auto pid = ws->currentProcessID();
        auto run = [ws, pid] { return ws->activate(pid); };
        if (platform::MainLoop::isMainThread()) return run();
        return MainThreadSync::ask(CooperativeAppActivation::mainThreadWait, run).value_or(false);
    };
    env.currentPID = [] {
        const auto ws = workspace();
        return ws ? ws->currentProcessID() : platform::ProcessID{0};
    };
    return env;
}

} // namespace morvane
