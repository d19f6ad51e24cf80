#pragma once

#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvane {

class HookAudit;

// How the program brought itself to the front.
enum class SelfActivationPath { skyLight, workspaceFallback, appKitFallback };
std::string toString(SelfActivationPath path);
std::optional<SelfActivationPath> selfActivationPathFromString(const std::string& raw);

struct SelfActivationOutcome {
    SelfActivationPath path = SelfActivationPath::appKitFallback;
    bool accepted = false;
    bool operator==(const SelfActivationOutcome&) const = default;
};

// The seam of self activation; every member may be called from any thread.
struct SelfActivationEnvironment {
    std::function<void()> ensureRegularPolicy;
    // The front-process request for our own process and window (the window manager's active-window
    // request on this desktop).
    std::function<bool(platform::ProcessID, std::uint32_t)> activateViaSkyLight;
    std::function<void()> syncAppKitActivation;
    std::function<bool()> openSelfViaWorkspace;
    std::function<bool()> activateViaAppKit;
    std::function<platform::ProcessID()> currentPID;

    static SelfActivationEnvironment live();
    // Names every member for a look over the running program's hooks.
    void auditHooks(HookAudit& audit) const;
};

// Brings applications, and the program itself, to the front. Callable from any thread; each
// main-thread step waits at most 0.5 s off the main thread.
namespace CooperativeAppActivation {

inline constexpr double mainThreadWait = 0.5;

// Asks a running application to come forward; whether the request was accepted.
bool activate(platform::ProcessID pid);
void activateSelf();
SelfActivationOutcome activateSelfWindow(std::optional<std::uint32_t> windowID, const SelfActivationEnvironment& environment);

} // namespace CooperativeAppActivation

} // namespace morvane
