/*
 * Brings an application, or the program itself, to the front through the platform workspace. Self
 * activation walks a fixed sequence of hooks held in an environment: the policy step, the process
 * number, the front-process request, and the two fallbacks only when that request is refused. The
 * live environment backs the hooks with the workspace. Activation requests run on the main thread;
 * from another thread they are handed over with a bounded wait, and no answer counts as a refusal.
 */
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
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
    // Only a value outside the three enumerators gets here.
    return "appKitFallback";
}

std::optional<SelfActivationPath> selfActivationPathFromString(const std::string& raw) {
    // Goes through toString so both directions share one spelling. The match is exact, and a new
    // enumerator has to join this list too, or its name reads back as none.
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
    // An unknown or terminated process is refused before any request is made.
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
    // Window number 0 stands for "no particular window".
    if (env.activateViaSkyLight(pid, windowID.value_or(0))) {
        env.syncAppKitActivation();
        return {SelfActivationPath::skyLight, true};
    }
    // Both fallbacks run, whatever the first one answers. With opened false and activated true the
    // outcome is appKitFallback, accepted; with both false it is still appKitFallback, so callers
    // must read `accepted` to tell success.
    const bool opened = env.openSelfViaWorkspace();
    const bool activated = env.activateViaAppKit();
    return {opened ? SelfActivationPath::workspaceFallback : SelfActivationPath::appKitFallback, opened || activated};
}

void activateSelf() { (void)activateSelfWindow(std::nullopt, SelfActivationEnvironment::live()); }

} // namespace CooperativeAppActivation

SelfActivationEnvironment SelfActivationEnvironment::live() {
    SelfActivationEnvironment env;
    env.ensureRegularPolicy = inertHook<void()>("this desktop has no activation policy to switch: the program's windows can always come forward");
    // No private front-process call exists here: the workspace's activation of our own process is
    // the window manager's active-window request, stamped with our own time.
    env.activateViaSkyLight = [](platform::ProcessID pid, std::uint32_t) {
        // currentPID answers 0 without a workspace, and that ends here as a refusal. A test
        // process must not move the desktop's focus.
        if (pid <= 0 || RuntimeStorage::isTestProcess()) return false;
        return CooperativeAppActivation::activate(pid);
    };
    env.syncAppKitActivation = inertHook<void()>("the toolkit learns of the activation from the window manager's focus change");
    env.openSelfViaWorkspace = inertHook<bool()>("opening our own executable would start a second instance rather than bring this one forward");
    env.activateViaAppKit = [] {
        const auto ws = workspace();
        if (!ws || RuntimeStorage::isTestProcess()) return false;
        const auto pid = ws->currentProcessID();
        // Holds the workspace pointer and the pid by value, so it does not depend on this call's
        // locals when the main thread runs it.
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

void SelfActivationEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("ensureRegularPolicy", ensureRegularPolicy);
    audit.required("activateViaSkyLight", activateViaSkyLight);
    audit.required("syncAppKitActivation", syncAppKitActivation);
    audit.required("openSelfViaWorkspace", openSelfViaWorkspace);
    audit.required("activateViaAppKit", activateViaAppKit);
    audit.required("currentPID", currentPID);
}

} // namespace morvane
