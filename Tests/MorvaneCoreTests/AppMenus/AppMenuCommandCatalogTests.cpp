// The command catalog of one application: stable command ids, menu-item keys, the title forms and
// the lookups by shortcut and by title across wordings and languages.
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Builds small catalogs in memory and checks how a menu command gets its identity and how a query
// finds it again. The helpers turn a menu path and a key into a command, pack commands into a
// catalog and reduce a lookup result to its titles. The tests follow the data: a raw menu item
// becomes a trimmed command with a key, titles are folded into matching forms, and the lookups
// then rely on both. The constants are the modifier bits of a canonical key, which differ from the
// raw menu-item bits that canonicalKeyFromMenuItem takes.
constexpr std::uint32_t cmd = 1, shift = 2, option = 4, control = 8;

// The title is the last path part, so the path must not be empty: back() on an empty vector is
// undefined.
AppMenuCommand command(std::vector<std::string> path, CanonicalShortcutKey key, bool enabled = true) {
    const std::string title = path.back();
    return AppMenuCommand::make("com.example.editor", "Editor", "1.0", path, title, key, std::nullopt, enabled, "us");
}

AppMenuCommandCatalog catalog(std::vector<AppMenuCommand> commands) {
    return AppMenuCommandCatalog::make("com.example.editor", "Editor", "1.0", "us", 0, std::move(commands));
}

// Keeps the order of the result, so a row that expects two titles checks their order as well.
std::vector<std::string> titles(const AppMenuLookupResult& result) {
    std::vector<std::string> out;
    for (const auto& c : result.commands) out.push_back(c.title);
    return out;
}

TEST(AppMenuCommandCatalogTest, CommandsAreNormalisedAndKeepTheirIdAcrossCaseAndRuns) {
    // Bundle id, name, path and title carry stray blanks, and the path has an empty part. All of
    // that has to go before the id is computed, or one menu item would get different ids on reads
    // that differ only in spacing.
    const auto save = AppMenuCommand::make("  com.example.editor ", " Editor ", "1.0", {" File ", "", "Save "}, " Save ",
                                           CanonicalShortcutKey(1, cmd), std::nullopt, true, "us");
    EXPECT_EQ(save.appBundleId, "com.example.editor");
    EXPECT_EQ(save.menuPath, (std::vector<std::string>{"File", "Save"}));
    EXPECT_EQ(save.title, "Save");
    EXPECT_EQ(save.shortcutDisplay, "⌘S");
    // The id is written out, not computed, so a change in how it is derived fails here even when
    // it is consistent within one run. Ids kept from an earlier run would no longer match.
    EXPECT_EQ(save.commandID, "cmd_3b915d3168abac393be1a909");
    EXPECT_EQ(AppMenuCommand::makeStableCommandID("COM.Example.Editor", {"FILE", "save"}, CanonicalShortcutKey(1, cmd)), save.commandID);
    // The key is part of the identity: the same path with Shift added gives another id.
    EXPECT_NE(AppMenuCommand::makeStableCommandID("com.example.editor", {"File", "Save"}, CanonicalShortcutKey(1, cmd | shift)),
              save.commandID);
    // A given shortcut text is kept, even empty.
    EXPECT_EQ(AppMenuCommand::make("a", "A", "", {"F", "X"}, "X", CanonicalShortcutKey(7, cmd), std::string(), true, "").shortcutDisplay, "");
    // The same command twice collapses; the same title on another key stays.
    const auto list = catalog({save, save, command({"File", "Save"}, CanonicalShortcutKey(1, cmd | option))});
    EXPECT_EQ(list.commands.size(), 2u);
}

TEST(AppMenuCommandCatalogTest, MenuItemKeys) {
    using Key = std::optional<CanonicalShortcutKey>;
    // The modifiers here are raw menu-item bits: 1 is Shift, 2 Option, 4 Control, and 8 means
    // without Command. So 1 | 2 | 4 gives all four modifiers, because bit 8 is clear, while 8
    // alone gives none.
    struct Row {
        const char* name;
        std::optional<std::int64_t> virtualKey, glyph;
        std::optional<std::string> character;
        std::int64_t modifiers;
        Key expected;
    };
    const Row rows[] = {
        {"a character with Command", {}, {}, "s", 0, CanonicalShortcutKey(1, cmd)},
        {"shift, option and control bits", {}, {}, "s", 1 | 2 | 4, CanonicalShortcutKey(1, cmd | shift | option | control)},
        {"no Command", {}, {}, "s", 8, CanonicalShortcutKey(1, 0)},
        {"a virtual key alone, even 0", 0, {}, {}, 0, CanonicalShortcutKey(0, cmd)},
        {"the virtual key wins", 12, 23, "s", 0, CanonicalShortcutKey(12, cmd)},
        {"an out-of-range virtual key", 70000, 23, {}, 0, CanonicalShortcutKey(51, cmd)},
        {"a negative virtual key", -1, {}, "s", 0, CanonicalShortcutKey(1, cmd)},
        {"a glyph", {}, 23, {}, 0, CanonicalShortcutKey(51, cmd)},
        {"F1 by its glyph", {}, 111, {}, 0, CanonicalShortcutKey(122, cmd)},
        {"an unknown glyph", {}, 13, {}, 0, std::nullopt},
        {"only a space", {}, {}, " ", 0, std::nullopt},
        {"nothing", {}, {}, {}, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        // A usable virtual key decides first. One outside the range counts as absent: 70000 falls
        // back to glyph 23 and gives key 51, and -1 falls back to the character "s" and gives key
        // 1. With no usable source the result is empty, never key 0, which is a real key.
        EXPECT_EQ(canonicalKeyFromMenuItem(row.virtualKey, row.glyph, row.character, row.modifiers), row.expected) << row.name;
    }
    // Glyph 0 means no key, unlike virtual key 0 in the table above.
    EXPECT_EQ(AppMenuCommandCatalog::keyCodeForMenuGlyph(0), std::nullopt);
}

TEST(AppMenuCommandCatalogTest, TitleForms) {
    // The literal is split because a hex escape swallows every hex digit after it, and the C of
    // "Copy" is one. The tab vanishes, which joins "Save" and "As", while the no-break space turns
    // into a plain space and the ellipsis stays.
    EXPECT_EQ(AppMenuCommandCatalog::normalizeTitle("  Save\tAs\xC2\xA0" "Copy…  "), "saveas copy…");
    EXPECT_EQ(AppMenuCommandCatalog::cleanMenuTitleForMatching("  Export As…:\t"), "export as");
    // For a button, a bracketed tail or a dash with a count is dropped too, so that the rest can
    // equal a menu title.
    EXPECT_EQ(AppMenuCommandCatalog::cleanButtonTitleForMatching("Inbox (3 unread)"), "inbox");
    EXPECT_EQ(AppMenuCommandCatalog::cleanButtonTitleForMatching("Builds — 4"), "builds");
    EXPECT_EQ(AppMenuCommandCatalog::cleanButtonTitleForMatching("Trash【empty】"), "trash");
    EXPECT_TRUE(AppMenuCommandCatalog::isGenericRoleDescription(" Button "));
    EXPECT_FALSE(AppMenuCommandCatalog::isGenericRoleDescription(""));
}

TEST(AppMenuCommandCatalogTest, LookupByShortcutPrefersEnabledCommands) {
    const CanonicalShortcutKey key(13, cmd);
    const auto mixed = catalog({command({"File", "Close Tab"}, key, false), command({"File", "Close"}, key)});
    // Both commands sit on key 13, but the disabled one is passed over, so the answer is unique.
    EXPECT_EQ(mixed.lookupByShortcut(key), AppMenuLookupResult::unique(mixed.commands[1]));
    const auto off = catalog({command({"File", "Close Tab"}, key, false), command({"File", "Close"}, key, false)});
    // With no enabled command on the key, the disabled ones still answer, and two of them are
    // ambiguous.
    EXPECT_EQ(off.lookupByShortcut(key).kind, AppMenuLookupResult::Kind::ambiguous);
    EXPECT_EQ(off.lookupByShortcut(CanonicalShortcutKey(14, cmd)), AppMenuLookupResult::none());
}

TEST(AppMenuCommandCatalogTest, LookupByTitle) {
    // "Button" and "Quit Editor" hold words that a query must not reach: a role word, and the
    // application's own name.
    const auto menus = catalog({
        command({"File", "Export…"}, CanonicalShortcutKey(14, cmd | shift)),
        command({"File", "Close"}, CanonicalShortcutKey(13, cmd)),
        command({"View", "Reload This Page"}, CanonicalShortcutKey(15, cmd)),
        command({"View", "Messages"}, CanonicalShortcutKey(46, cmd | option)),
        command({"Editor", "Quit Editor"}, CanonicalShortcutKey(12, cmd)),
        command({"Window", "Button"}, CanonicalShortcutKey(11, cmd)),
        command({"Go", "Documents Folder"}, CanonicalShortcutKey(2, cmd | shift)),
        command({"Go", "Downloads Folder"}, CanonicalShortcutKey(2, cmd | option)),
        command({"Insert", "Link"}, CanonicalShortcutKey(40, cmd)),
    });
    struct Row {
        const char* query;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"Export", {"Export…"}},
        {"export...", {"Export…"}},
        {"Messages (12 unread)", {"Messages"}},
        {"button", {}},                 // a role word, whatever the menu holds
        {"链接", {}},                   // a role word in Chinese
        {"Link", {"Link"}},             // a title, though the role of links has that name
        {"Editor", {}},                 // the application itself
        {"Chrome", {}},                 // another known application
        {"close", {"Close"}},           // a bare verb, but an exact title
        {"open", {}},                   // a bare verb with no exact title
        {"刷新", {"Reload This Page"}}, // the same command in Chinese
        {"qu", {}},                     // a fuzzy match never lands on quit by accident
        {"quit", {"Quit Editor"}},
        {"mess", {"Messages"}},
        {"folder", {"Documents Folder", "Downloads Folder"}}, // weak matches, one gap, two keys
        {"a query of twenty-five ch", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(titles(menus.lookupByTitle(row.query)), row.expected) << row.query;
    // Both folder commands use key code 2, but their modifiers differ, so they count as two keys
    // and neither may be picked.
    EXPECT_EQ(menus.lookupByTitle("folder").kind, AppMenuLookupResult::Kind::ambiguous);
    // Several matches on one key answer as one.
    const auto same = catalog({command({"File", "Print"}, CanonicalShortcutKey(35, cmd)),
                               command({"File", "Print…"}, CanonicalShortcutKey(35, cmd))});
    // Both titles clean to "print" and share key 35, so either one leads to the same shortcut.
    EXPECT_EQ(same.lookupByTitle("print").kind, AppMenuLookupResult::Kind::unique);
    // A strong (prefix) match beats a weak (contained) one.
    const auto strong = catalog({command({"Edit", "Find in Page"}, CanonicalShortcutKey(3, cmd)),
                                 command({"Edit", "Refine"}, CanonicalShortcutKey(4, cmd))});
    // "fin" starts "Find in Page" but is only contained in "Refine", so the weaker match is
    // dropped and does not make the answer ambiguous.
    EXPECT_EQ(titles(strong.lookupByTitle("fin")), (std::vector<std::string>{"Find in Page"}));
}

} // namespace
} // namespace morvane
