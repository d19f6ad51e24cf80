#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/MenuBarCommandAction.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/SHA256.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>

namespace morvane {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

constexpr std::string_view breadcrumbSeparator = " \u203A ";

// The names this desktop gives the modifiers as they are posted (the stored command is Ctrl,
// option Alt, control Super), in the key's own order: command with shift reads ctrl+shift.
std::string modifierNames(const CanonicalShortcutKey& key) {
    std::vector<std::string> names;
    if (key.modifierMask & 1) names.emplace_back("ctrl");
    if (key.modifierMask & 2) names.emplace_back("shift");
    if (key.modifierMask & 4) names.emplace_back("alt");
    if (key.modifierMask & 8) names.emplace_back("super");
    if (key.modifierMask & 16) names.emplace_back("fn");
    return joined(names, "+");
}

// A required member of the stored form, of the exact type.
template <typename T>
T required(const nlohmann::json& json, const char* key) {
    const auto& value = json.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) throw nlohmann::json::type_error::create(302, std::string(key) + " is not a Boolean", &value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw nlohmann::json::type_error::create(302, std::string(key) + " is not a string", &value);
    }
    return value.get<T>();
}

} // namespace

AppMenuItemEntry AppMenuItemEntry::make(std::string_view appBundleId, std::string_view appName, const std::vector<std::string>& menuPath,
                                        std::string_view title, std::optional<CanonicalShortcutKey> shortcutKey,
                                        std::optional<std::string> shortcutDisplay, bool isEnabled) {
    AppMenuItemEntry entry;
    entry.appBundleId = UnicodeText::trimmed(appBundleId);
    entry.title = UnicodeText::trimmed(title);
    entry.appName = UnicodeText::trimmed(appName);
    for (const auto& component : menuPath) {
        if (auto clean = UnicodeText::trimmed(component); !clean.empty()) entry.menuPath.push_back(std::move(clean));
    }
    if (entry.menuPath.empty() && !entry.title.empty()) entry.menuPath.push_back(entry.title);
    entry.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(entry.appBundleId);
    entry.shortcutKey = shortcutKey;
    if (shortcutKey) {
        const std::string given = shortcutDisplay ? UnicodeText::trimmed(*shortcutDisplay) : std::string();
        if (!given.empty()) {
            entry.shortcutDisplay = given;
        } else if (const auto action = shortcutKey->shortcutAction()) {
            // As the desktop writes the chord ("Ctrl+Shift+S"), which the search then finds.
            entry.shortcutDisplay = action->desktopText();
        } else {
            entry.shortcutDisplay = std::string();
        }
    }
    entry.isEnabled = isEnabled;
    entry.entryID = makeStableEntryID(entry.appBundleId, entry.menuPath, shortcutKey);
    return entry;
}

std::string AppMenuItemEntry::makeStableEntryID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                                const std::optional<CanonicalShortcutKey>& shortcutKey) {
    std::vector<std::string> lowered;
    for (const auto& component : menuPath) lowered.push_back(ExclusionText::lowercased(component));
    const std::string text = ExclusionText::lowercased(appBundleId) + "|" + joined(lowered, "\x1F") + "|" +
                             (shortcutKey ? fmt::format("{}:{}", shortcutKey->keyCode, shortcutKey->modifierMask) : std::string("direct"));
    return "menu_" + platform::SHA256::hexOf(text, 12);
}

std::string AppMenuItemEntry::cleanDisplayTitle(std::string_view title) {
    const std::string trimmed = UnicodeText::trimmed(title);
    std::string text = trimmed;
    for (;;) {
        if (text.ends_with("\u2026")) {
            text.resize(text.size() - std::string_view("\u2026").size());
        } else if (text.ends_with("...")) {
            text.resize(text.size() - 3);
        } else {
            break;
        }
        text = UnicodeText::trimmed(text);
    }
    return text.empty() ? trimmed : text;
}

std::optional<ShortcutAction> AppMenuItemEntry::shortcutAction() const {
    return shortcutKey ? shortcutKey->shortcutAction() : std::nullopt;
}

std::string AppMenuItemEntry::breadcrumbDisplay() const {
    const std::string path = joined(menuPath, breadcrumbSeparator);
    return path.empty() ? cleanDisplayTitle(title) : path;
}

std::string AppMenuItemEntry::parentBreadcrumbDisplay() const {
    if (menuPath.size() < 2) return {};
    return joined(std::vector<std::string>(menuPath.begin(), menuPath.end() - 1), breadcrumbSeparator);
}

MenuBarCommandAction AppMenuItemEntry::toMenuBarCommandAction() const {
    return MenuBarCommandAction::make(appBundleId, appName, menuPath, shortcutAction());
}

ActionModel AppMenuItemEntry::recommendedActionModel() const {
    if (const auto shortcut = shortcutAction()) return ActionModel::shortcut(*shortcut);
    return ActionModel::menuBarItem(MenuBarCommandAction::make(appBundleId, appName, menuPath, std::nullopt));
}

void to_json(nlohmann::json& json, const AppMenuItemEntry& entry) {
    json = nlohmann::json{{"entryID", entry.entryID}, {"appBundleId", entry.appBundleId},
                          {"canonicalHostBundleId", entry.canonicalHostBundleId}, {"appName", entry.appName},
                          {"menuPath", entry.menuPath}, {"title", entry.title}, {"isEnabled", entry.isEnabled}};
    if (entry.shortcutKey) {
        json["shortcutKey"] = {{"keyCode", entry.shortcutKey->keyCode}, {"modifierMask", entry.shortcutKey->modifierMask}};
    }
    if (entry.shortcutDisplay) json["shortcutDisplay"] = *entry.shortcutDisplay;
}

void from_json(const nlohmann::json& json, AppMenuItemEntry& entry) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "an entry is not an object", &json);
    entry.entryID = required<std::string>(json, "entryID");
    entry.appBundleId = required<std::string>(json, "appBundleId");
    entry.canonicalHostBundleId = required<std::string>(json, "canonicalHostBundleId");
    entry.appName = required<std::string>(json, "appName");
    const auto& path = json.at("menuPath");
    if (!path.is_array()) throw nlohmann::json::type_error::create(302, "menuPath is not an array", &path);
    entry.menuPath.clear();
    for (const auto& component : path) {
        if (!component.is_string()) throw nlohmann::json::type_error::create(302, "a menu path component is not a string", &component);
        entry.menuPath.push_back(component.get<std::string>());
    }
    entry.title = required<std::string>(json, "title");
    entry.isEnabled = required<bool>(json, "isEnabled");
    entry.shortcutKey.reset();
    if (const auto it = json.find("shortcutKey"); it != json.end() && !it->is_null()) {
        const auto& code = it->at("keyCode");
        const auto& mask = it->at("modifierMask");
        if (!code.is_number_integer() || !mask.is_number_integer()) {
            throw nlohmann::json::type_error::create(302, "a shortcut key member is not an integer", &*it);
        }
        entry.shortcutKey = CanonicalShortcutKey(code.get<std::uint16_t>(), mask.get<std::uint32_t>());
    }
    entry.shortcutDisplay.reset();
    if (const auto it = json.find("shortcutDisplay"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) throw nlohmann::json::type_error::create(302, "shortcutDisplay is not a string", &*it);
        entry.shortcutDisplay = it->get<std::string>();
    }
}

std::optional<AppMenuFullCatalog::FilterScope> AppMenuFullCatalog::scopeFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<FilterScope>(raw);
}

AppMenuFullCatalog AppMenuFullCatalog::make(std::string appBundleId, std::string appName, std::string appVersion, double capturedAt,
                                            bool isFromOfflineSnapshot, std::vector<AppMenuItemEntry> entries) {
    AppMenuFullCatalog catalog;
    catalog.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(appBundleId);
    catalog.appBundleId = std::move(appBundleId);
    catalog.appName = std::move(appName);
    catalog.appVersion = std::move(appVersion);
    catalog.capturedAt = capturedAt;
    catalog.isFromOfflineSnapshot = isFromOfflineSnapshot;
    std::set<std::string> seen;
    for (auto& entry : entries) {
        if (seen.insert(entry.entryID).second) catalog.entries.push_back(std::move(entry));
    }
    return catalog;
}

std::size_t AppMenuFullCatalog::shortcutCount() const {
    std::size_t count = 0;
    for (const auto& entry : entries) count += entry.hasShortcut();
    return count;
}

std::vector<AppMenuItemEntry> AppMenuFullCatalog::filter(std::string_view query, FilterScope scope) const {
    std::vector<AppMenuItemEntry> scoped;
    for (const auto& entry : entries) {
        if (scope == FilterScope::withShortcut && !entry.hasShortcut()) continue;
        if (scope == FilterScope::directOnly && entry.hasShortcut()) continue;
        scoped.push_back(entry);
    }
    std::vector<std::string> tokens;
    std::istringstream words(ExclusionText::lowercased(UnicodeText::trimmed(query)));
    for (std::string token; words >> token;) tokens.push_back(token);
    if (tokens.empty()) return scoped;
    std::vector<AppMenuItemEntry> out;
    for (auto& entry : scoped) {
        const std::string path = entry.menuPath.empty() ? entry.cleanDisplayName() : joined(entry.menuPath, breadcrumbSeparator);
        const std::string text = ExclusionText::lowercased(
            entry.title + " " + entry.cleanDisplayName() + " " + path + " " + entry.shortcutDisplay.value_or("") + " " +
            (entry.shortcutKey ? modifierNames(*entry.shortcutKey) : std::string()));
        if (std::ranges::all_of(tokens, [&](const std::string& token) { return text.find(token) != std::string::npos; })) {
            out.push_back(std::move(entry));
        }
    }
    return out;
}

} // namespace morvane
