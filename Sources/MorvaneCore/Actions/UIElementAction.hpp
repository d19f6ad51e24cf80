#pragma once

#include "MorvaneCore/Actions/ActionDecodingError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A recorded interface element of another application, pressed when the action runs.
struct UIElementAction {
    std::string bundleIdentifier; // the application that owns the element
    std::string appName;
    std::string title;            // as shown to the user
    std::string role;             // accessibility role
    std::optional<std::string> identifier;

    bool operator==(const UIElementAction& other) const;

    static std::expected<UIElementAction, ActionDecodingError> decode(const nlohmann::json& json);
    static UIElementAction read(const nlohmann::json& json, std::string_view path);
};

void to_json(nlohmann::json& json, const UIElementAction& element);
void from_json(const nlohmann::json& json, UIElementAction& element);

} // namespace morvane

template <>
struct std::hash<morvane::UIElementAction> {
    std::size_t operator()(const morvane::UIElementAction& element) const noexcept;
};
