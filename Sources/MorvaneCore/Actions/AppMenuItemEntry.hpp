#pragma once

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct ActionModel;
struct MenuBarCommandAction;

// One command of an application's full menu, as the app-menu picker lists it and the snapshot
// store keeps it. An entry with a key is a shortcut entry; one without runs only by its item.
struct AppMenuItemEntry {
    std::string entryID; // "menu_" + 24 hexadecimal digits
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::vector<std::string> menuPath; // top menu first, the item's own title last
    std::string title;
    std::optional<CanonicalShortcutKey> shortcutKey;
    std::optional<std::string> shortcutDisplay; // present exactly when the key is
    bool isEnabled = true;
    bool operator==(const AppMenuItemEntry&) const = default;

    // Trims everything, drops empty path components (an empty path becomes the title), folds
    // the host identifier, fills the display text from the key and computes the identifier.
    static AppMenuItemEntry make(std::string_view appBundleId, std::string_view appName, const std::vector<std::string>& menuPath,
                                 std::string_view title, std::optional<CanonicalShortcutKey> shortcutKey,
                                 std::optional<std::string> shortcutDisplay, bool isEnabled);
    // sha256(lower(bundle) "|" lower(path) joined by U+001F "|" ("direct" or key:mask)), 12 bytes.
    static std::string makeStableEntryID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                         const std::optional<CanonicalShortcutKey>& shortcutKey);

    // The display form of a menu item title: white space trimmed at both ends, then trailing
    // ellipses ("…" or "...") removed repeatedly, trimming again each time. When nothing is left,
    // the trimmed title itself. Letter case is kept.
    static std::string cleanDisplayTitle(std::string_view title);

    bool hasShortcut() const { return shortcutKey.has_value(); }
    std::optional<ShortcutAction> shortcutAction() const;
    std::string cleanDisplayName() const { return cleanDisplayTitle(title); }
    std::string topMenuTitle() const { return menuPath.empty() ? std::string() : menuPath.front(); }
    std::string breadcrumbDisplay() const;
    std::string parentBreadcrumbDisplay() const;
    MenuBarCommandAction toMenuBarCommandAction() const;
    // A shortcut entry binds its chord; a direct entry binds the menu item itself.
    ActionModel recommendedActionModel() const;
};

void to_json(nlohmann::json& json, const AppMenuItemEntry& entry);
// Strict: a missing required key or a value of the wrong type throws.
void from_json(const nlohmann::json& json, AppMenuItemEntry& entry);

// The full menu of one application, in menu order, one entry per identifier.
struct AppMenuFullCatalog {
    enum class FilterScope { all = 0, withShortcut = 1, directOnly = 2 };
    static std::optional<FilterScope> scopeFromRaw(int raw);

    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::string appVersion;
    double capturedAt = 0; // wall-clock seconds
    bool isFromOfflineSnapshot = false;
    std::vector<AppMenuItemEntry> entries;
    bool operator==(const AppMenuFullCatalog&) const = default;

    static AppMenuFullCatalog make(std::string appBundleId, std::string appName, std::string appVersion, double capturedAt,
                                   bool isFromOfflineSnapshot, std::vector<AppMenuItemEntry> entries);
    std::size_t shortcutCount() const;
    std::size_t directMenuCount() const { return entries.size() - shortcutCount(); }
    // Every token of the query occurs in the entry's title, path, shortcut text or modifier names.
    std::vector<AppMenuItemEntry> filter(std::string_view query, FilterScope scope) const;
};

} // namespace morvane
