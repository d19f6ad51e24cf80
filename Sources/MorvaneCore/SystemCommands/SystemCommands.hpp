#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/ShellRunResult.hpp"
#include "MorvaneCore/SystemCommands/SwitchEnvironment.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/PreferenceValue.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// The operations through which the system action table reaches the system. One live record is
// built per action and dropped after it; tests replace single operations.
struct SystemCommandEnvironment {
    std::function<bool(std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers)> key;
    std::function<bool(std::int32_t systemKey)> systemKey;
    std::function<ShellRunResult(const std::string& command)> shell;
    std::function<AppleScriptRunResult(const std::string& source)> appleScript;
    std::function<ActionExecutionResult()> quit;
    std::function<std::optional<platform::PreferenceValue::Dictionary>(const std::string& identifier)> hotkeyEntry;
    std::function<ActionExecutionResult()> switchApp;
    std::function<ActionExecutionResult()> switchWindow;
    std::function<ActionExecutionResult(WindowSwitcherScope)> showSwitcher;
    // What this desktop does in place of the other system's keys and scripts; an empty operation
    // is one this desktop does not offer (the action is then refused, never silently "done").
    std::function<bool()> lockScreen;
    std::function<bool()> sleepDisplay;
    std::function<bool()> sleepSystem;
    std::function<bool()> showDesktop;
    std::function<bool(int direction)> switchSpace;
    std::function<bool()> hideFrontApplication;
    std::function<bool(bool muted)> setMuted;
    std::function<std::optional<bool>()> isMuted;
    // The desktop's own overview, application launcher and area screenshot.
    std::function<bool()> showOverview;
    std::function<bool()> showApplicationLauncher;
    std::function<bool()> captureScreenshotArea;
    // Why one of those three is missing, as a person reads it (empty: the general refusal).
    std::function<std::string(SystemActionType)> whyUnavailable;

    static SystemCommandEnvironment live(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                                         const ActionPermitPtr& permit);
};

// System commands, scripts and shell commands.
namespace SystemCommands {

// The failure texts of the system commands.
inline constexpr std::string_view testProcessRefusal = EngineFailureTexts::testProcessRefusal;
inline constexpr std::string_view keyNotPosted = EngineFailureTexts::keyNotPosted;
inline constexpr std::string_view hotKeyDisabled = EngineFailureTexts::hotKeyDisabled;

// Performs the system command, beginning the permit before its first effect.
ActionExecutionResult execute(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit);
// Whether the action does anything on this desktop: the overview, the application launcher and the
// area screenshot need the desktop's own (its shell on the session bus, its portal or its
// screenshot program); every other action is always offered. Waits briefly for the desktop's
// first look at start, never for a bus call.
bool runsOnThisDesktop(SystemActionType action);
// For an action this desktop cannot run, why, as a person reads it; none when it runs.
std::optional<std::string> unavailableReason(SystemActionType action);
// The action table over an environment (pure: every effect goes through it).
ActionExecutionResult runTable(SystemActionType action, const SystemCommandEnvironment& environment);
// No expected process: true; otherwise the frontmost application is it or related to it. Off the
// main loop the answer waits at most 0.5 s for the main thread.
bool isExpectedProcessFrontmost(std::optional<platform::ProcessID> pid);

// ---- shell and scripts
inline constexpr double defaultShellTimeout = 15;
inline constexpr std::size_t maxShellOutputBytes = 2'097'152;
// The search path when the environment has none.
inline constexpr std::string_view defaultSearchPath = "/usr/bin:/bin:/usr/sbin:/sbin";
// Zero, negative, infinite and not-a-number limits mean the default.
double effectiveShellTimeout(double timeoutSeconds);
// The folders of locally installed programs that exist and are not yet on the path, first.
std::string extendedSearchPath(std::string_view path, const std::function<bool(const std::string&)>& exists);
// The limit as the timeout failure writes it (EngineFailureTexts::seconds).
std::string shellTimeoutText(double timeoutSeconds);
// Output as text: invalid UTF-8 replaced, a sequence cut at the capture limit dropped.
std::string decodeOutput(std::string_view bytes);

// Runs the command with -c in the user's login shell, in a process group of its own, standard
// output and error in one capture of at most 2 MiB. Blocks: never call it on the main thread.
ShellRunResult runShellWithStatus(std::string_view command, double timeoutSeconds = defaultShellTimeout);
std::string runShell(std::string_view command);

// AppleScript does not exist on this platform: always the localized refusal of an action this
// desktop does not offer.
AppleScriptRunResult runAppleScriptWithError(std::string_view script);
std::optional<std::string> runAppleScript(std::string_view script);

// ---- symbolic hot keys
struct HotKeyChord {
    std::uint16_t keyCode = 0;
    std::vector<KeyModifier> modifiers;
    bool operator==(const HotKeyChord&) const = default;
};
struct HotKeyDisabled {
    bool operator==(const HotKeyDisabled&) const = default;
};
using ResolvedHotKey = std::variant<HotKeyChord, HotKeyDisabled>;

std::optional<platform::PreferenceValue::Dictionary> readSymbolicHotKeyEntry(const std::string& identifier);
ResolvedHotKey resolveSymbolicHotKey(const std::optional<platform::PreferenceValue::Dictionary>& entry, std::uint16_t fallbackKey,
                                     std::vector<KeyModifier> fallbackModifiers);
std::vector<KeyModifier> modifiersFromHotKeyFlags(std::uint64_t flags, std::uint16_t keyCode);

// After an application accepted to quit, focus is handed to another window: attempts after these
// delays (seconds), leaving out the quitting application.
inline const std::vector<double>& quitFocusHandOffDelays() {
    static const std::vector<double> delays{0.05, 0.15, 0.3, 0.5, 0.8, 1.2};
    return delays;
}
// Schedules that hand-off (live: the automatic window focus manager), never blocking.
using QuitFocusHandOff = std::function<void(platform::ProcessID quitPID, const std::vector<double>& delays)>;
void scheduleFocusAfterQuit(platform::ProcessID quitPID, const std::vector<double>& delays);

// The frontmost application (not this program, and the expected one or related to it) is asked
// to quit; once it accepted, focus is handed on (`handOff`, the live one by default).
ActionExecutionResult quitFrontApplication(std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit,
                                           const QuitFocusHandOff& handOff = scheduleFocusAfterQuit);

// ---- switch targets and window activation
// An application's windows that can be switched to, each list in gathering order: the focused
// window, the main window, then the application's window list (front to back).
struct SwitchableWindows {
    platform::AccessibilityElement application;
    std::vector<platform::AccessibilityElement> unminimized;
    std::vector<platform::AccessibilityElement> minimized;
};
// Answers false once the caller no longer wants the operation; the operation then fails.
using StillWanted = std::function<bool()>;
using RaiseGuard = std::function<bool(const platform::AccessibilityElement& window, const platform::AccessibilityElement& application)>;

// The switch-history rules for an application, decided on the main thread (0.5 s at most from
// elsewhere; no answer is a refusal).
bool isSwitchCandidateApp(const platform::RunningApplication& application, bool allowAccessoryWindowOwner,
                          const SwitchEnvironment& environment = SwitchEnvironment::live());
// The owner of the front-most application window the user sees at the point (bounds grown by 2),
// else of the front-most such window anywhere.
std::optional<platform::ProcessID> visibleOwnerPID(std::optional<platform::Point> point, platform::ProcessID excludedPID,
                                                   const SwitchEnvironment& environment = SwitchEnvironment::live());
bool isVisibleOwnerRow(const platform::WindowRow& row, std::optional<platform::Point> point, platform::ProcessID excludedPID,
                       double levelLimit, const SwitchEnvironment& environment = SwitchEnvironment::live());
SwitchableWindows switchableWindows(platform::ProcessID pid, double timeout);
bool isSwitchableWindow(const std::optional<std::string>& subrole, const std::optional<platform::Rect>& frame, bool minimized);
// Brings the application (after its activation owner, when that is another process) and then the
// window forward, showing the window's desktop first when it lives on another one.
void raiseWindow(const platform::AccessibilityElement& window, const platform::AccessibilityElement& application,
                 const platform::RunningApplication& runningApplication,
                 const SwitchEnvironment& environment = SwitchEnvironment::live());
// Raises, makes main and focuses the window, asking the guard before each step; true when all ran.
bool raiseWindowGuarded(const platform::AccessibilityElement& window, const platform::AccessibilityElement& application,
                        const RaiseGuard& guard);
std::optional<platform::WindowID> focusedWindowID(platform::ProcessID pid, bool requireUnminimized);
// Activates the application so that a window of it really comes forward (the preferred one when
// given), unhiding the application, unminimizing the window or changing Spaces as needed.
bool activateApplicationWindow(platform::ProcessID pid, std::optional<platform::WindowID> preferredWindowID,
                               bool allowAccessoryWindowOwner, const StillWanted& stillWanted,
                               const SwitchEnvironment& environment = SwitchEnvironment::live());

// ---- previous application and previous window
ActionExecutionResult switchToPreviousApp(const ActionPermitPtr& permit,
                                          const SwitchEnvironment& environment = SwitchEnvironment::live());
ActionExecutionResult switchToPreviousWindow(const ActionPermitPtr& permit,
                                             const SwitchEnvironment& environment = SwitchEnvironment::live());
// A running accessory application that is not related to `other` (0: none).
bool isUnrelatedAccessoryApp(platform::ProcessID pid, platform::ProcessID other,
                             const SwitchEnvironment& environment = SwitchEnvironment::live());
// Asks the application to come forward; whether it exists.
bool activateApplicationByPID(platform::ProcessID pid, const SwitchEnvironment& environment = SwitchEnvironment::live());
// Running applications that may be switched to (no accessory allowance), in workspace order.
std::vector<platform::ProcessID> runningApplicationCandidates(const std::set<platform::ProcessID>& excluded,
                                                              const SwitchEnvironment& environment = SwitchEnvironment::live());
// Running applications related to `base`, neither `own` nor `base`, in workspace order.
std::vector<platform::ProcessID> relatedFamilyPIDs(platform::ProcessID own, platform::ProcessID base,
                                                   const SwitchEnvironment& environment = SwitchEnvironment::live());

} // namespace SystemCommands

} // namespace morvane
