/*
 * Pins down which key and modifier combinations lead to window actions and to the two emergency
 * actions. Window lookups depend on key, flags and preset, and optionally on scope, front
 * application and a switch that makes letter hotkeys step aside in code editors. One test runs
 * application traits through the identity table first, so that its identifiers and the catalog's
 * editor prefixes stay in agreement. A combination that is not listed yields nullopt, never a
 * nearby action.
 */
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/InputEvent.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using namespace platform::EventFlag;
using W = WindowActionType;
namespace C = WindowShortcutCatalog;

// The base chord of the catalog; the rows add flags to it. The flag alternate corresponds to
// KeyModifier::option.
constexpr std::uint64_t ctrlOpt = control | alternate;

// The arrow keys work under any preset, while some letters need a known one, spelled exactly: key
// 2 is leftThird for "Magnet" but nothing for "magnet". Key 3 even changes meaning, centerThird
// for "Magnet" and maximize for "Rectangle". An added shift breaks the match; alphaShift and
// secondaryFn are ignored.
TEST(WindowShortcutCatalogTest, TheTableByPreset) {
    struct Case {
        std::uint16_t key;
        std::uint64_t flags;
        std::string_view preset;
        std::optional<W> expected;
    };
    for (const auto& c : {Case{123, ctrlOpt, "", W::leftHalf}, Case{123, ctrlOpt, "Anything", W::leftHalf},
                          Case{123, ctrlOpt | shift, "", std::nullopt}, Case{123, ctrlOpt | alphaShift | secondaryFn, "", W::leftHalf},
                          Case{2, ctrlOpt, "Magnet", W::leftThird}, Case{2, ctrlOpt, "Rectangle", W::leftThird},
                          Case{2, ctrlOpt, "magnet", std::nullopt}, Case{3, ctrlOpt, "Magnet", W::centerThird},
                          Case{3, ctrlOpt, "Rectangle", W::maximize}, Case{3, ctrlOpt, "Other", std::nullopt},
                          Case{123, ctrlOpt | command, "", W::prevDisplay}, Case{124, ctrlOpt | command, "", W::nextDisplay},
                          Case{126, ctrlOpt | command, "", std::nullopt}, Case{36, ctrlOpt, "", W::maximize},
                          Case{51, ctrlOpt, "", W::minimize}, Case{15, ctrlOpt, "", W::restore}, Case{0, ctrlOpt, "", std::nullopt},
                          Case{123, control, "", std::nullopt}}) {
        EXPECT_EQ(C::action(c.key, c.flags, c.preset), c.expected) << c.key << " " << c.flags << " " << c.preset;
    }
    // The order of the modifiers does not matter here: option before control still finds the
    // action.
    EXPECT_EQ(C::action(ShortcutAction{{KeyModifier::option, KeyModifier::control}, 123, "←"}, ""), W::leftHalf);
    // An fn listed as a modifier breaks the match, unlike the secondaryFn flag on a raw event,
    // which is ignored.
    EXPECT_EQ(C::action(ShortcutAction{{KeyModifier::control, KeyModifier::option, KeyModifier::fn}, 123, "←"}, ""), std::nullopt);
}

TEST(WindowShortcutCatalogTest, ScopesAndTheEditorsWhereTheHotkeysStepAside) {
    const auto full = WindowShortcutScope::fullPreset;
    EXPECT_EQ(C::action(32, ctrlOpt, "", WindowShortcutScope::arrowsOnly, std::nullopt, false), std::nullopt);
    // The narrow scope is wider than its name: key 36 keeps its action.
    EXPECT_EQ(C::action(36, ctrlOpt, "", WindowShortcutScope::arrowsOnly, std::nullopt, false), W::maximize);
    for (const std::string_view ide : {"com.jetbrains.intellij.ce", "com.microsoft.VSCode"}) {
        // Stepping aside takes both a listed editor in front and the switch set to true. With
        // either missing, key 8 centers the window as usual; the arrows are not affected at all.
        EXPECT_EQ(C::action(8, ctrlOpt, "", full, ide, true), std::nullopt) << ide;
        EXPECT_EQ(C::action(123, ctrlOpt, "", full, ide, true), W::leftHalf) << ide;
        EXPECT_EQ(C::action(8, ctrlOpt, "", full, ide, false), W::center) << ide;
    }
    EXPECT_EQ(C::action(8, ctrlOpt, "", full, "org.mozilla.firefox", true), W::center);
    // An unknown front application is not taken for an editor, so the hotkeys stay active.
    EXPECT_FALSE(C::isIDEOrCodeEditorBundle(std::nullopt));
    EXPECT_FALSE(C::isIDEOrCodeEditorBundle(""));
    // The count is fixed on purpose: a prefix added to or removed from the list has to be matched
    // here.
    EXPECT_EQ(C::ideAndCodeEditorBundlePrefixes().size(), 16u);
}

TEST(WindowShortcutCatalogTest, TheListedEditorsStepAsideAsThisDesktopKnowsThem) {
    // The editors as they run here (desktop entry, WM_CLASS), known by what the identity table
    // makes of them: the letter hotkeys step aside in each, the arrows stay.
    const auto full = WindowShortcutScope::fullPreset;
    // The last row is a text editor by trade but not on the list, so its letter hotkeys stay.
    const struct {
        platform::LinuxApplicationTraits traits;
        bool isEditor;
    } table[] = {
        {{"jetbrains-idea-ce", "jetbrains-idea-ce", "jetbrains-idea-ce", "idea.sh"}, true},
        {{"jetbrains-pycharm", "jetbrains-pycharm", "jetbrains-pycharm", "pycharm.sh"}, true},
        {{"", "jetbrains-studio", "jetbrains-studio", "studio.sh"}, true},
        {{"com.google.AndroidStudio", "", "", ""}, true},
        {{"emacs", "emacs", "Emacs", "emacs"}, true},
        {{"gvim", "gvim", "Gvim", "gvim"}, true},
        {{"sublime_text", "sublime_text", "Sublime_text", "sublime_text"}, true},
        {{"typora", "typora", "Typora", "Typora"}, true},
        {{"windsurf", "windsurf", "Windsurf", "windsurf"}, true},
        {{"code", "code", "Code", "code"}, true},
        {{"firefox", "Navigator", "firefox", "firefox"}, false},
        {{"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", "gnome-text-editor"}, false},
    };
    for (const auto& row : table) {
        // The catalog sees only the identifier made here, so renaming one in the identity table
        // can silently take an editor off the list; these rows would show it.
        const std::string front = platform::ApplicationIdentityTable::shared().bundleIdentifier(row.traits);
        EXPECT_EQ(C::isIDEOrCodeEditorBundle(front), row.isEditor) << front;
        // The wrapped std::optional gives both branches a common type; nullopt and a bare
        // W::center have none.
        EXPECT_EQ(C::action(8, ctrlOpt, "", full, front, true), row.isEditor ? std::nullopt : std::optional(W::center)) << front;
        EXPECT_EQ(C::action(123, ctrlOpt, "", full, front, true), W::leftHalf) << front;
    }
}

// Caps lock and fn are tolerated, as in the window catalog, but shift is not, and leaving out
// command gives no match either.
TEST(EmergencyShortcutMatcherTest, OnlyExactlyControlOptionCommand) {
    const std::uint64_t all = control | alternate | command;
    EXPECT_EQ(EmergencyShortcutMatcher::match(35, all, true), EmergencyShortcutAction::togglePauseListening);
    EXPECT_EQ(EmergencyShortcutMatcher::match(35, all | alphaShift, true), EmergencyShortcutAction::togglePauseListening);
    EXPECT_EQ(EmergencyShortcutMatcher::match(43, all | secondaryFn, true), EmergencyShortcutAction::openSettings);
    EXPECT_EQ(EmergencyShortcutMatcher::match(35, all | shift, true), std::nullopt);
    EXPECT_EQ(EmergencyShortcutMatcher::match(35, control | alternate, true), std::nullopt);
    // The last argument switches the matcher off: even the right chord then yields nothing.
    EXPECT_EQ(EmergencyShortcutMatcher::match(35, all, false), std::nullopt);
    EXPECT_EQ(EmergencyShortcutMatcher::match(0, all, true), std::nullopt);
    EXPECT_EQ(emergencyShortcutActionFromString("openSettings"), EmergencyShortcutAction::openSettings);
    EXPECT_EQ(emergencyShortcutActionFromString("other"), std::nullopt);
}

} // namespace
} // namespace morvane
