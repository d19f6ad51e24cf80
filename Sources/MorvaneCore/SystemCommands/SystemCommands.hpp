#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/SystemCommands/ShellRunResult.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherScope.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/PreferenceValue.hpp"

#include <cstdint>
#include <functional>
#include <optional>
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

    static SystemCommandEnvironment live(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                                         const ActionPermitPtr& permit);
};

// System commands, scripts and shell commands.
namespace SystemCommands {

// Performs the system command, beginning the permit before its first effect.
ActionExecutionResult execute(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit);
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
// "1 秒" for a second or more (whole seconds), "0.50 秒" below.
std::string shellTimeoutText(double timeoutSeconds);
// Output as text: invalid UTF-8 replaced, a sequence cut at the capture limit dropped.
std::string decodeOutput(std::string_view bytes);

// Runs the command with -c in the user's login shell, in a process group of its own, standard
// output and error in one capture of at most 2 MiB. Blocks: never call it on the main thread.
ShellRunResult runShellWithStatus(std::string_view command, double timeoutSeconds = defaultShellTimeout);
std::string runShell(std::string_view command);

// AppleScript does not exist on this platform: always an error text.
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

// The frontmost application (not this program, and the expected one or related to it) is asked
// to quit.
ActionExecutionResult quitFrontApplication(std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit);

} // namespace SystemCommands

} // namespace morvane
