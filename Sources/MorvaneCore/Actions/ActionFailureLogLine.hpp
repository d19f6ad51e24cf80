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

// "Action failed action=<name> error=<message>"; the log is English whatever the interface shows,
// so the engine's fixed texts in the message are given in English.
std::string failed(const ActionModel& action, std::string_view message);
// "Action result unconfirmed action=<name> detail=<message>", likewise.
std::string unconfirmed(const ActionModel& action, std::string_view message);

// The action as the log names it: its display name, or its kind and length for private payloads.
std::string loggedName(const ActionModel& action);
// The message as the log shows it: its length for private payloads, else in English.
std::string loggedMessage(const ActionModel& action, std::string_view message);

} // namespace ActionFailureLogLine

} // namespace morvane
