#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/SystemCommands/ShellRunResult.hpp"
#include "Platform/Identifiers.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// System commands, scripts and shell commands.
namespace SystemCommands {

// Performs the system command, beginning the permit before its first effect. The commands
// themselves arrive with the system-command service; until then every one fails without effect.
ActionExecutionResult execute(SystemActionType action, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit);

// Runs the command text with `-c` in the user's login shell (ProcessRunner::loginShell) in a
// process group of its own, with a fixed search path, collecting standard output and error. Waits
// at most `timeoutSeconds` (15 when negative or not finite); on time-out the whole group is ended,
// the status is -1 and the launch error says so. Blocks: never call it on the main thread.
ShellRunResult runShellWithStatus(std::string_view command, double timeoutSeconds);

// AppleScript does not exist on this platform: always an error text.
AppleScriptRunResult runAppleScriptWithError(std::string_view script);

// The search path scripts run with.
inline constexpr std::string_view shellSearchPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

} // namespace SystemCommands

} // namespace morvane
