#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class AIActionType {
    circleToSearch,
    explainSelection,
    translateSelection,
    summarizeContent,
    calculateSelection,
    cursorCapsule,
    shortcutHelper,
    customPrompt
};

std::string_view toString(AIActionType value);
// Exact raw string only (case-sensitive).
std::optional<AIActionType> aiActionTypeFromString(std::string_view raw);
// Every case in declaration order.
const std::array<AIActionType, 8>& allAIActionTypes();
// The localized name shown in pickers and rule lists.
std::string displayName(AIActionType value);
// The kinds this build offers, in picker order: shortcutHelper, customPrompt. A constant, not a setting.
const std::array<AIActionType, 2>& availableAIActionTypes();
bool isAvailable(AIActionType value);

void to_json(nlohmann::json& json, AIActionType value);
// Throws ActionDecodingError for anything but one of the raw strings.
void from_json(const nlohmann::json& json, AIActionType& value);

} // namespace morvane

template <>
struct std::hash<morvane::AIActionType> {
    std::size_t operator()(morvane::AIActionType value) const noexcept {
        return std::hash<std::string_view>{}(morvane::toString(value));
    }
};
