#pragma once

#include "MorvaneCore/Actions/ActionDecodingError.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A command of another application's menu bar, found by its menu path when the action runs.
struct MenuBarCommandAction {
    std::string bundleIdentifier;
    std::string appName;
    std::vector<std::string> menuPath; // titles from the top-level menu down to the item
    std::optional<ShortcutAction> fallbackShortcut;

    // The normalising constructor: trims the identifier, the name and every path component, and
    // drops components left empty. Values read from JSON are kept exactly as stored instead.
    static MenuBarCommandAction make(std::string_view bundleIdentifier, std::string_view appName,
                                     const std::vector<std::string>& menuPath,
                                     std::optional<ShortcutAction> fallbackShortcut = std::nullopt);

    // The last path component, or "" for an empty path.
    std::string rawTitle() const;
    // rawTitle trimmed and without trailing ellipses.
    std::string cleanTitle() const;
    // The path joined with " › "; cleanTitle when that is empty.
    std::string breadcrumbDisplay() const;

    bool operator==(const MenuBarCommandAction& other) const;

    static std::expected<MenuBarCommandAction, ActionDecodingError> decode(const nlohmann::json& json);
    static MenuBarCommandAction read(const nlohmann::json& json, std::string_view path);
};

void to_json(nlohmann::json& json, const MenuBarCommandAction& command);
void from_json(const nlohmann::json& json, MenuBarCommandAction& command);

} // namespace morvane

template <>
struct std::hash<morvane::MenuBarCommandAction> {
    std::size_t operator()(const morvane::MenuBarCommandAction& command) const noexcept;
};
