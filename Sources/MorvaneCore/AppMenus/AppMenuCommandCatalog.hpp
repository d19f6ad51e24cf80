#pragma once

#include "MorvaneCore/AppMenus/CanonicalShortcutKey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One command of an application's menu bar: where it sits, its title and its shortcut; as a
// learned command also its application and a stable identifier.
struct AppMenuCommand {
    std::vector<std::string> menuPath; // top menu first, the command's own title last
    std::string title;
    std::optional<CanonicalShortcutKey> canonicalKey;
    // "cmd_" and 24 lower-case hexadecimal digits of a SHA-256 digest over the lower-cased
    // application identifier, the lower-cased menu path and the key: stable across runs.
    std::string commandID;
    std::string appBundleId;
    std::string canonicalHostBundleId; // the identifier folded to its host application
    std::string appName;
    std::string appVersion;
    std::string shortcutDisplay;
    bool isEnabled = true;
    std::string keyboardLayoutID;
    bool operator==(const AppMenuCommand&) const = default;

    // Trims the texts, drops empty path components, derives the host and the identifier, and
    // fills a missing display text from the key.
    static AppMenuCommand make(std::string_view appBundleId, std::string_view appName, std::string_view appVersion,
                               const std::vector<std::string>& menuPath, std::string_view title, CanonicalShortcutKey canonicalKey,
                               std::optional<std::string> shortcutDisplay, bool isEnabled, std::string_view keyboardLayoutID);
    static std::string stableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                       CanonicalShortcutKey key);
};

// The display text of a key and modifier mask; "#<code>" for a key the key table cannot name.
std::string shortcutDisplayText(CanonicalShortcutKey key);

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
    std::string appBundleId;
    std::string appName;
    double capturedAt = 0; // uptime seconds of the read

    AppMenuLookupResult lookupByShortcut(const CanonicalShortcutKey& key) const;
    // What a shortcut lookup would answer first, without copying: among the commands carrying
    // the key the first enabled one (else the first), and whether several carry it. For the
    // event tap.
    const AppMenuCommand* firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const;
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
    // The title (matching form) names the application itself or a well-known application.
    static bool isApplicationNameTitle(std::string_view title, std::string_view appName);
    // A title of a menu that only holds others ("file", "edit", "view", ...), matching form.
    static bool isGenericContainerTitle(std::string_view title);
    static bool isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool hasShortcut);
};

// The key of a menu item's reported shortcut: its command character read with the modifier mask
// (1 shift, 2 option, 4 control, 8 no command), the virtual key standing for the character when
// the item reports one. Glyph-only items (keys drawn as glyphs) give nothing.
std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t> glyph,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers);

} // namespace morvane
