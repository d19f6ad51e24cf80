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
    static bool isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool hasShortcut);
};

} // namespace morvane
