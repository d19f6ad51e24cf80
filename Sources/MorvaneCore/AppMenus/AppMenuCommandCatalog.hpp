#pragma once

#include "MorvaneCore/AppMenus/CanonicalShortcutKey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One command of an application's menu bar: where it sits, its title and its shortcut.
struct AppMenuCommand {
    std::vector<std::string> menuPath; // top menu first, the command's own title last
    std::string title;
    std::optional<CanonicalShortcutKey> canonicalKey;
    bool operator==(const AppMenuCommand&) const = default;
};

// A lookup in a command catalog: one command, several, or none.
struct AppMenuLookupResult {
    enum class Kind { none, unique, ambiguous };
    Kind kind = Kind::none;
    std::vector<AppMenuCommand> commands;

    static AppMenuLookupResult none() { return {}; }
    static AppMenuLookupResult unique(AppMenuCommand command) { return {Kind::unique, {std::move(command)}}; }
    static AppMenuLookupResult ambiguous(std::vector<AppMenuCommand> commands) { return {Kind::ambiguous, std::move(commands)}; }
    static AppMenuLookupResult of(std::vector<AppMenuCommand> found);
    bool operator==(const AppMenuLookupResult&) const = default;
};

// The commands of one application's menus, and the title rules every reader of menus shares.
struct AppMenuCommandCatalog {
    std::vector<AppMenuCommand> commands;

    AppMenuLookupResult lookupByShortcut(const CanonicalShortcutKey& key) const;
    // Compares normalised titles.
    AppMenuLookupResult lookupByTitle(std::string_view title) const;

    // Trimmed, lower-cased, tabs dropped, no-break spaces made plain, "…" and "..." dropped, then
    // white space and ASCII or full-width colons trimmed.
    static std::string normalizeTitleForMatching(std::string_view title);
    // A role word that names no control ("button", "group", "按钮"...).
    static bool isGenericRoleDescription(std::string_view text);
    // The semantic key ("reload", "new_tab"...) of a normalised command title, in the four
    // interface languages.
    static std::optional<std::string_view> semanticKey(std::string_view normalizedTitle);
    // Recent documents, conversations and other entries whose title changes with the user's data,
    // and titles over 64 characters.
    static bool isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool hasShortcut);
};

// The key of a menu item's reported shortcut: its command character read with the modifier mask
// (1 shift, 2 option, 4 control, 8 no command), the virtual key standing for the character when
// the item reports one. Glyph-only items (keys drawn as glyphs) give nothing.
std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t> glyph,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers);

} // namespace morvane
