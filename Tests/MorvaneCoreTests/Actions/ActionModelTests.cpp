/*
 * Checks the action values and the texts, names and keys derived from them, mostly by listing
 * inputs beside the exact result. The action tests build a value through a factory and ask for its
 * availability, window counterpart, dependence on a target process and display name. Shortcuts
 * have two written forms and a comparison key, and menu commands have a normalising factory beside
 * plain construction. The language is state shared by the whole process, so the one test that sets
 * it also puts it back.
 */
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(ActionModel, DerivedProperties) {
    EXPECT_FALSE(ActionModel::ai(AIActionType::circleToSearch).isAvailable());
    EXPECT_TRUE(ActionModel::ai(AIActionType::shortcutHelper).isAvailable());
    EXPECT_TRUE(ActionModel::none().isAvailable());

    // A semantic action resolves to a window action only where one matches. Closing a tab has none
    // and gives nullopt, while closeAllAppWindows maps to the differently named closeAll. A window
    // action resolves to itself.
    EXPECT_EQ(ActionModel::semantic(SemanticActionType::closeTab).resolvedWindowActionType(), std::nullopt);
    EXPECT_EQ(ActionModel::semantic(SemanticActionType::closeWindow).resolvedWindowActionType(), WindowActionType::closeWindow);
    EXPECT_EQ(ActionModel::semantic(SemanticActionType::closeAllAppWindows).resolvedWindowActionType(), WindowActionType::closeAll);
    EXPECT_EQ(ActionModel::window(WindowActionType::center).resolvedWindowActionType(), WindowActionType::center);

    // Keys and typed text go to whichever process receives them, so they depend on the target even
    // when the shortcut is empty. System actions are split case by case: quitting the active app
    // depends on it, volume does not.
    EXPECT_TRUE(ActionModel::shortcut({}).isTargetProcessDependent());
    EXPECT_TRUE(ActionModel::typeText("x").isTargetProcessDependent());
    EXPECT_TRUE(ActionModel::system(SystemActionType::quitActiveApp).isTargetProcessDependent());
    EXPECT_FALSE(ActionModel::system(SystemActionType::volumeUp).isTargetProcessDependent());
    EXPECT_FALSE(ActionModel::window(WindowActionType::center).isTargetProcessDependent());
    EXPECT_FALSE(ActionModel::launchApp("a", "b").isTargetProcessDependent());
}

TEST(ActionModel, DisplayNames) {
    // The previous language is kept because the expected texts are English and the manager is
    // shared. A failed EXPECT does not leave the test, so the restore at the end still runs after
    // a mismatch.
    const AppLanguage previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const std::pair<ActionModel, std::string> table[] = {
        {ActionModel::ai(AIActionType::customPrompt, ""), "AI: AI Custom Instruction"},
        {ActionModel::ai(AIActionType::customPrompt, "abc"), "AI: abc"},
        // As the desktop shows a chord; the stored form keeps the symbols.
        {ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 1, "s"}), "Shortcut: Ctrl+Shift+S"},
        {ActionModel::system(SystemActionType::volumeUp), "System: Volume Up"},
        {ActionModel::launchApp("com.example.editor", "Editor"), "Launch App: Editor"},
        // The other system's script kind, which does not run here, never shows its script.
        {ActionModel::appleScript("secret"), "Script for the other system (not run on this desktop)"},
        {ActionModel::menuBarItem({"b", "n", {"File", "Export"}, std::nullopt}), "Menu Direct: File \u203A Export"},
        {ActionModel::menuBarItem({"b", "n", {}, std::nullopt}), "Menu Direct: "},
        {ActionModel::none(), "None"},
    };
    for (const auto& [action, text] : table) EXPECT_EQ(action.displayName(), text);
    LocalizationManager::shared().setLanguage(previous);
    // Drains the shared main loop here, so that work queued on it by this test does not run inside
    // a later one.
    platform::MainLoop::shared().runUntilIdle();
}

TEST(ShortcutAction, DisplayString) {
    // The stored form writes the modifier symbols first and then the label in upper case.
    // Upper-casing can lengthen a label: a sharp s becomes the two letters SS. A label without
    // case, such as the minus sign, stays as it is.
    EXPECT_EQ((ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 1, "s"}.displayString()), "\u2318\u21E7S");
    EXPECT_EQ((ShortcutAction{{KeyModifier::control, KeyModifier::shift}, 27, "-"}.displayString()), "\u2303\u21E7-");
    EXPECT_EQ((ShortcutAction{{KeyModifier::fn, KeyModifier::command}, 3, "f"}.displayString()), "fn\u2318F");
    EXPECT_EQ((ShortcutAction{{}, 0, "\u00DF"}.displayString()), "SS");
}

TEST(ShortcutAction, DesktopTextNamesTheKeysAsTheyArePostedInTheDesktopsOrder) {
    // Command reads as Ctrl, option as Alt and control as Super. The order is fixed by the text
    // and not by the list: shift then command gives Ctrl+Shift, and control then option gives
    // Alt+Super. A modifier listed twice is written once. The symbols for backspace, escape and
    // tab become words, while the left arrow keeps its symbol.
    const std::pair<ShortcutAction, std::string> table[] = {
        {{{KeyModifier::shift, KeyModifier::command}, 1, "s"}, "Ctrl+Shift+S"},
        {{{KeyModifier::control, KeyModifier::option}, 13, "w"}, "Alt+Super+W"},
        {{{KeyModifier::option}, 123, "\u2190"}, "Alt+\u2190"},
        {{{KeyModifier::fn, KeyModifier::command}, 3, "f"}, "Ctrl+Fn+F"},
        {{{KeyModifier::command}, 51, "\u232B"}, "Ctrl+Backspace"},
        {{{}, 53, "\u238B"}, "Esc"},
        {{{KeyModifier::command, KeyModifier::command}, 48, "\u21E5"}, "Ctrl+Tab"},
        {{{}, 0, "\u00DF"}, "SS"},
    };
    for (const auto& [shortcut, text] : table) EXPECT_EQ(shortcut.desktopText(), text) << shortcut.displayString();
}

TEST(MenuBarCommandAction, ConstructorNormalisesAndReadingDoesNot) {
    // make trims both ends of the identifier, the name and each path entry, then drops the entries
    // left blank, so four entries become two. rawTitle is the last entry as kept, and cleanTitle
    // also takes off its ellipsis.
    const auto made = MenuBarCommandAction::make(" com.example.app \n", "App ", {"  File  ", "", "   ", "Export\u2026"});
    EXPECT_EQ(made.bundleIdentifier, "com.example.app");
    EXPECT_EQ(made.appName, "App");
    EXPECT_EQ(made.menuPath, (std::vector<std::string>{"File", "Export\u2026"}));
    EXPECT_EQ(made.rawTitle(), "Export\u2026");
    EXPECT_EQ(made.cleanTitle(), "Export");
    EXPECT_EQ(made.breadcrumbDisplay(), "File \u203A Export\u2026");

    // Filling the members directly bypasses make, so the empty entry survives. The breadcrumb
    // joins what is stored, which leaves a separator with nothing after it.
    const MenuBarCommandAction stored{"b", "n", {"File", ""}, std::nullopt};
    EXPECT_EQ(stored.breadcrumbDisplay(), "File \u203A ");
    EXPECT_EQ((MenuBarCommandAction{"b", "n", {"Only"}, std::nullopt}.breadcrumbDisplay()), "Only");
    EXPECT_EQ((MenuBarCommandAction{"b", "n", {}, std::nullopt}.breadcrumbDisplay()), "");
}

TEST(AppMenuItemEntry, CleanDisplayTitle) {
    // Stripping repeats over trailing spaces and both spellings of the ellipsis, so a title ending
    // in one of each loses both. An ellipsis between letters stays. A title that is nothing but an
    // ellipsis keeps it, as stripping would leave no title.
    const std::pair<const char*, const char*> table[] = {
        {"  Save As\u2026  ", "Save As"}, {"Export...", "Export"}, {"Open\u2026 ...", "Open"},
        {"A\u2026B", "A\u2026B"},         {"  \u2026  ", "\u2026"},  {"Keep Case", "Keep Case"}, {"", ""},
    };
    for (const auto& [title, clean] : table) EXPECT_EQ(AppMenuItemEntry::cleanDisplayTitle(title), clean) << title;
}

TEST(ActionCatalogs, RawStringsAndOrder) {
    // Matching is exact, including case: a spelling off by one capital gives nullopt and not the
    // nearest action.
    EXPECT_EQ(systemActionTypeFromString("volumeUp"), SystemActionType::volumeUp);
    EXPECT_EQ(systemActionTypeFromString("volumeup"), std::nullopt);
    EXPECT_EQ(systemActionTypeFromString("VolumeUp"), std::nullopt);
    // The sizes and end entries pin the catalogs, so adding, removing or moving an action at
    // either end has to be matched here.
    EXPECT_EQ(allSystemActionTypes().size(), 25u);
    EXPECT_EQ(allSystemActionTypes().back(), SystemActionType::showSameAppWindowSwitcher);
    EXPECT_EQ(allWindowActionTypes().size(), 31u);
    EXPECT_EQ(allWindowActionTypes().front(), WindowActionType::maximize);
    EXPECT_EQ(allWindowActionTypes().back(), WindowActionType::almostMaximize);
    EXPECT_EQ(allAIActionTypes().size(), 8u);
    EXPECT_EQ(availableAIActionTypes().size(), 2u);
    EXPECT_FALSE(isAvailable(AIActionType::cursorCapsule));
    // Each listed value must survive the trip to its string and back. A string changed on one side
    // only, or shared by two values, fails here.
    for (auto t : allWindowActionTypes()) EXPECT_EQ(windowActionTypeFromString(toString(t)), t);
    for (auto t : allSemanticActionTypes()) EXPECT_EQ(semanticActionTypeFromString(toString(t)), t);
    // Compared with the looked-up text and not with fixed words, so these hold in whichever
    // language is current.
    EXPECT_EQ(displayName(WindowActionType::topLeftQuarter), L10n::tr("action.window.top_left"));
    EXPECT_EQ(displayName(SystemActionType::volumeMuteOn), L10n::tr("action.system.mute_on"));
    EXPECT_EQ(displayName(AIActionType::circleToSearch), L10n::tr("action.ai.circle_search"));
}

} // namespace
} // namespace morvane

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

namespace morvane {
namespace {

TEST(CanonicalShortcutKey, IgnoresModifierOrderAndLabel) {
    // The two shortcuts differ in modifier order, a repeated shift and the case of the label, yet
    // must be equal: only the key code and the set of modifiers count.
    const CanonicalShortcutKey a(ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 1, "s"});
    const CanonicalShortcutKey b(ShortcutAction{{KeyModifier::shift, KeyModifier::command, KeyModifier::shift}, 1, "S"});
    EXPECT_EQ(a, b);
    // Modifiers are combined as bits, so the second shift in b adds nothing. Command and shift
    // give 3, and the other three give 28 (4 + 8 + 16), so the two groups share no bit.
    EXPECT_EQ(a.modifierMask, 3u);
    EXPECT_EQ(CanonicalShortcutKey(ShortcutAction{{KeyModifier::fn, KeyModifier::control, KeyModifier::option}, 1, ""}).modifierMask, 28u);
    EXPECT_NE(a, CanonicalShortcutKey(ShortcutAction{{KeyModifier::command}, 1, "s"}));
}

} // namespace
} // namespace morvane
