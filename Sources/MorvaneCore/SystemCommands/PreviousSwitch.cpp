#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morvane {

namespace {

using Result = ActionExecutionResult;
using platform::ProcessID;

constexpr double mainThreadWait = 0.5;

// Application switching on this desktop is Alt+Tab, window cycling Alt+grave (Option is Alt).
constexpr std::uint16_t tabKey = 48;
constexpr std::uint16_t graveKey = 50;
const std::vector<KeyModifier> switchModifiers{KeyModifier::option};

constexpr int frontmostPolls = 24;
constexpr double frontmostPollPause = 0.015;
constexpr int unminimizePolls = 12;

// What both switches read first.
struct Situation {
    ProcessID own = 0;
    ProcessID front = 0;
    std::optional<ProcessID> owner;
};

Situation readSituation(const SwitchEnvironment& env) {
    Situation s;
    s.own = env.ownPID();
    s.front = env.frontmostPID().value_or(0);
    s.owner = SystemCommands::visibleOwnerPID(env.pointerLocation(), s.own, env);
    return s;
}

std::optional<Result> refusal(const ActionPermitPtr& permit, const SwitchEnvironment& env) {
    if (env.isTestProcess()) return Result::failed(std::string(SystemCommands::testProcessRefusal));
    if (permit && !permit->begin()) return Result::cancelled();
    return std::nullopt;
}

Result switched(ProcessID pid, const std::string& text, const SwitchEnvironment& env) {
    env.recordActive(pid, true);
    env.cancelFocusRecovery();
    FenroLog::info("SystemCommands", text);
    return Result::submitted();
}

bool activate(ProcessID pid, const SwitchEnvironment& env) {
    return SystemCommands::activateApplicationWindow(pid, std::nullopt, true, nullptr, env);
}

void insertPositive(std::set<ProcessID>& set, std::optional<ProcessID> pid) {
    if (pid && *pid > 0) set.insert(*pid);
}

} // namespace

bool SystemCommands::isUnrelatedAccessoryApp(ProcessID pid, ProcessID other, const SwitchEnvironment& env) {
    return env.askMain(mainThreadWait, [pid, other, application = env.application, isRelated = env.isRelated] {
                  const auto app = application(pid);
                  return app && !app->isTerminated && app->activationPolicy == platform::ActivationPolicy::accessory &&
                         !isRelated(pid, other);
              })
        .value_or(false);
}

bool SystemCommands::activateApplicationByPID(ProcessID pid, const SwitchEnvironment& env) {
    return env.askMain(mainThreadWait, [pid, application = env.application, activate = env.activate] {
                  if (!application(pid)) return false;
                  activate(pid);
                  return true;
              })
        .value_or(false);
}

std::vector<ProcessID> SystemCommands::runningApplicationCandidates(const std::set<ProcessID>& excluded, const SwitchEnvironment& env) {
    return env
        .askMain(mainThreadWait, [excluded, running = env.runningApplications, isSwitchable = env.isSwitchable] {
            std::vector<ProcessID> out;
            for (const auto& app : running()) {
                if (excluded.contains(app.pid) || app.isTerminated || !isSwitchable(app, false)) continue;
                out.push_back(app.pid);
            }
            return out;
        })
        .value_or(std::vector<ProcessID>{});
}

std::vector<ProcessID> SystemCommands::relatedFamilyPIDs(ProcessID own, ProcessID base, const SwitchEnvironment& env) {
    return env
        .askMain(mainThreadWait, [own, base, running = env.runningApplications, isRelated = env.isRelated] {
            std::vector<ProcessID> out;
            for (const auto& app : running()) {
                if (app.pid <= 0 || app.isTerminated || app.pid == own || app.pid == base || !isRelated(app.pid, base)) continue;
                out.push_back(app.pid);
            }
            return out;
        })
        .value_or(std::vector<ProcessID>{});
}

ActionExecutionResult SystemCommands::switchToPreviousApp(const ActionPermitPtr& permit, const SwitchEnvironment& env) {
    if (auto refused = refusal(permit, env)) return *refused;
    env.startHistory();
    env.cancelFocusRecovery();

    const auto [own, front, owner] = readSituation(env);
    if (front > 0 && front != own) env.recordActive(front, false);

    if (owner) {
        if (*owner > 0) env.recordActive(*owner, true);
        // The screen shows another application than the one the system calls frontmost.
        if (front > 0 && front != *owner && front != own && !env.isRelated(front, *owner)) {
            if (activateApplicationByPID(*owner, env)) env.pause(0.025);
            env.recordActive(*owner, true);
            if (activate(front, env)) {
                return switched(front, fmt::format("switchToPreviousApp: healed desync front={} from visibleOwner={}", front, *owner), env);
            }
            for (const auto pid : env.recentPIDs()) {
                if ((own > 0 && pid == own) || pid == front || pid == *owner) continue;
                if (activate(pid, env)) {
                    return switched(pid, fmt::format("switchToPreviousApp: desync MRU switched from={} to={}", *owner, pid), env);
                }
            }
        }
    }

    std::set<ProcessID> excluded;
    insertPositive(excluded, own);
    insertPositive(excluded, front);
    insertPositive(excluded, owner);
    const auto history = env.recentPIDs();
    const auto first = std::ranges::find_if(history, [&](ProcessID pid) { return !excluded.contains(pid); });
    if (first != history.end() && isUnrelatedAccessoryApp(*first, owner.value_or(0), env) && activate(*first, env)) {
        return switched(*first, fmt::format("switchToPreviousApp: restored MRU accessory window pid={}", *first), env);
    }

    const ProcessID from = owner ? *owner : front;
    const bool posted = env.postChord(tabKey, switchModifiers, true);

    // The workspace is read directly, so this poll sees the change on the main thread too.
    ProcessID newFront = env.frontmostPID().value_or(0);
    if (posted) {
        for (int i = 0; i < frontmostPolls; ++i) {
            env.pause(frontmostPollPause);
            const auto now = env.frontmostPID();
            if (now && *now > 0 && *now != front) {
                newFront = *now;
                break;
            }
        }
    }
    if (newFront > 0 && newFront != front && newFront != own && newFront != owner) {
        if (activate(newFront, env)) {
            return switched(newFront, fmt::format("switchToPreviousApp: switched from={} to={}", from, newFront), env);
        }
        if (from > 0 && activateApplicationByPID(from, env)) env.pause(0.02);
    }

    insertPositive(excluded, newFront);
    for (const auto pid : env.recentPIDs()) {
        if (excluded.contains(pid)) continue;
        if (activate(pid, env)) {
            return switched(pid, fmt::format("switchToPreviousApp: fallback MRU switched from={} to={}", from, pid), env);
        }
    }
    if (const auto candidate = env.topmostValidWindow(env.now() + 1.0, excluded)) {
        if (activateApplicationWindow(candidate->first, candidate->second, true, nullptr, env)) {
            return switched(candidate->first,
                            fmt::format("switchToPreviousApp: fallback candidate switched from={} to={}", from, candidate->first), env);
        }
    }
    for (const auto pid : runningApplicationCandidates(excluded, env)) {
        if (activateApplicationWindow(pid, std::nullopt, false, nullptr, env)) {
            return switched(pid, fmt::format("switchToPreviousApp: fallback runningApp switched from={} to={}", from, pid), env);
        }
    }
    return posted ? Result::submitted() : Result::failed(L10n::tr("action.key.post_failed"));
}

ActionExecutionResult SystemCommands::switchToPreviousWindow(const ActionPermitPtr& permit, const SwitchEnvironment& env) {
    if (auto refused = refusal(permit, env)) return *refused;
    const auto [own, front, owner] = readSituation(env);

    std::vector<ProcessID> candidates;
    for (const auto pid : {owner.value_or(0), front}) {
        if (pid > 0 && pid != own && std::ranges::find(candidates, pid) == candidates.end()) candidates.push_back(pid);
    }

    for (const auto pid : candidates) {
        const auto app = env.askMain(mainThreadWait, [pid, application = env.application] { return application(pid); })
                             .value_or(std::nullopt);
        if (!app || app->isTerminated) continue;
        const auto windows = switchableWindows(pid, 0.25);
        if (windows.unminimized.size() >= 2) {
            // The list runs front to back: raising the last one each time visits every window
            // of the application in turn, as the desktop's own window cycling does.
            raiseWindow(windows.unminimized.back(), windows.application, *app, env);
            FenroLog::info("SystemCommands", fmt::format("switchToPreviousWindow: cycled unminimized window for pid={}", pid));
            return Result::submitted();
        }
        if (!windows.minimized.empty()) {
            const auto& window = windows.minimized.front();
            AXLive::setTimeout(window, 0.25);
            AXLive::set(window, "AXMinimized", platform::AccessibilityValue::boolean(false), 0.25);
            raiseWindow(window, windows.application, *app, env);
            for (int i = 0; i < unminimizePolls; ++i) {
                env.pause(0.025);
                if (visibleOwnerPID(std::nullopt, own, env) == pid) break;
            }
            raiseWindow(window, windows.application, *app, env);
            env.cancelFocusRecovery();
            FenroLog::info("SystemCommands", fmt::format("switchToPreviousWindow: unminimized window for pid={}", pid));
            return Result::submitted();
        }
    }

    if (!candidates.empty()) {
        const auto base = candidates.front();
        for (const auto pid : relatedFamilyPIDs(own, base, env)) {
            if (activate(pid, env)) {
                return switched(pid, fmt::format("switchToPreviousWindow: switched related family window from={} to={}", base, pid), env);
            }
        }
    }

    const auto resolved = resolveSymbolicHotKey(env.hotkeyEntry("27"), graveKey, switchModifiers);
    if (std::holds_alternative<HotKeyDisabled>(resolved)) return Result::failed(std::string(hotKeyDisabled));
    const auto& chord = std::get<HotKeyChord>(resolved);
    if (!env.postChord(chord.keyCode, chord.modifiers, false)) return Result::failed(std::string(keyNotPosted));
    return Result::submitted();
}

} // namespace morvane
