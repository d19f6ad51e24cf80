/*
 * Builds two log lines by joining a fixed prefix to a name part and a message part. Both parts ask
 * privatePayload whether the action carries user text, so one decision masks the name and the
 * message alike. A new action kind with private text must be added there, or both parts would
 * print it in full.
 */
#include "MorvaneCore/Actions/ActionFailureLogLine.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <fmt/format.h>

namespace morvane::ActionFailureLogLine {
namespace {

// The user's own text inside the action, when it is one that must stay out of the log.
std::optional<std::string_view> privatePayload(const ActionModel& action) {
    if (const auto* c = action.as<ActionModel::ShellScript>()) return c->command;
    if (const auto* c = action.as<ActionModel::AppleScript>()) return c->script;
    if (const auto* c = action.as<ActionModel::TypeText>()) return c->text;
    return std::nullopt;
}

} // namespace

// An action that types abc is named typeText(length=3): the case name replaces the display name,
// which would contain the text.
std::string loggedName(const ActionModel& action) {
    if (const auto payload = privatePayload(action)) {
        return fmt::format("{}(length={})", action.caseName(), UnicodeText::length(*payload));
    }
    return action.displayName();
}

std::string loggedMessage(const ActionModel& action, std::string_view message) {
    if (privatePayload(action)) return fmt::format("(length={})", UnicodeText::length(message));
    return std::string(message);
}

std::string failed(const ActionModel& action, std::string_view message) {
    return "动作失败 action=" + loggedName(action) + " error=" + loggedMessage(action, message);
}

std::string unconfirmed(const ActionModel& action, std::string_view message) {
    return "动作结果未确认 action=" + loggedName(action) + " detail=" + loggedMessage(action, message);
}

} // namespace morvane::ActionFailureLogLine
