#pragma once

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/ElementReading/ActiveContext.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The two texts of a shortcut-helper request: the system prompt (role, answer language, the
// profile's enabled rules, free strokes, the habit summary and the answer rules) and the user
// message (the question and the active context). Pure; uses the current interface language.
namespace AIShortcutAssistant {

// The strokes offered as free, in the order offered.
inline constexpr std::array<std::string_view, 26> recommendedStrokesPool{
    "L", "R", "U", "D", "LU", "LD", "RU", "RD", "UL", "UR", "DL", "DR", "LR",
    "RL", "UD", "DU", "LRL", "RLR", "UDU", "DUD", "LDR", "RDL", "RUR", "LUL", "URU", "DLD"};

// `behaviorPromptBlock`: the habit summary's prompt block, when behaviour may be included.
std::string buildSystemPrompt(const AppProfile& profile, const std::optional<std::string>& behaviorPromptBlock);
std::string buildUserQuery(std::string_view query, const std::optional<ActiveContext>& context);

} // namespace AIShortcutAssistant
} // namespace morvane
