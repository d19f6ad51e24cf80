#include "MorvaneCore/Actions/MenuBarCommandAction.hpp"

#include "MorvaneCore/Actions/ActionHasher.hpp"
#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Actions/CanonicalText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {

MenuBarCommandAction MenuBarCommandAction::make(std::string_view bundleIdentifier, std::string_view appName,
                                                const std::vector<std::string>& menuPath,
                                                std::optional<ShortcutAction> fallbackShortcut) {
    MenuBarCommandAction out;
    out.bundleIdentifier = UnicodeText::trimmed(bundleIdentifier);
    out.appName = UnicodeText::trimmed(appName);
    for (const std::string& component : menuPath) {
        std::string trimmed = UnicodeText::trimmed(component);
        if (!trimmed.empty()) out.menuPath.push_back(std::move(trimmed));
    }
    out.fallbackShortcut = std::move(fallbackShortcut);
    return out;
}

std::string MenuBarCommandAction::rawTitle() const { return menuPath.empty() ? std::string() : menuPath.back(); }

std::string MenuBarCommandAction::cleanTitle() const { return AppMenuItemEntry::cleanDisplayTitle(rawTitle()); }

std::string MenuBarCommandAction::breadcrumbDisplay() const {
    std::string joined;
    for (std::size_t i = 0; i < menuPath.size(); ++i) {
        if (i > 0) joined += " \u203A ";
        joined += menuPath[i];
    }
    return joined.empty() ? cleanTitle() : joined;
}

bool MenuBarCommandAction::operator==(const MenuBarCommandAction& other) const {
    using CanonicalText::equal;
    return equal(bundleIdentifier, other.bundleIdentifier) && equal(appName, other.appName) &&
           std::ranges::equal(menuPath, other.menuPath, [](const std::string& a, const std::string& b) { return equal(a, b); }) &&
           fallbackShortcut == other.fallbackShortcut;
}

MenuBarCommandAction MenuBarCommandAction::read(const nlohmann::json& json, std::string_view path) {
    namespace R = ActionJSONReader;
    R::requireObject(json, path);
    MenuBarCommandAction out;
    out.bundleIdentifier = R::requiredString(json, "bundleIdentifier", path);
    out.appName = R::requiredString(json, "appName", path);
    out.menuPath = R::requiredStringArray(json, "menuPath", path);
    auto fallback = json.find("fallbackShortcut");
    if (fallback != json.end() && !fallback->is_null()) {
        out.fallbackShortcut = ShortcutAction::read(*fallback, R::joinPath(path, "fallbackShortcut"));
    }
    return out;
}

std::expected<MenuBarCommandAction, ActionDecodingError> MenuBarCommandAction::decode(const nlohmann::json& json) {
    try {
        return read(json, "");
    } catch (const ActionDecodingError& error) {
        return std::unexpected(error);
    }
}

void to_json(nlohmann::json& json, const MenuBarCommandAction& command) {
    json = nlohmann::json::object();
    json["bundleIdentifier"] = command.bundleIdentifier;
    json["appName"] = command.appName;
    json["menuPath"] = command.menuPath;
    if (command.fallbackShortcut) json["fallbackShortcut"] = *command.fallbackShortcut;
}

void from_json(const nlohmann::json& json, MenuBarCommandAction& command) {
    command = MenuBarCommandAction::read(json, "");
}

} // namespace morvane

std::size_t std::hash<morvane::MenuBarCommandAction>::operator()(const morvane::MenuBarCommandAction& command) const noexcept {
    morvane::ActionHasher hasher;
    hasher.text(command.bundleIdentifier);
    hasher.text(command.appName);
    hasher.combine(command.menuPath.size());
    for (const std::string& component : command.menuPath) hasher.text(component);
    hasher.presence(command.fallbackShortcut.has_value());
    if (command.fallbackShortcut) hasher.combine(std::hash<morvane::ShortcutAction>{}(*command.fallbackShortcut));
    return hasher.value();
}
