#pragma once

#include "MorvaneCore/AppMenus/AppMenuCommand.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// What a shortcut finds among an application's menu commands.
struct AppMenuLookupResult {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Unique {
        AppMenuCommand command;
        bool operator==(const Unique&) const = default;
    };
    struct Ambiguous {
        std::vector<AppMenuCommand> commands; // in catalog order
        bool operator==(const Ambiguous&) const = default;
    };
    std::variant<None, Unique, Ambiguous> value;
    bool operator==(const AppMenuLookupResult&) const = default;
};

// The shortcut-bearing menu commands of one application, as read from its menu bar.
struct AppMenuCommandCatalog {
    std::string appBundleId;
    std::string appName;
    std::vector<AppMenuCommand> commands;
    double capturedAt = 0; // uptime seconds of the read
    bool operator==(const AppMenuCommandCatalog&) const = default;

    // The commands that carry the key: the enabled ones when any is, else all of them.
    AppMenuLookupResult lookup(CanonicalShortcutKey key) const;
    // What `lookup` would answer first, without copying: the command (or null) and whether
    // several carry the key. For the event tap.
    const AppMenuCommand* firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const;

    // Items that must never be learned: lists of recent documents, files or conversations and
    // similar private entries, and titles that are blank, span lines or run past 64 characters.
    // The matching form of a title: trimmed, lower-cased, tabs dropped, no-break spaces made
    // spaces, ellipses dropped, surrounding white space and colons (ASCII or full-width) trimmed.
    static std::string cleanMenuTitleForMatching(std::string_view title);
    // A generic accessibility role description ("button", "group", "menu item", ...) in English
    // or Chinese, as a title in matching form.
    static bool isGenericRoleDescription(std::string_view title);
    // The title (matching form) names the application itself or a well-known application.
    static bool isApplicationNameTitle(std::string_view title, std::string_view appName);
    // A title of a menu that only holds others ("file", "edit", "view", ...), matching form.
    static bool isGenericContainerTitle(std::string_view title);
    static bool isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool hasShortcut);
};

} // namespace morvane
