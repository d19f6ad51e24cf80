/*
 * Turns a system action into one concrete operation and reports how it went. Execution first
 * refuses test processes and changed targets, then builds a live environment of callable
 * operations and passes it to a table that picks the operation for the action. An empty function
 * in that environment means this desktop lacks the operation, while a false return means it was
 * tried and not taken. The live operations begin the shared permit just before their effect, so a
 * cancelled request stops there. Hot key lookup, quitting and shell running are separate helpers
 * that the environment ties in.
 */
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/AudioOutput.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/MainThreadQuery.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PreferenceDomains.hpp"
#include "Platform/SystemControl.hpp"
#include "Platform/SystemKey.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace morvane {

namespace {

using Result = ActionExecutionResult;
using K = KeyModifier;
using Command = platform::SystemControl::Command;

using SystemCommands::hotKeyDisabled;
using SystemCommands::keyNotPosted;
using SystemCommands::testProcessRefusal;
constexpr std::string_view noQuitTarget = EngineFailureTexts::noQuitTarget;
constexpr std::string_view quitRefused = EngineFailureTexts::quitRefused;

Result unsupported() { return Result::failed(L10n::tr("action.system.unsupported")); }

// Success is reported as submitted, not completed, because posting a key says nothing about what
// the receiver does with it. A missing poster and a refused post give the same failure.
Result keyRow(const SystemCommandEnvironment& env, std::uint16_t key, std::vector<KeyModifier> modifiers) {
    if (!env.key) return Result::failed(std::string(keyNotPosted));
    return env.key(key, modifiers) ? Result::submitted() : Result::failed(std::string(keyNotPosted));
}

Result systemKeyRow(const SystemCommandEnvironment& env, platform::SystemKey key) {
    if (!env.systemKey) return Result::failed(std::string(keyNotPosted));
    return env.systemKey(static_cast<std::int32_t>(key)) ? Result::submitted() : Result::failed(std::string(keyNotPosted));
}

// Without a reader or a stored entry, the given key and modifiers are used. A shortcut the user
// switched off is a failure, and its default chord is not posted in its place.
Result hotKeyRow(const SystemCommandEnvironment& env, const std::string& identifier, std::uint16_t key,
                 std::vector<KeyModifier> modifiers) {
    const auto entry = env.hotkeyEntry ? env.hotkeyEntry(identifier) : std::nullopt;
    const auto resolved = SystemCommands::resolveSymbolicHotKey(entry, key, std::move(modifiers));
    if (std::holds_alternative<SystemCommands::HotKeyDisabled>(resolved)) return Result::failed(std::string(hotKeyDisabled));
    const auto& chord = std::get<SystemCommands::HotKeyChord>(resolved);
    return keyRow(env, chord.keyCode, chord.modifiers);
}

// A desktop command: handed over, or refused where this desktop has no such thing.
Result commandRow(const std::function<bool()>& operation) {
    if (!operation) return unsupported();
    return operation() ? Result::submitted() : unsupported();
}

// The desktop's own facility: handed over, refused with its reason where this desktop has none, or
// failed when the desktop did not take the request.
Result facilityRow(const SystemCommandEnvironment& env, const std::function<bool()>& operation, SystemActionType action) {
    if (!operation) {
        // The specific reason is preferred; an empty one, or no function to ask, leads to the
        // general unsupported text.
        const auto why = env.whyUnavailable ? env.whyUnavailable(action) : std::string();
        return why.empty() ? unsupported() : Result::failed(why);
    }
    return operation() ? Result::submitted() : Result::failed(L10n::tr("action.desktop_refused"));
}

// Names the actions that depend on a facility the desktop may lack. An action added here also
// needs its text in reasonFor, its row in runTable and its slot in SystemCommandEnvironment::live.
std::optional<Command> facilityCommand(SystemActionType action) {
    switch (action) {
    case SystemActionType::missionControl: return Command::showOverview;
    case SystemActionType::launchpad: return Command::showApplicationLauncher;
    case SystemActionType::screenshot: return Command::captureScreenshotArea;
    default: return std::nullopt;
    }
}

// The control may be null, in which case the screenshot text names no programs to install.
std::string reasonFor(SystemActionType action, const platform::SystemControl* control) {
    switch (action) {
    case SystemActionType::missionControl: return L10n::tr("action.unavailable.overview");
    case SystemActionType::launchpad: return L10n::tr("action.unavailable.launcher");
    case SystemActionType::screenshot: {
        const auto tools = control ? control->programsToInstall(Command::captureScreenshotArea) : std::vector<std::string>{};
        if (tools.empty()) return L10n::tr("action.unavailable.screenshot_generic");
        std::string list;
        // Puts the separator before every entry but the first, so the tools a and b become "a, b".
        for (const auto& tool : tools) list += (list.empty() ? "" : ", ") + tool;
        return L10n::tr("action.unavailable.screenshot", list);
    }
    default: return L10n::tr("action.system.unsupported");
    }
}

// Reads the state back after setting it. A matching state is completed, a different one is a
// failure, and an unreadable one stays at submitted because the effect is unknown.
Result muteRow(const SystemCommandEnvironment& env, bool muted) {
    if (!env.setMuted) return unsupported();
    if (!env.setMuted(muted)) return Result::failed(L10n::tr("action.system.mute_refused"));
    const auto now = env.isMuted ? env.isMuted() : std::nullopt;
    if (!now) return Result::submitted();
    return *now == muted ? Result::completed() : Result::failed(L10n::tr("action.system.mute_refused"));
}


// This program as the desktop knows it.
platform::ProcessID ownPid() {
    // The workspace's own number is preferred because it is compared with pids that come from the
    // same workspace.
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : static_cast<platform::ProcessID>(::getpid());
}

} // namespace

// ---- the table -----------------------------------------------------------------------------------

bool SystemCommands::runsOnThisDesktop(SystemActionType action) {
    // An action without a facility command answers true without asking the desktop. If such an
    // action cannot run, that shows in its result from runTable.
    const auto command = facilityCommand(action);
    if (!command) return true;
    const auto control = platform::services()->systemControl;
    return control && control->supports(*command);
}

// An empty result means the action is not ruled out; a text is the reason to show.
std::optional<std::string> SystemCommands::unavailableReason(SystemActionType action) {
    if (runsOnThisDesktop(action)) return std::nullopt;
    const auto control = platform::services()->systemControl;
    return reasonFor(action, control.get());
}

// Touches the system only through env, so a caller can supply its own functions and get the same
// choices. An empty function leads either to a fallback chord or to a refusal, depending on the
// row.
ActionExecutionResult SystemCommands::runTable(SystemActionType action, const SystemCommandEnvironment& env) {
    using A = SystemActionType;
    using S = platform::SystemKey;
    switch (action) {
        case A::volumeUp: return systemKeyRow(env, S::soundUp);
        case A::volumeDown: return systemKeyRow(env, S::soundDown);
        case A::volumeMute: return systemKeyRow(env, S::mute);
        case A::brightnessUp: return systemKeyRow(env, S::brightnessUp);
        case A::brightnessDown: return systemKeyRow(env, S::brightnessDown);
        case A::mediaPlayPause: return systemKeyRow(env, S::play);
        case A::mediaNext: return systemKeyRow(env, S::next);
        case A::mediaPrev: return systemKeyRow(env, S::previous);
        // The other system locks with a chord and sleeps through scripts; here the session manager
        // and the display server do it.
        case A::lockScreen: return commandRow(env.lockScreen);
        case A::sleepDisplay: return commandRow(env.sleepDisplay);
        case A::sleepSystem: return commandRow(env.sleepSystem);
        // No chord opens these here: the desktop's shell, portal or programs do.
        case A::missionControl: return facilityRow(env, env.showOverview, action);
        case A::launchpad: return facilityRow(env, env.showApplicationLauncher, action);
        case A::screenshot: return facilityRow(env, env.captureScreenshotArea, action);
        case A::showDesktop: return commandRow(env.showDesktop);
        case A::switchToPreviousApp:
            if (env.switchApp) return env.switchApp();
            // Alt+Tab switches applications here (Option is Alt).
            return keyRow(env, 48, {K::option});
        case A::switchToPreviousWindow:
            // The window switcher function takes precedence. The user's stored shortcut "27" is
            // consulted only without it, with key 50 and option as the fallback.
            if (env.switchWindow) return env.switchWindow();
            return hotKeyRow(env, "27", 50, {K::option});
        case A::hideActiveApp: return commandRow(env.hideFrontApplication);
        case A::quitActiveApp: return env.quit ? env.quit() : unsupported();
        case A::switchSpaceLeft:
            // The lambda captures env by reference, which is fine because commandRow calls it
            // before this statement ends. A missing switchSpace is passed on as an empty function,
            // so it is reported as unsupported and not called.
            return commandRow(env.switchSpace ? std::function<bool()>([&] { return env.switchSpace(-1); }) : nullptr);
        case A::switchSpaceRight:
            return commandRow(env.switchSpace ? std::function<bool()>([&] { return env.switchSpace(1); }) : nullptr);
        case A::volumeMuteOn: return muteRow(env, true);
        case A::volumeMuteOff: return muteRow(env, false);
        case A::showWindowSwitcher:
            if (env.showSwitcher) return env.showSwitcher(WindowSwitcherScope::allWindows);
            return keyRow(env, 48, {K::option});
        case A::showSameAppWindowSwitcher:
            if (env.showSwitcher) return env.showSwitcher(WindowSwitcherScope::activeAppWindows);
            return keyRow(env, 50, {K::option});
    }
    // Reached when the value matches no case. Leaving out a default lets the compiler warn about
    // an enumerator without a row.
    return unsupported();
}

ActionExecutionResult SystemCommands::execute(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                                              const ActionPermitPtr& permit) {
    // Comes before anything else, so a test process never builds the live environment through this
    // path.
    if (RuntimeStorage::isTestProcess()) return Result::failed(std::string(testProcessRefusal));
    // Hiding and quitting hit whatever is in front, so the front application must still be the
    // expected one. Both operations look again when they act, since the front can change after
    // this check.
    if ((action == SystemActionType::hideActiveApp || action == SystemActionType::quitActiveApp) &&
        !isExpectedProcessFrontmost(expectedPID)) {
        return Result::failed(L10n::tr("action.target.changed"));
    }
    auto result = runTable(action, SystemCommandEnvironment::live(action, expectedPID, permit));
    // A cancellation overrides the table's result, even a submitted one. It also replaces the
    // misleading failure an operation returns when its permit could not begin.
    if (permit) {
        if (auto cancelled = permit->request()->cancellationResult()) return *cancelled;
    }
    return result;
}

// No expected pid means nothing to verify, so the answer is true. Otherwise doubt counts as a
// mismatch: a pid of 0 or less, or no front application within 0.5 s, gives false. A related
// process is accepted as the same target.
bool SystemCommands::isExpectedProcessFrontmost(std::optional<platform::ProcessID> pid) {
    if (!pid) return true;
    if (*pid <= 0) return false;
    const auto front = MainThreadSync::frontmostPID(0.5);
    if (!front || *front < 1) return false;
    return *front == *pid || ProcessRelationship::isRelated(*front, *pid);
}

// ---- the live environment ------------------------------------------------------------------------

SystemCommandEnvironment SystemCommandEnvironment::live(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                                                       const ActionPermitPtr& permit) {
    SystemCommandEnvironment e;
    // Only hiding with a known pid asks for keys to be directed at the target; for other actions
    // this stays false.
    const bool toTarget = action == SystemActionType::hideActiveApp && expectedPID.has_value();
    e.key = [expectedPID, toTarget, permit](std::uint16_t code, const std::vector<KeyModifier>& modifiers) {
        return KeySimulation::postKey(code, modifiers, expectedPID, toTarget, permit, {}, {}, false);
    };
    e.systemKey = [expectedPID, permit](std::int32_t key) { return KeySimulation::postSystemKey(key, expectedPID, permit); };
    e.shell = [permit](const std::string& command) {
        // Beginning the permit comes before the launch, so a refused permit returns status -1
        // without starting a process.
        if (permit && !permit->begin()) return ShellRunResult{"", -1, "cancelled"};
        return SystemCommands::runShellWithStatus(command, SystemCommands::defaultShellTimeout);
    };
    e.appleScript = [permit](const std::string& source) {
        if (permit && !permit->begin()) return AppleScriptRunResult{std::nullopt, "cancelled"};
        return SystemCommands::runAppleScriptWithError(source);
    };
    e.quit = [expectedPID, permit] { return SystemCommands::quitFrontApplication(expectedPID, permit); };
    e.hotkeyEntry = [](const std::string& identifier) { return SystemCommands::readSymbolicHotKeyEntry(identifier); };
    e.switchApp = [permit] { return SystemCommands::switchToPreviousApp(permit); };
    e.switchWindow = [permit] { return SystemCommands::switchToPreviousWindow(permit); };

    const auto services = platform::services();
    // Begins the permit right before the first effect.
    const auto begun = [permit] { return !permit || permit->begin(); };
    if (const auto control = services->systemControl) {
        // The bound functions hold weak references, so an environment that outlives the service
        // does not keep it alive. Once the service is gone, they return false.
        const std::weak_ptr<platform::SystemControl> weak = control;
        const auto bind = [&](Command command) -> std::function<bool()> {
            // Support is decided while the environment is built. Returning null here is what lets
            // the table tell "not available" from "refused".
            if (!control->supports(command)) return nullptr;
            return [weak, command, begun] {
                const auto c = weak.lock();
                // The order matters: the permit begins only when the service still exists, and the
                // command runs only when the permit has begun.
                return c && begun() && c->perform(command);
            };
        };
        e.lockScreen = bind(Command::lockScreen);
        e.sleepDisplay = bind(Command::sleepDisplay);
        e.sleepSystem = bind(Command::sleepSystem);
        e.showDesktop = bind(Command::showDesktop);
        // Only the facility this action needs is asked about: asking waits for the desktop's look.
        if (const auto command = facilityCommand(action)) {
            auto operation = bind(*command);
            // The last branch takes every command not named before it. A new entry in
            // facilityCommand needs its own branch here, or its operation ends up in the
            // screenshot slot.
            if (*command == Command::showOverview) e.showOverview = std::move(operation);
            else if (*command == Command::showApplicationLauncher) e.showApplicationLauncher = std::move(operation);
            else e.captureScreenshotArea = std::move(operation);
        }
        // Looks the control up when asked, so the reason reflects the service at that moment; a
        // vanished one is passed on as null.
        e.whyUnavailable = [weak](SystemActionType a) {
            const auto c = weak.lock();
            return reasonFor(a, c.get());
        };
        // Both directions must be supported before either is offered. A negative direction goes
        // left and anything else goes right.
        if (control->supports(Command::switchSpaceLeft) && control->supports(Command::switchSpaceRight)) {
            e.switchSpace = [weak, begun](int direction) {
                const auto c = weak.lock();
                return c && begun() && c->perform(direction < 0 ? Command::switchSpaceLeft : Command::switchSpaceRight);
            };
        }
    }
    if (services->workspace) {
        const std::weak_ptr<platform::Workspace> weak = services->workspace;
        e.hideFrontApplication = [weak, expectedPID, begun] {
            const auto w = weak.lock();
            if (!w) return false;
            // The front application is read at the moment of hiding, not when the environment is
            // built. This program itself is refused, and so is an application unrelated to the
            // expected pid.
            const auto front = w->frontmostApplication();
            if (!front || front->pid == ownPid()) return false;
            if (expectedPID && front->pid != *expectedPID && !ProcessRelationship::isRelated(front->pid, *expectedPID)) return false;
            return begun() && w->hide(front->pid);
        };
    }
    // Without an audio output both functions stay empty, and muteRow reports the action as
    // unsupported.
    if (const auto audio = services->audioOutput) {
        const std::weak_ptr<platform::AudioOutput> weak = audio;
        e.setMuted = [weak, begun](bool muted) {
            const auto a = weak.lock();
            return a && begun() && a->setMuted(muted);
        };
        e.isMuted = [weak]() -> std::optional<bool> {
            const auto a = weak.lock();
            // An empty answer for a vanished output makes muteRow report submitted instead of a
            // failure.
            return a ? a->isMuted() : std::nullopt;
        };
    }
    return e;
}

// ---- quitting ------------------------------------------------------------------------------------

void SystemCommands::scheduleFocusAfterQuit(platform::ProcessID quitPID, const std::vector<double>& delays) {
    AutoWindowFocusManager::shared().scheduleFocusNext(std::nullopt, quitPID, delays);
}

// Resolves the target, begins the permit, asks for termination and only then hands the focus on. A
// failure at one step skips the later ones, so the focus is not moved when nothing was asked to
// quit.
ActionExecutionResult SystemCommands::quitFrontApplication(std::optional<platform::ProcessID> expectedPID,
                                                           const ActionPermitPtr& permit, const QuitFocusHandOff& handOff) {
    const auto resolve = [expectedPID]() -> std::optional<platform::ProcessID> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        if (!front || front->pid == ownPid()) return std::nullopt;
        if (expectedPID) {
            // An invalid pid on either side is refused before the two are compared, so such values
            // cannot match each other.
            if (*expectedPID <= 0 || front->pid <= 0) return std::nullopt;
            if (front->pid != *expectedPID && !ProcessRelationship::isRelated(front->pid, *expectedPID)) return std::nullopt;
        }
        return front->pid;
    };
    std::optional<platform::ProcessID> target;
    // On the main thread the lookup runs directly, as waiting there for the main thread's own
    // answer would block. From other threads it is queried for up to 0.5 s, and no answer leaves
    // the target empty.
    if (platform::MainLoop::isMainThread()) {
        target = resolve();
    } else if (const auto answer = platform::queryMainThread(0.5, resolve)) {
        target = *answer;
    }
    if (!target) return Result::failed(std::string(noQuitTarget));
    if (permit && !permit->begin()) return Result::cancelled();
    const auto control = platform::services()->systemControl;
    if (!control) return unsupported();
    // The request names the pid that was checked, so a change of the front application meanwhile
    // cannot make another application quit.
    if (!control->terminate(*target)) return Result::failed(std::string(quitRefused));
    // The quitting application's windows go away: another window gets the focus, not the void.
    if (handOff) handOff(*target, quitFocusHandOffDelays());
    // The application's exit is not awaited, so the result is submitted and not completed.
    return Result::submitted();
}

// ---- symbolic hot keys ---------------------------------------------------------------------------

std::optional<platform::PreferenceValue::Dictionary> SystemCommands::readSymbolicHotKeyEntry(const std::string& identifier) {
    const auto services = platform::services();
    if (!services->preferenceDomains) return std::nullopt;
    // Read afresh every time: the user may have changed the shortcut since the last action.
    services->preferenceDomains->synchronize("com.apple.symbolichotkeys");
    const auto all = services->preferenceDomains->value("com.apple.symbolichotkeys", "AppleSymbolicHotKeys");
    if (!all) return std::nullopt;
    const auto* entry = all->member(identifier);
    if (!entry || !entry->asDictionary()) return std::nullopt;
    // Returns a copy, because entry points into the local value read above.
    return *entry->asDictionary();
}

// Translates the stored flag bits into modifiers, always in the order command, option, control,
// shift, fn. Flags 0x840000 with key 50 give control and fn; with key 123 they give control alone.
std::vector<KeyModifier> SystemCommands::modifiersFromHotKeyFlags(std::uint64_t flags, std::uint16_t keyCode) {
    std::vector<KeyModifier> out;
    if (flags & 0x100000) out.push_back(K::command);
    if (flags & 0x80000) out.push_back(K::option);
    if (flags & 0x40000) out.push_back(K::control);
    if (flags & 0x20000) out.push_back(K::shift);
    // For key codes 123 to 126 the 0x800000 bit is not taken as a held fn key, so fn is not added
    // to the chord.
    const bool arrow = keyCode >= 123 && keyCode <= 126;
    if ((flags & 0x800000) && !arrow) out.push_back(K::fn);
    return out;
}

// Ends in one of three ways: the stored chord, the fallback when the entry is absent or malformed,
// or HotKeyDisabled. Parameters of 96, 50 and 524288 give key 50 with option, since 524288 is
// 0x80000.
SystemCommands::ResolvedHotKey SystemCommands::resolveSymbolicHotKey(const std::optional<platform::PreferenceValue::Dictionary>& entry,
                                                                     std::uint16_t fallbackKey,
                                                                     std::vector<KeyModifier> fallbackModifiers) {
    const HotKeyChord fallback{fallbackKey, std::move(fallbackModifiers)};
    if (!entry) return fallback;
    if (const auto it = entry->find("enabled"); it != entry->end()) {
        // Only an explicit false disables the shortcut. A missing or non-boolean value is ignored
        // and the chord is still read.
        if (const auto enabled = it->second.asBoolean(); enabled && !*enabled) return HotKeyDisabled{};
    }
    const auto value = entry->find("value");
    if (value == entry->end() || !value->second.asDictionary()) return fallback;
    const auto* parameters = value->second.member("parameters");
    // Three elements are required because indexes 1 and 2 are read below; the first one is not
    // used.
    if (!parameters || !parameters->asArray() || parameters->asArray()->size() < 3) return fallback;
    const auto& p = *parameters->asArray();
    // Accepts reals as well as integers, so 50.0 becomes 50. NaN and infinity are rejected before
    // the cast, which has no defined result for them.
    const auto number = [](const platform::PreferenceValue& v) -> std::optional<std::int64_t> {
        if (const auto i = v.asInteger()) return *i;
        if (const auto d = v.asReal(); d && std::isfinite(*d)) return static_cast<std::int64_t>(*d);
        return std::nullopt;
    };
    const auto key = number(p[1]);
    const auto flags = number(p[2]);
    if (!key || !flags) return fallback;
    const auto code = static_cast<std::uint16_t>(*key);
    return HotKeyChord{code, modifiersFromHotKeyFlags(static_cast<std::uint64_t>(*flags), code)};
}

// ---- shell and scripts ---------------------------------------------------------------------------

double SystemCommands::effectiveShellTimeout(double timeoutSeconds) {
    return std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? timeoutSeconds : defaultShellTimeout;
}

// Puts the existing folders in front of the path, so programs there are found first. With
// "/usr/bin" and only /opt/homebrew/bin and /usr/local/bin present, the result is
// "/opt/homebrew/bin:/usr/local/bin:/usr/bin". A folder whose text already occurs in the path is
// left where it is.
std::string SystemCommands::extendedSearchPath(std::string_view path, const std::function<bool(const std::string&)>& exists) {
    static constexpr std::array<std::string_view, 4> folders{"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin",
                                                             "/usr/local/sbin"};
    std::string prefix;
    for (const auto folder : folders) {
        if (path.find(folder) != std::string_view::npos || !exists(std::string(folder))) continue;
        prefix += std::string(folder) + ":";
    }
    return prefix + std::string(path);
}

std::string SystemCommands::shellTimeoutText(double timeoutSeconds) {
    return EngineFailureTexts::seconds(timeoutSeconds);
}

// Returns well-formed UTF-8 for arbitrary bytes, first trimming an unfinished character at the end
// and then replacing what is malformed elsewhere.
std::string SystemCommands::decodeOutput(std::string_view bytes) {
    // A character the capture limit cut in two is dropped rather than shown as a broken one.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto lead = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if ((lead & 0xC0) == 0x80) continue; // a trail byte: look further back
        // The lead byte tells how long the character should be. Output ending in E2 82 needs 3
        // bytes but has 2, so both are removed; E2 82 AC is complete and stays. Three steps back
        // are enough, as a cut character has at most 3 of its 4 bytes.
        const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (needed > back) bytes.remove_suffix(back);
        break;
    }
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past at least one byte, so the loop ends, and sets c below zero for a malformed
        // sequence. Such a sequence is replaced by U+FFFD, while valid ones are copied unchanged.
        U8_NEXT(s, i, length, c);
        if (c >= 0) out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        else out.append("\xEF\xBF\xBD");
    }
    return out;
}

// Runs the command through the login shell and folds every outcome into one result. A failed
// launch or a timeout gives status -1 with a text in launchError. Otherwise the exit status is
// returned, or 128 plus the signal number, so an end by signal 9 reads as 137.
ShellRunResult SystemCommands::runShellWithStatus(std::string_view command, double timeoutSeconds) {
    const double limit = effectiveShellTimeout(timeoutSeconds);
    platform::ProcessRequest request;
    request.executable = platform::ProcessRunner::loginShell();
    request.arguments = {"-c", std::string(command)};
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view pair(*entry);
        // Skips entries without an equals sign or with an empty name. The split is at the first
        // equals sign, so a value may contain more of them; if a name occurs twice, emplace keeps
        // the first.
        if (const auto eq = pair.find('='); eq != std::string_view::npos && eq > 0) {
            environment.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
        }
    }
    const auto path = environment.contains("PATH") ? environment["PATH"] : std::string(defaultSearchPath);
    environment["PATH"] = extendedSearchPath(path, [](const std::string& folder) {
        // The error_code overload does not throw, so a folder that cannot be checked simply counts
        // as absent.
        std::error_code error;
        return std::filesystem::exists(folder, error);
    });
    request.environment = std::move(environment);
    // Error messages land in the same text as normal output, so the caller sees both in output.
    request.standardErrorToOutput = true;
    // The cap may cut in the middle of a character, which is why decodeOutput trims the end.
    request.maxOutputBytes = maxShellOutputBytes;
    request.timeoutSeconds = limit;
    request.terminationGraceSeconds = 0.25;

    auto run = platform::ProcessRunner::run(request);
    if (!run) {
        FenroLog::error("SystemCommands", "Shell 执行失败: " + run.error().description());
        return {"", -1, run.error().description()};
    }
    ShellRunResult out;
    // Decoded before the timeout check, so a timed-out command still returns what it printed until
    // then.
    out.output = decodeOutput(run->standardOutput);
    if (run->timedOut) {
        const auto text = shellTimeoutText(limit);
        FenroLog::warning("SystemCommands", fmt::format("Shell 脚本执行超时（>{}），已安全终止 pid={}", text, run->pid));
        out.status = -1;
        out.timedOut = true;
        out.launchError = EngineFailureTexts::scriptTimedOut(text);
        return out;
    }
    // Ended by a signal: the shell's convention for such a status.
    out.status = run->exitStatus ? *run->exitStatus : 128 + run->terminationSignal.value_or(0);
    return out;
}

// Drops the status and the error text. An empty string can therefore mean a silent command or a
// shell that did not start, so callers that must know use runShellWithStatus.
std::string SystemCommands::runShell(std::string_view command) { return runShellWithStatus(command).output; }

AppleScriptRunResult SystemCommands::runAppleScriptWithError(std::string_view) {
    // A carried-over rule's script for the other system: the person reads, in the interface's
    // language, that it does not run on this desktop.
    return {std::nullopt, L10n::tr("action.system.unsupported")};
}

// Yields no value for any script, because runAppleScriptWithError returns an empty result; the
// explanation is available only from that function.
std::optional<std::string> SystemCommands::runAppleScript(std::string_view script) { return runAppleScriptWithError(script).result; }

} // namespace morvane
