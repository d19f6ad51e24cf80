/*
 * Checks what happens when another program already holds the switcher's Tab chord: which chord
 * counts as lost, and which free one is offered or used instead. The first test is a table of
 * independent cases for find(), which gets its grabs as an argument. The second is one sequence on
 * the shared SwitcherChordInForce, which remembers grabs between steps, so its steps cannot be
 * reordered or run alone.
 */
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace morvane {
namespace {

using platform::DeclaredKeyGrab;
using M = WindowSwitcherPrimaryModifier;
namespace EventFlag = platform::EventFlag;

constexpr std::uint16_t tab = 48;
constexpr std::uint16_t backquote = 50;

TEST(SwitcherHotkeyConflict, TheHeldChordAndTheFreeOneOffered) {
    struct Case {
        const char* what;
        M modifier;
        bool enabled;
        bool tabShortcut;
        std::vector<DeclaredKeyGrab> refused;
        // Empty means no conflict. A conflict whose second field is empty means the chord is held
        // and no other one is free to offer.
        std::optional<SwitcherHotkeyConflict> expected;
    };
    // The flag names differ from the keys they stand for here: alternate is Alt, control is Super
    // and command is Ctrl.
    const DeclaredKeyGrab altTab{tab, EventFlag::alternate, false};
    const DeclaredKeyGrab superTab{tab, EventFlag::control, false};
    const DeclaredKeyGrab ctrlTab{tab, EventFlag::command, false};
    // The search goes on past held chords: with Alt+Tab and Super+Tab refused, Ctrl+Tab is
    // offered. Only the exact forward chord counts, so a grab with Shift added or on the backquote
    // is no conflict.
    const Case cases[] = {
        {"nothing refused", M::option, true, true, {}, std::nullopt},
        {"Alt+Tab held: Super+Tab offered", M::option, true, true, {altTab}, SwitcherHotkeyConflict{M::option, M::control}},
        {"Super+Tab held too: Ctrl+Tab last", M::option, true, true, {altTab, superTab}, SwitcherHotkeyConflict{M::option, M::command}},
        {"every chord held", M::option, true, true, {altTab, superTab, ctrlTab}, SwitcherHotkeyConflict{M::option, std::nullopt}},
        {"on Super, Super+Tab held: Alt+Tab offered", M::control, true, true, {superTab}, SwitcherHotkeyConflict{M::control, M::option}},
        {"only reverse held", M::option, true, true, {{tab, EventFlag::alternate | EventFlag::shift, false}}, std::nullopt},
        {"only the backquote held", M::option, true, true, {{backquote, EventFlag::alternate, false}}, std::nullopt},
        {"another key's chord", M::option, true, true, {superTab}, std::nullopt},
        {"switcher off", M::option, false, true, {altTab}, std::nullopt},
        {"Tab shortcut off", M::option, true, false, {altTab}, std::nullopt},
    };
    for (const Case& c : cases) {
        WindowSwitcherConfig config;
        config.primaryModifier = c.modifier;
        config.enabled = c.enabled;
        config.enableTabShortcut = c.tabShortcut;
        EXPECT_EQ(SwitcherHotkeyConflict::find(config, c.refused), c.expected) << c.what;
    }
    EXPECT_EQ(SwitcherHotkeyConflict::chord(M::option), "Alt+Tab");
    EXPECT_EQ(SwitcherHotkeyConflict::chord(M::control), "Super+Tab");
}

// The factory chord the window manager binds is left to it: the first free key of Super and Ctrl
// opens the switcher instead, the stored settings untouched; a key the person picked stays theirs.
TEST(SwitcherHotkeyConflict, TheFactoryChordHeldElsewhereIsLeftToItsOwner) {
    const DeclaredKeyGrab altTab{tab, EventFlag::alternate, false};
    const DeclaredKeyGrab superTab{tab, EventFlag::control, false};
    const DeclaredKeyGrab ctrlTab{tab, EventFlag::command, false};
    // One run: what is learned stays learned from one step to the next.
    struct Step {
        const char* what;
        M stored;
        bool enabled;
        bool tabShortcut;
        std::vector<DeclaredKeyGrab> contested;
        // What learn() returns: true only where the new grabs move the chord in force for the
        // stored settings. Learning Ctrl+Tab while Ctrl is the picked key gives false, yet that
        // grab is remembered and leaves the next step without a free chord.
        bool changed;
        M inForce;
        std::optional<SwitcherHotkeyConflict> conflict;
    };
    const Step steps[] = {
        {"nothing known", M::option, true, true, {}, false, M::option, std::nullopt},
        {"Alt+Tab found held", M::option, true, true, {altTab, {tab, EventFlag::alternate | EventFlag::shift, false}}, true, M::control,
         SwitcherHotkeyConflict{M::option, M::control, true}},
        {"Alt+Tab no longer declared: still known held", M::option, true, true, {}, false, M::control, SwitcherHotkeyConflict{M::option, M::control, true}},
        {"Super+Tab held too: Ctrl+Tab", M::option, true, true, {superTab}, true, M::command, SwitcherHotkeyConflict{M::option, M::command, true}},
        {"a picked key stays, its own conflict told as before", M::command, true, true, {ctrlTab}, false, M::command,
         SwitcherHotkeyConflict{M::command, std::nullopt}},
        {"every chord held: the factory one stays", M::option, true, true, {}, false, M::option, SwitcherHotkeyConflict{M::option, std::nullopt}},
        {"switcher off", M::option, false, true, {}, false, M::option, std::nullopt},
        {"Tab chord off", M::option, true, false, {}, false, M::option, std::nullopt},
    };
    // The instance is shared by the whole process, so it is reset before the first step and again
    // at the end to keep grabs from leaking between tests.
    auto& chord = SwitcherChordInForce::shared();
    chord.reset();
    // Gathers the grabs of all steps so far, because of() is handed its list, while the shared
    // object keeps its own.
    std::vector<DeclaredKeyGrab> known;
    for (const Step& step : steps) {
        WindowSwitcherConfig stored;
        stored.primaryModifier = step.stored;
        stored.enabled = step.enabled;
        stored.enableTabShortcut = step.tabShortcut;
        // learn() has to come before inForce(), which answers from what has been learned.
        EXPECT_EQ(chord.learn(stored, step.contested), step.changed) << step.what;
        known.insert(known.end(), step.contested.begin(), step.contested.end());
        auto inForce = chord.inForce(stored);
        EXPECT_EQ(inForce.primaryModifier, step.inForce) << step.what;
        // Puts the stored key back so that the comparison covers the remaining settings: a
        // difference in any of them fails the step.
        inForce.primaryModifier = stored.primaryModifier;
        EXPECT_EQ(inForce, stored) << step.what << ": only the key moves";
        EXPECT_EQ(SwitcherHotkeyConflict::of(stored, known), step.conflict) << step.what;
    }
    // The third field says the switcher already opens with the free chord, so there is no switch
    // left to offer. Left out, as two lines below, it leaves the offer open.
    const SwitcherHotkeyConflict moved{M::option, M::control, true};
    EXPECT_FALSE(moved.offersSwitch()) << "the free chord is in force already";
    EXPECT_TRUE((SwitcherHotkeyConflict{M::option, M::control}).offersSwitch());
    EXPECT_EQ(moved.stripText(), "Alt+Tab is the window manager\u2019s \u00b7 the switcher opens with Super+Tab");
    chord.reset();
}

} // namespace
} // namespace morvane
