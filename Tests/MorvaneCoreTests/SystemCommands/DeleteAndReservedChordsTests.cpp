// Text that names Delete means the key a PC keyboard labels Delete (forward delete), not
// Backspace: "Ctrl+Alt+Delete" read as Ctrl+Alt+Backspace would end an X session where zapping
// is on. And the chords the server and consoles take for themselves are known, so they can be
// warned about before a rule posts one.
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/SystemCommands/ReservedChords.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using M = KeyModifier;
constexpr std::uint16_t backspace = 51, forwardDelete = 117, tab = 48;

TEST(ShortcutParserDeleteTest, DeleteNamesForwardDeleteAndBackspaceKeepsItsKey) {
    struct Case {
        const char* text;
        std::uint16_t keyCode;
    };
    for (const Case& c : {Case{"Ctrl+Alt+Delete", forwardDelete}, Case{"Ctrl+Alt+Del", forwardDelete}, Case{"delete", forwardDelete},
                          Case{"Cmd+Delete", forwardDelete}, Case{"Forward Delete", forwardDelete}, Case{"⌦", forwardDelete},
                          Case{"Ctrl+Alt+Backspace", backspace}, Case{"Cmd+Backspace", backspace}, Case{"⌘⌫", backspace},
                          Case{"bksp", backspace}}) {
        SCOPED_TRACE(c.text);
        const auto parsed = ShortcutParser::parse(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->shortcut.keyCode, c.keyCode);
    }
    // What the desktop shows for each reads back as the same key.
    for (std::uint16_t code : {backspace, forwardDelete}) {
        const auto shortcut = ShortcutParser::shortcutAction(code, {M::command, M::option});
        ASSERT_TRUE(shortcut);
        const auto again = ShortcutParser::parse(shortcut->desktopText());
        ASSERT_TRUE(again) << shortcut->desktopText();
        EXPECT_EQ(again->shortcut.keyCode, code) << shortcut->desktopText();
    }
}

TEST(ReservedChordsTest, TheServersAndConsolesChordsAreReservedAndNothingElse) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    struct Case {
        ShortcutAction shortcut;
        bool reserved;
    };
    // Command is posted as Ctrl, Option as Alt, Control as Super.
    const std::vector<Case> cases{
        {{{M::command, M::option}, backspace, "⌫"}, true},
        {{{M::option, M::command, M::shift}, backspace, "⌫"}, true},
        {{{M::command, M::option}, 122, "F1"}, true},
        {{{M::command, M::option}, 111, "F12"}, true},
        {{{M::command, M::option}, forwardDelete, "⌦"}, false},
        {{{M::command}, backspace, "⌫"}, false},
        {{{M::control, M::option}, backspace, "⌫"}, false},
        {{{M::command, M::option}, 105, "F13"}, false},
        {{{M::option}, 122, "F1"}, false},
        // The window manager's own window list.
        {{{M::option}, tab, "⇥"}, true},
        {{{M::option, M::shift}, tab, "⇥"}, true},
        {{{M::command}, tab, "⇥"}, false},
        {{{M::command, M::option}, tab, "⇥"}, false},
        {{{M::shift}, tab, "⇥"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortcut.desktopText());
        EXPECT_EQ(ReservedChords::isReserved(c.shortcut), c.reserved);
        const auto text = ReservedChords::warning(c.shortcut);
        EXPECT_EQ(text.has_value(), c.reserved);
        if (text) {
            EXPECT_NE(text->find(c.shortcut.desktopText()), std::string::npos) << *text;
        }
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane
