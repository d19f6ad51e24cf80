// How an application closes tabs and windows, by its kind and its own menu commands.
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Builds a command of the File menu whose title is also the last part of its path. In the masks 1
// is Command and 2 is Shift, so 3 is both. close("Close Folder", 1 | 4, true, 2) gives an enabled
// command on key 2 with mask 5.
AppMenuCommand close(std::string title, std::uint32_t mask, bool enabled = true, std::uint16_t key = 13) {
    return AppMenuCommand::make("org.example.app", "App", "", {"File", title}, title, CanonicalShortcutKey(key, mask), std::nullopt,
                                enabled, "us");
}

TEST(AppCloseCapabilityTest, KindAndShortcutsByApplicationAndMenus) {
    using Kind = AppCloseKind;
    // One application and its menu commands, with the kind and the modifier masks that must be
    // derived from them. An absent bundle stands for no application at all.
    struct Row {
        const char* name;
        std::optional<std::string> bundle;
        std::vector<AppMenuCommand> commands;
        Kind kind;
        // An empty mask means that no shortcut may be derived, which differs from a shortcut
        // without modifiers, whose mask would be 0.
        std::optional<std::uint32_t> tabMask, windowMask; // key 13 unless said
    };
    const Row rows[] = {
        {"a browser without menus keeps ⌘W / ⇧⌘W", "org.mozilla.firefox", {}, Kind::multiTabBrowser, 1, 3},
        {"an editor by its family prefix", "com.jetbrains.goland", {}, Kind::multiWindowIDE, 1, 3},
        {"a browser's menus win", "com.google.Chrome", {close("Close Tab", 1 | 4), close("Close Window", 3)}, Kind::multiTabBrowser, 5, 3},
        {"a plain application: no tab key", "org.example.app", {}, Kind::standardWindow, std::nullopt, 1},
        {"no application", std::nullopt, {}, Kind::standardWindow, std::nullopt, 1},
        {"a plain application with tab and window keys apart", "org.example.app", {close("Close Tab", 1), close("Close Window", 3)},
         Kind::multiTabBrowser, 1, 3},
        {"... and editor words in its menus", "org.example.app",
         {close("Close Editor", 1), close("Close Workspace", 3), close("Close Folder", 1 | 4, true, 2)}, Kind::multiWindowIDE, 1, 3},
        {"the same key for both stays plain", "org.example.app", {close("Close Tab", 1), close("Close Window", 1)}, Kind::standardWindow,
         1, 1},
        {"close all and reopen are never chosen", "org.example.app", {close("Close All Tabs", 3), close("Reopen Closed Window", 3)},
         Kind::standardWindow, std::nullopt, 1},
    };
    for (const auto& row : rows) {
        // Keeps an absent bundle absent instead of turning it into an empty string. The view
        // points into the row's own string, which outlives the call.
        const auto bundle = row.bundle ? std::optional<std::string_view>(*row.bundle) : std::nullopt;
        const auto capability = AppCloseCapability::derive(bundle, row.commands);
        EXPECT_EQ(capability.kind, row.kind) << row.name;
        // The shortcut is brought to canonical form to read its mask, and a missing one stays
        // empty so it can be compared with the row. For Chrome the menu's 1 | 4 yields 5, where
        // Firefox without menus yields 1.
        EXPECT_EQ(capability.closeTabShortcut ? std::optional(CanonicalShortcutKey(*capability.closeTabShortcut).modifierMask) : std::nullopt,
                  row.tabMask)
            << row.name;
        EXPECT_EQ(capability.closeWindowShortcut ? std::optional(CanonicalShortcutKey(*capability.closeWindowShortcut).modifierMask)
                                                 : std::nullopt,
                  row.windowMask)
            << row.name;
    }
}

// A tabbed editor that closes like a browser only by its menus does not call its tabs web tabs,
// nor its window a browser's; a real browser keeps its own words.
TEST(AppCloseCapabilityTest, TitlesNameWhatTheApplicationHolds) {
    const auto tabbed = AppCloseCapability::derive("org.xfce.mousepad", {close("Close Tab", 1), close("Close Window", 3)});
    // The title checks below mean something only if this application got the browser kind, so a
    // different kind ends the test here. The wording therefore cannot depend on the kind alone.
    ASSERT_EQ(tabbed.kind, AppCloseKind::multiTabBrowser);
    EXPECT_EQ(tabbed.displayTitle(CloseTargetScope::tabOrEditor), "Close Current Tab");
    EXPECT_EQ(tabbed.displayTitle(CloseTargetScope::windowOrWorkspace), "Close Current Window");
    EXPECT_EQ(tabbed.displaySubtitle(CloseTargetScope::tabOrEditor), "Current tab only");
    EXPECT_EQ(tabbed.displaySubtitle(CloseTargetScope::windowOrWorkspace), "Closes current app window");
    // One browser comes without menu commands and one with them, which shows that having menus
    // does not by itself lead to the neutral words used for the tabbed editor.
    for (const auto& browser : {AppCloseCapability::derive("org.mozilla.firefox", {}),
                                AppCloseCapability::derive("com.google.Chrome", {close("Close Tab", 1 | 4), close("Close Window", 3)})}) {
        EXPECT_EQ(browser.displayTitle(CloseTargetScope::tabOrEditor), "Close Current Web Tab");
        EXPECT_EQ(browser.displayTitle(CloseTargetScope::windowOrWorkspace), "Close Browser Window");
    }
}

TEST(AppCloseCapabilityTest, FindersPreferEnabledAndWindowWordedCommands) {
    // The order is deliberate: a project command comes before the window commands, and the
    // disabled Close Window with mask 7 comes before the enabled one with mask 3, so taking the
    // first window title would give the wrong key.
    const std::vector<AppMenuCommand> commands{close("Close Project", 3), close("Close Window", 1 | 2 | 4, false),
                                               close("Close Window", 1 | 2), close("Close Tab", 1, false)};
    // Mask 3 rather than 7 shows that the disabled command was passed over for an enabled one.
    EXPECT_EQ(AppCloseCapability::findCloseWindowCommand(commands)->canonicalKey, CanonicalShortcutKey(13, 3));
    // With no window-worded command in the list, a project command is accepted as the one that
    // closes the window.
    EXPECT_EQ(AppCloseCapability::findCloseWindowCommand({close("Close Project", 3)})->title, "Close Project");
    const auto lone = AppCloseCapability::findCloseTabCommand(commands);
    ASSERT_TRUE(lone);
    EXPECT_FALSE(lone->isEnabled); // the only candidate, though disabled
    // A bare Close does not say that it closes a tab, so it is not taken as a tab command even
    // when it is enabled and the only candidate.
    EXPECT_FALSE(AppCloseCapability::findCloseTabCommand({close("Close", 1)}));
}

} // namespace
} // namespace morvane
