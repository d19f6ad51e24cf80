#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"

#include <string>
#include <string_view>

namespace morvane {

// The log lines of a failed or unconfirmed action. Actions that carry the user's own text (a shell
// command, a script, text to type) are named by their kind and length, and so is a failure message
// of theirs, which may carry the script's output: those texts never reach the log files. The
// submitter and the failure notification still get the whole message.
namespace ActionFailureLogLine {

// "动作失败 action=<name> error=<message>", the message as the action gave it.
std::string failed(const ActionModel& action, std::string_view message);
// "动作结果未确认 action=<name> detail=<message>", likewise.
std::string unconfirmed(const ActionModel& action, std::string_view message);

// The action as the log names it: its display name, or its kind and length for private payloads.
std::string loggedName(const ActionModel& action);
// The message as the log shows it: its length for private payloads, else as it stands.
std::string loggedMessage(const ActionModel& action, std::string_view message);

} // namespace ActionFailureLogLine

} // namespace morvane
