#include "MorvaneCore/Actions/UIElementAction.hpp"

#include "MorvaneCore/Actions/ActionHasher.hpp"
#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Actions/CanonicalText.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

bool UIElementAction::operator==(const UIElementAction& other) const {
    using CanonicalText::equal;
    return equal(bundleIdentifier, other.bundleIdentifier) && equal(appName, other.appName) &&
           equal(title, other.title) && equal(role, other.role) &&
           identifier.has_value() == other.identifier.has_value() &&
           (!identifier || equal(*identifier, *other.identifier));
}

UIElementAction UIElementAction::read(const nlohmann::json& json, std::string_view path) {
    namespace R = ActionJSONReader;
    R::requireObject(json, path);
    UIElementAction out;
    out.bundleIdentifier = R::requiredString(json, "bundleIdentifier", path);
    out.appName = R::requiredString(json, "appName", path);
    out.title = R::requiredString(json, "title", path);
    out.role = R::requiredString(json, "role", path);
    out.identifier = R::optionalString(json, "identifier", path);
    return out;
}

std::expected<UIElementAction, ActionDecodingError> UIElementAction::decode(const nlohmann::json& json) {
    try {
        return read(json, "");
    } catch (const ActionDecodingError& error) {
        return std::unexpected(error);
    }
}

void to_json(nlohmann::json& json, const UIElementAction& element) {
    json = nlohmann::json::object();
    json["bundleIdentifier"] = element.bundleIdentifier;
    json["appName"] = element.appName;
    json["title"] = element.title;
    json["role"] = element.role;
    if (element.identifier) json["identifier"] = *element.identifier;
}

void from_json(const nlohmann::json& json, UIElementAction& element) { element = UIElementAction::read(json, ""); }

} // namespace morvane

std::size_t std::hash<morvane::UIElementAction>::operator()(const morvane::UIElementAction& element) const noexcept {
    morvane::ActionHasher hasher;
    hasher.text(element.bundleIdentifier);
    hasher.text(element.appName);
    hasher.text(element.title);
    hasher.text(element.role);
    hasher.presence(element.identifier.has_value());
    if (element.identifier) hasher.text(*element.identifier);
    return hasher.value();
}
