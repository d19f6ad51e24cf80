#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class SemanticActionType {
    navigateBack,
    navigateForward,
    search,
    closeTabOrWindow,
    closeTab,
    closeWindow,
    closeAllAppWindows,
    quitApp
};

std::string_view toString(SemanticActionType value);
// Exact raw string only (case-sensitive).
std::optional<SemanticActionType> semanticActionTypeFromString(std::string_view raw);
// Every case in declaration order.
const std::array<SemanticActionType, 8>& allSemanticActionTypes();
// The localized name shown in pickers and rule lists.
std::string displayName(SemanticActionType value);

void to_json(nlohmann::json& json, SemanticActionType value);
// Throws ActionDecodingError for anything but one of the raw strings.
void from_json(const nlohmann::json& json, SemanticActionType& value);

} // namespace morvane

template <>
struct std::hash<morvane::SemanticActionType> {
    std::size_t operator()(morvane::SemanticActionType value) const noexcept {
        return std::hash<std::string_view>{}(morvane::toString(value));
    }
};
