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
        std::optional<SwitcherHotkeyConflict> expected;
    };
    const DeclaredKeyGrab altTab{tab, EventFlag::alternate, false};
    const DeclaredKeyGrab superTab{tab, EventFlag::control, false};
    const DeclaredKeyGrab ctrlTab{tab, EventFlag::command, false};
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

} // namespace
} // namespace morvane
