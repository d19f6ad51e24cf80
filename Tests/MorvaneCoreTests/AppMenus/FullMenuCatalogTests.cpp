// The full menu of an application: entries, their stored form, the picker's filter, the items
// that are no command (window lists, recents, bookmarks, paths) and the preselection score.
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Follows a menu entry from its raw parts to its use in the picker: trimming and identity, the
// JSON form, searching, leaving out items that are not commands, and ranking. The helper takes the
// title from the last path part, so a test names an item by its path alone, and an empty path
// gives an empty title. Entries with a key and entries without one run through the whole file as
// two kinds, because the key affects the identity, the recommended action, the filter scope and
// whether some items are left out.
AppMenuItemEntry entry(std::vector<std::string> path, std::optional<CanonicalShortcutKey> key = std::nullopt, bool enabled = true) {
    const std::string title = path.empty() ? "" : path.back();
    return AppMenuItemEntry::make("com.example.editor", "Editor", path, title, key, std::nullopt, enabled);
}

TEST(FullMenuCatalogTest, EntriesAreNormalisedAndKeepTheirIdentity) {
    const auto saveAs = AppMenuItemEntry::make(" com.example.editor ", "Editor", {"File", "  Save As…  "}, "  Save As…  ",
                                               CanonicalShortcutKey(1, 3), std::string("  "), true);
    EXPECT_EQ(saveAs.title, "Save As…");
    EXPECT_EQ(saveAs.cleanDisplayName(), "Save As");
    EXPECT_EQ(saveAs.breadcrumbDisplay(), "File › Save As…");
    EXPECT_EQ(saveAs.parentBreadcrumbDisplay(), "File");
    // The modifiers 3 are Command and Shift, 1 + 2, which this desktop writes as Ctrl and Shift.
    EXPECT_EQ(saveAs.shortcutDisplay, "Ctrl+Shift+S"); // a blank text gives way to the key's own, as the desktop writes it
    EXPECT_TRUE(saveAs.entryID.starts_with("menu_"));
    // "menu_" has 5 characters and 24 more follow it.
    EXPECT_EQ(saveAs.entryID.size(), 29u);
    // Trailing dots and ellipses are removed repeatedly, with the blank between them. A title made
    // of nothing else is kept, as the next line shows, so that the name never ends up empty.
    EXPECT_EQ(AppMenuItemEntry::cleanDisplayTitle("Export... …"), "Export");
    EXPECT_EQ(AppMenuItemEntry::cleanDisplayTitle("…"), "…");

    // Without a path the trimmed title becomes the only part.
    EXPECT_EQ(AppMenuItemEntry::make("a", "A", {}, "  Copy ", std::nullopt, std::string("⌘C"), true).menuPath,
              (std::vector<std::string>{"Copy"}));
    // A shortcut text without a key is dropped, since there would be no key to press behind it.
    EXPECT_EQ(AppMenuItemEntry::make("a", "A", {}, "Copy", std::nullopt, std::string("⌘C"), true).shortcutDisplay, std::nullopt);
    EXPECT_EQ(entry({"Edit", "   ", "Copy"}).menuPath, (std::vector<std::string>{"Edit", "Copy"}));
    // Case does not change the identity; a key does.
    EXPECT_EQ(AppMenuItemEntry::makeStableEntryID("COM.EXAMPLE.EDITOR", {"FILE", "SAVE"}, std::nullopt),
              AppMenuItemEntry::makeStableEntryID("com.example.editor", {"file", "save"}, std::nullopt));
    EXPECT_NE(entry({"File", "Save"}).entryID, entry({"File", "Save"}, CanonicalShortcutKey(1, 1)).entryID);
    const auto catalog = AppMenuFullCatalog::make("com.example.editor", "Editor", "1", 0, false,
                                                  {entry({"File", "Save"}), entry({"FILE", "save"}), saveAs});
    // The first two entries differ only in case, so they share an identity and collapse into one.
    // That leaves one direct item and one with a shortcut.
    EXPECT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.shortcutCount(), 1u);
    EXPECT_EQ(catalog.directMenuCount(), 1u);

    // An entry with a key is run by pressing it. One without a key has to be reached through its
    // menu path, as the next check shows.
    EXPECT_EQ(saveAs.recommendedActionModel(), ActionModel::shortcut(*saveAs.shortcutAction()));
    EXPECT_EQ(entry({"File", "Save"}).recommendedActionModel(),
              ActionModel::menuBarItem(MenuBarCommandAction::make("com.example.editor", "Editor", {"File", "Save"})));
}

TEST(FullMenuCatalogTest, TheStoredFormRoundTripsAndRefusesWhatIsMissing) {
    const auto withKey = entry({"File", "Save"}, CanonicalShortcutKey(1, 1));
    const auto direct = entry({"File", "Page Setup"}, std::nullopt, false);
    // One entry has a key and is enabled, the other is neither, so both states of each field go
    // through the round trip.
    for (const auto& e : {withKey, direct}) EXPECT_EQ(nlohmann::json(e).get<AppMenuItemEntry>(), e);
    // A missing key is left out of the stored form, not written as null, though null is accepted
    // on reading, as the end of this test shows.
    EXPECT_FALSE(nlohmann::json(direct).contains("shortcutKey"));
    auto missing = nlohmann::json(direct);
    missing.erase("isEnabled");
    EXPECT_THROW(missing.get<AppMenuItemEntry>(), nlohmann::json::exception);
    // Booleans are read strictly: 1 is refused, not taken as true.
    auto wrong = nlohmann::json(direct);
    wrong["isEnabled"] = 1;
    EXPECT_THROW(wrong.get<AppMenuItemEntry>(), nlohmann::json::exception);
    auto nulls = nlohmann::json(direct);
    nulls["shortcutKey"] = nullptr;
    EXPECT_EQ(nulls.get<AppMenuItemEntry>(), direct);
}

TEST(FullMenuCatalogTest, TheFilterMatchesEveryTokenInTitlePathShortcutOrModifierNames) {
    const auto catalog = AppMenuFullCatalog::make(
        "com.example.editor", "Editor", "1", 0, false,
        {entry({"File", "Save As…"}, CanonicalShortcutKey(1, 3)), entry({"File", "Page Setup"}), entry({"View", "Zoom In"}, CanonicalShortcutKey(24, 1))});
    auto titles = [&](std::string_view query, AppMenuFullCatalog::FilterScope scope = AppMenuFullCatalog::FilterScope::all) {
        std::vector<std::string> out;
        for (const auto& e : catalog.filter(query, scope)) out.push_back(e.title);
        return out;
    };
    using V = std::vector<std::string>;
    // A blank query has no tokens to fail, so everything passes, in catalog order.
    EXPECT_EQ(titles("   "), (V{"Save As…", "Page Setup", "Zoom In"}));
    // Blanks separate tokens, and each is looked for on its own, so their order does not matter.
    EXPECT_EQ(titles("as save"), V{"Save As…"});
    EXPECT_EQ(titles("file"), (V{"Save As…", "Page Setup"}));
    EXPECT_EQ(titles("ctrl+shift"), V{"Save As…"});
    // Without a blank this is one token, and it has to appear as written. The display text is
    // "Ctrl+Shift+S", so the reversed order matches nothing.
    EXPECT_EQ(titles("shift+ctrl"), V{});
    EXPECT_EQ(titles("ctrl"), (V{"Save As…", "Zoom In"}));
    EXPECT_EQ(titles("", AppMenuFullCatalog::FilterScope::directOnly), V{"Page Setup"});
    EXPECT_EQ(titles("", AppMenuFullCatalog::FilterScope::withShortcut).size(), catalog.shortcutCount());
    // A number that names no scope gives an empty result instead of being cast to one.
    EXPECT_EQ(AppMenuFullCatalog::scopeFromRaw(3), std::nullopt);
    EXPECT_EQ(AppMenuFullCatalog::scopeFromRaw(-1), std::nullopt);
}

// The search speaks the names the picker shows: Ctrl, Shift, Alt and Super.
TEST(FullMenuCatalogTest, TheSearchUsesThisDesktopsModifierNames) {
    // Ctrl+Shift+S, Alt+F and Super+K: stored as command+shift, option and control.
    const auto catalog = AppMenuFullCatalog::make("com.example.editor", "Editor", "1", 0, false,
                                                  {entry({"File", "Save As…"}, CanonicalShortcutKey(1, 1 | 2)),
                                                   entry({"Format", "Fill"}, CanonicalShortcutKey(3, 4)),
                                                   entry({"Tools", "Keys"}, CanonicalShortcutKey(40, 8))});
    // The displayed texts are checked first because the queries below are matched against them.
    // Bit 1 shows as Ctrl, 2 as Shift, 4 as Alt and 8 as Super.
    std::vector<std::string> displays;
    for (const auto& e : catalog.entries) displays.push_back(e.shortcutDisplay.value_or("-"));
    EXPECT_EQ(displays, (std::vector<std::string>{"Ctrl+Shift+S", "Alt+F", "Super+K"}));
    using V = std::vector<std::string>;
    // The last four queries find nothing: three use modifier names that this desktop does not
    // show, and one has the modifiers in the wrong order.
    const struct {
        const char* query;
        V titles;
    } rows[] = {
        {"ctrl+shift", {"Save As…"}}, {"ctrl", {"Save As…"}},   {"CTRL+SHIFT+S", {"Save As…"}},
        {"shift", {"Save As…"}},      {"alt", {"Fill"}},        {"alt+f", {"Fill"}},
        {"super", {"Keys"}},          {"super+k", {"Keys"}},    {"cmd", {}},
        {"option", {}},               {"⌘", {}},               {"shift+ctrl", {}},
    };
    for (const auto& row : rows) {
        V titles;
        for (const auto& e : catalog.filter(row.query, AppMenuFullCatalog::FilterScope::all)) titles.push_back(e.title);
        EXPECT_EQ(titles, row.titles) << row.query;
    }
}

TEST(FullMenuCatalogTest, ItemsThatAreNoCommand) {
    // leftOut is true for an item that must not be offered as a command. In some menus the
    // shortcut flag alone decides: "Show All History" is left out without a shortcut and kept with
    // one.
    struct Row {
        std::vector<std::string> path;
        bool hasShortcut;
        bool leftOut;
    };
    // Parentheses are needed here: with braces the string would hold two characters, the one with
    // code 64 and an "a". At 64 characters a title is still kept, and at 65 it is left out.
    const std::string sixtyFour(64, 'a');
    const Row rows[] = {
        {{"File", sixtyFour}, true, false},
        {{"File", sixtyFour + "a"}, true, true},
        {{"File", "com.example.app.window"}, true, true},      // a reverse-domain name
        {{"Help", "Version 2.1"}, true, false},                 // two dot-separated parts
        {{"File", "my notes.txt"}, true, true},                 // a document by its extension
        {{"Window", "Project Plan"}, true, true},               // a window by its name
        {{"Window", "Minimize"}, true, false},
        {{"Window", "Move Tab to New Window and Keep It There for Now"}, true, true}, // 45+ characters
        {{"History", "Show All History"}, false, true},
        {{"History", "Show All History"}, true, false},
        {{"Chats", "New Chat"}, false, false},
        {{"Chats", "Weekend plans"}, false, true},
        {{"File", "Open Recent", "Clear Menu"}, false, true},
        {{"Go", "/Users/me/Documents"}, false, true},
        {{"File", "Save"}, true, false},
        {{"Sidebar", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, false, true},
    };
    for (const auto& row : rows) {
        // The last path part doubles as the title, so no row may have an empty path.
        EXPECT_EQ(AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(row.path, row.path.back(), row.hasShortcut), row.leftOut)
            << row.path.front() << " / " << row.path.back();
    }
    EXPECT_TRUE(AppMenuCommandCatalog::isSkippedSystemSubmenu("Apple", true));
    // With the flag off the Apple menu is kept, while "Services" is skipped even then.
    EXPECT_FALSE(AppMenuCommandCatalog::isSkippedSystemSubmenu("apple", false));
    EXPECT_TRUE(AppMenuCommandCatalog::isSkippedSystemSubmenu("Services", false));
    EXPECT_TRUE(AppMenuCommandCatalog::isRecentItemsTitle(" Open Recent "));
}

TEST(FullMenuCatalogTest, PreselectionScore) {
    struct Row {
        std::vector<std::string> path;
        bool hasShortcut, enabled;
        int score;
    };
    // The two "New Tab" rows differ by 25 points, which is what the shortcut and the enabled state
    // add together. The "Reload" row is written as a sum, 183 in total. The negative scores are
    // flat: those items have a shortcut and are enabled, yet nothing is added to -120 or -500, so
    // no bonus can lift them into the preselection.
    const Row rows[] = {
        {{"File", "New Tab"}, true, true, 190},
        {{"File", "New Tab"}, false, false, 165},
        {{"View", "Reload"}, true, true, 40 + 10 + 115 + 18},
        {{"History", "Undo Close Tab"}, true, true, -120},
        {{"Edit", "Copy Link"}, true, true, -120},
        {{"Finder", "Empty Trash"}, true, true, -500},
        {{"Help", "Search"}, true, true, -500},
        {{"File", "Quit Editor"}, true, true, -500},
    };
    for (const auto& row : rows) {
        // The key's value is the same for each row with a shortcut. Wrapping it in std::optional
        // gives both branches of the conditional a common type.
        const auto e = entry(row.path, row.hasShortcut ? std::optional(CanonicalShortcutKey(17, 1)) : std::nullopt, row.enabled);
        EXPECT_EQ(AppMenuCommandCatalog::productivityBaseScore(e), row.score) << row.path.back();
    }
}

} // namespace
} // namespace morvane
