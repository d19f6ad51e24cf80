#pragma once

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct AppMenuItemEntry;

// One command of an application's menu bar: where it sits, its title and its shortcut, with the
// application it was read from.
struct AppMenuCommand {
    std::vector<std::string> menuPath; // top menu first, the command's own title last
    std::string title;
    std::optional<CanonicalShortcutKey> canonicalKey;
    std::string commandID; // "cmd_" + 24 hexadecimal digits, the same on every run and machine
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::string appVersion;
    std::string shortcutDisplay;
    bool isEnabled = true;
    std::string keyboardLayoutID;
    bool operator==(const AppMenuCommand&) const = default;

    // Trims the texts and the path (dropping empty components), folds the host identifier, fills
    // the shortcut text from the key when none is given and computes the identifier.
    static AppMenuCommand make(std::string_view appBundleId, std::string_view appName, std::string appVersion,
                               const std::vector<std::string>& menuPath, std::string_view title,
                               const CanonicalShortcutKey& canonicalKey, std::optional<std::string> shortcutDisplay,
                               bool isEnabled, std::string keyboardLayoutID);
    // sha256(lower(bundle) "|" lower(path) joined by U+001F "|" keyCode "|" mask), first 12 bytes.
    static std::string makeStableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                           const CanonicalShortcutKey& canonicalKey);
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
    // Of title matches: the enabled ones (else all); one, or several sharing a key, is unique.
    static AppMenuLookupResult ofTitleMatches(std::vector<AppMenuCommand> found);
    const std::vector<AppMenuCommand>& candidates() const { return commands; }
    bool operator==(const AppMenuLookupResult&) const = default;
};

// The commands of one application's menus, and the title rules every reader of menus shares.
// The catalog indexes its commands once, when it is made: a lookup by shortcut or exact title is
// one map access, and the wider title steps read each command's matching form from the index.
struct AppMenuCommandCatalog {
    std::vector<AppMenuCommand> commands; // menu order, one per commandID
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::string appVersion;
    std::string keyboardLayoutID;
    double capturedAt = 0; // wall-clock seconds of the read

    AppMenuCommandCatalog() = default;
    // The commands as given (no identifiers folded), indexed.
    explicit AppMenuCommandCatalog(std::vector<AppMenuCommand> commands);

    // Keeps the first command of each identifier.
    static AppMenuCommandCatalog make(std::string appBundleId, std::string appName, std::string appVersion,
                                      std::string keyboardLayoutID, double capturedAt, std::vector<AppMenuCommand> commands);

    // The enabled commands on the key, else all of them.
    AppMenuLookupResult lookupByShortcut(const CanonicalShortcutKey& key) const;
    // What a shortcut lookup would answer first, without copying: among the commands carrying
    // the key the first enabled one (else the first), and whether several carry it. For the
    // event tap.
    const AppMenuCommand* firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const;
    // Exact title, then the same command in another wording or language, then the closest title
    // (2 to 24 characters). Role words, the application's own name and bare verbs answer nothing.
    AppMenuLookupResult lookupByTitle(std::string_view title) const;
    std::optional<AppMenuCommand> closeWindowCommand() const;
    std::optional<AppMenuCommand> closeTabCommand() const;
    // "quit", "log out", "退出"...: fuzzy matches land on these only when the query names one.
    static bool isQuitOrSignOutTitle(std::string_view matchingTitle);

    // Trimmed, lower-cased, tabs dropped, no-break spaces made plain, "…" and "..." dropped, then
    // white space and ASCII or full-width colons trimmed.
    static std::string normalizeTitleForMatching(std::string_view title);
    static std::string cleanMenuTitleForMatching(std::string_view title) { return normalizeTitleForMatching(title); }
    // Trimmed, lower-cased, tabs dropped, no-break spaces made plain.
    static std::string normalizeTitle(std::string_view title);
    // The menu matching form without trailing counters ("(3)", "- 2 unread", "— 4").
    static std::string cleanButtonTitleForMatching(std::string_view title);
    // "open recent", "最近使用"… : submenus the readers skip whole.
    static bool isRecentItemsTitle(std::string_view title);
    // The key code of a menu item's shortcut glyph (Tab, Return, arrows, F1–F12...).
    static std::optional<std::uint16_t> keyCodeForMenuGlyph(std::int64_t glyph);
    // A role word that names no control ("button", "group", "按钮"...).
    static bool isGenericRoleDescription(std::string_view text);
    // The semantic key ("reload", "new_tab"...) of a normalised command title, in the four
    // interface languages.
    static std::optional<std::string_view> semanticKey(std::string_view normalizedTitle);
    // Window lists, recent documents, conversations, bookmarks without a shortcut, paths, document
    // names, internal identifiers and titles over 64 characters: items that are no command.
    // The title (matching form) names the application itself or a well-known application.
    static bool isApplicationNameTitle(std::string_view title, std::string_view appName);
    // A title of a menu that only holds others ("file", "edit", "view", ...), matching form.
    static bool isGenericContainerTitle(std::string_view title);
    static bool isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title, bool hasShortcut);
    // The first menu's logo menu, the services menu and recent-items submenus.
    static bool isSkippedSystemSubmenu(std::string_view title, bool isTopLevelZero);
    // Quit, sign-out, destructive commands and anything in the help menu.
    static bool isDestructiveOrBlockedForAutoPreselect(const std::vector<std::string>& menuPath, std::string_view title);
    // The base ranking of a full-menu entry (−500 for blocked ones, −120 for standard editing).
    static int productivityBaseScore(const AppMenuItemEntry& entry);

private:
    struct Index;
    // Shared by the catalog's copies, never changed once built. `commands` is not changed after
    // the catalog is made; one whose list has since grown or shrunk is indexed afresh per lookup.
    std::shared_ptr<const Index> index_;
    std::shared_ptr<const Index> currentIndex() const;
};

// The key of a menu item's reported shortcut: its command character read with the modifier mask
// (1 shift, 2 option, 4 control, 8 no command), the virtual key standing for the character when
// the item reports one. Glyph-only items (keys drawn as glyphs) give nothing.
std::optional<CanonicalShortcutKey> canonicalKeyFromMenuItem(std::optional<std::int64_t> virtualKey, std::optional<std::int64_t> glyph,
                                                             const std::optional<std::string>& commandCharacter, std::int64_t modifiers);

} // namespace morvane
