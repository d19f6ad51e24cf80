/*
 * Checks the window switcher's plain logic without real windows: how the configuration picks a
 * layout and decodes JSON, how an item builds its identity, and how the state machine moves its
 * selection and confirms a quit. The session tests begin a session, feed it steps or requests, and
 * read the public fields back. The key tests call static functions instead: matchTriggerKeyDown
 * for keys that open the switcher and mapActiveKeyDown for keys pressed once a session state
 * exists. Both take the configuration as an argument, so they need no session object.
 */
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherStateMachine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

using SM = WindowSwitcherStateMachine;
using C = WindowSwitcherEventCommand;

TEST(SwitcherModel, LayoutResolvesBySizeAndItemsCarryTheirIdentity) {
    // The default style is cards, and the split flag starts on: 8 windows keep cards, 9 switch to
    // autoSmart. With the flag off even 100 windows keep cards. An explicit compactList ignores
    // the count although the flag is on again, and an explicit autoSmart holds even for 0 windows.
    WindowSwitcherConfig config;
    EXPECT_EQ(config.resolvedLayoutStyle(8), WindowSwitcherLayoutStyle::cards);
    EXPECT_EQ(config.resolvedLayoutStyle(9), WindowSwitcherLayoutStyle::autoSmart);
    config.autoSmartSplitForManyWindows = false;
    EXPECT_EQ(config.resolvedLayoutStyle(100), WindowSwitcherLayoutStyle::cards);
    config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    config.autoSmartSplitForManyWindows = true;
    EXPECT_EQ(config.resolvedLayoutStyle(100), WindowSwitcherLayoutStyle::compactList);
    config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
    EXPECT_EQ(config.resolvedLayoutStyle(0), WindowSwitcherLayoutStyle::autoSmart);

    // An empty object gives the defaults and a null value counts as a missing key, but an unknown
    // style name throws instead of falling back. A caller that reads stored settings has to be
    // ready for that exception.
    EXPECT_EQ(WindowSwitcherConfig::decode(nlohmann::json::object()), WindowSwitcherConfig{});
    EXPECT_EQ(WindowSwitcherConfig::decode(nlohmann::json{{"layoutStyle", nullptr}}).layoutStyle, WindowSwitcherLayoutStyle::cards);
    EXPECT_ANY_THROW(WindowSwitcherConfig::decode(nlohmann::json{{"layoutStyle", "grid"}}));
    EXPECT_EQ(displayName(WindowSwitcherPrimaryModifier::option), "Alt");

    // The identity is "pid:windowID", so two windows of one process stay distinct. Window 0 marks
    // an application without a window; it still gets a usable identity, "412:0".
    WindowSwitcherItem item{.windowID = 8391, .pid = 412};
    EXPECT_EQ(item.id(), "412:8391");
    EXPECT_FALSE(item.isWindowlessApp());
    item.windowID = 0;
    EXPECT_EQ(item.id(), "412:0");
    EXPECT_TRUE(item.isWindowlessApp());
}

TEST(SwitcherStateMachine, StepsWrapAndQueueUntilTheListArrives) {
    SM m;
    // Five items with the last one, index 4, selected: a step forward wraps to 0 and a step back
    // wraps to 4 again.
    m.beginKeyboardSession(WindowSwitcherPrimaryModifier::option, WindowSwitcherScope::allWindows, 5, 4);
    m.step(true);
    EXPECT_EQ(m.selectedIndex, 0);
    m.step(false);
    EXPECT_EQ(m.selectedIndex, 4);

    // Here the session starts before its list is known. Three steps forward and one back queue a
    // net delta of 2, applied from index 0 when items arrive: with five items it lands on 2, with
    // two items 2 wraps round to 0.
    for (const auto& [count, expected] : std::vector<std::pair<int, int>>{{5, 2}, {2, 0}}) {
        SM q;
        q.beginKeyboardSession(WindowSwitcherPrimaryModifier::option, WindowSwitcherScope::allWindows, 0, 0);
        q.step(true), q.step(true), q.step(true), q.step(false);
        EXPECT_EQ(q.pendingStepDelta, 2);
        // An empty list has nothing to select, so the index is -1. The queue must not be spent
        // here, or quick presses made before the list loads would be lost.
        q.updateItems(0, std::nullopt);
        EXPECT_EQ(q.selectedIndex, -1);
        EXPECT_EQ(q.pendingStepDelta, 2) << "a queued step survives an empty list";
        q.updateItems(count, 0);
        EXPECT_EQ(q.selectedIndex, expected);
        EXPECT_EQ(q.pendingStepDelta, 0);
    }
    SM idle;
    idle.step(true);
    EXPECT_EQ(idle, SM{}) << "with no session a step is dropped";
}

TEST(SwitcherStateMachine, GridMovesCatchTheShortLastRow) {
    SM m;
    // Seven items in three columns form the rows 0 1 2, 3 4 5 and 6. Down from 6 wraps to the top
    // of its column, 0; down from 5 would be 8, past the end, so it settles on the last item, 6.
    m.beginInteractiveSession(WindowSwitcherScope::allWindows, 7, 6);
    struct Case { std::int64_t from, delta, columns, expected; };
    // The size of the delta does not count, just its sign: 2 moved by 3 in one column gives 3, not
    // 5. A delta of 0 leaves the selection where it is.
    for (const auto c : {Case{6, 1, 3, 0}, Case{6, -1, 3, 3}, Case{5, 1, 3, 6}, Case{2, 3, 1, 3}, Case{0, -1, 1, 6}, Case{1, 0, 3, 1}}) {
        m.selectIndex(c.from);
        m.stepVertical(c.delta, c.columns);
        EXPECT_EQ(m.selectedIndex, c.expected) << c.from << " by " << c.delta << " in " << c.columns;
    }
}

TEST(SwitcherStateMachine, QuitNeedsASecondPressWithoutAMoveBetween) {
    SM m;
    m.beginInteractiveSession(WindowSwitcherScope::allWindows, 3, 0);
    // A first request arms and returns false; the same request again returns true and clears both
    // pending fields. With window 0 there is no window to remember, so the process id 412 stands
    // in as the pending id.
    EXPECT_FALSE(m.handleQuitRequest(std::int32_t{412}, std::uint32_t{0}));
    EXPECT_EQ(m.pendingQuitConfirmationWindowID, 412u);
    EXPECT_TRUE(m.handleQuitRequest(std::int32_t{412}, std::uint32_t{0}));
    EXPECT_FALSE(m.pendingQuitTargetPID);
    EXPECT_FALSE(m.pendingQuitConfirmationWindowID);
    EXPECT_FALSE(m.handleQuitRequest(std::int32_t{412}, std::uint32_t{77}));
    EXPECT_EQ(m.pendingQuitConfirmationWindowID, 77u);
    // Moving the selection drops the armed request, so the next press for window 77 counts as a
    // first press again. Without this, a quit could be confirmed after the user had moved on to
    // another item.
    m.step(true);
    EXPECT_FALSE(m.handleQuitRequest(std::int32_t{412}, std::uint32_t{77})) << "a step disarms";
    // Window 77 is armed at this point, so a press for window 9 does not confirm it; 9 needs two
    // presses of its own.
    EXPECT_FALSE(m.handleQuitRequest(std::uint32_t{9}));
    EXPECT_TRUE(m.handleQuitRequest(std::uint32_t{9}));
    m.endSession();
    EXPECT_EQ(m, SM{});
}

// One row of the key table: the key code, modifier flags and repeat flag of a key press, the
// session state it arrives in, whether a search is under way, and the command it should give. An
// empty expected value means that the key maps to no command.
struct KeyCase {
    const char* name;
    std::uint16_t key;
    std::uint64_t flags;
    bool repeat;
    SM::SessionState state;
    bool search;
    std::optional<C> expected;
};

TEST(SwitcherKeyMap, ActiveKeysMapToCommands) {
    const WindowSwitcherConfig config;
    // The two states read the same key differently. While the modifier is held, option is part of
    // each shortcut; in the sticky state plain keys act by themselves, and with a search under way
    // the digits, letters and space become text.
    const auto hold = SM::SessionState::holdModifier(WindowSwitcherPrimaryModifier::option);
    const auto sticky = SM::SessionState::interactiveSticky();
    constexpr std::uint64_t opt = 0x80000, cmd = 0x100000, ctl = 0x40000, sh = 0x20000;
    // Rules worth keeping when rows change: digits map to a zero-based index, so 3 selects index
    // 2; shift turns minus into an underscore but leaves letters in lower case; an extra modifier,
    // as in option-command-tab or control-option-w, cancels the match. Stepping, typing and
    // deleting accept key repeat, while escape and return do not, so a held key cannot cancel or
    // commit by repeating.
    const std::vector<KeyCase> cases{
        {"option-tab", 48, opt, false, hold, false, C::stepForward(WindowSwitcherScope::allWindows)},
        {"option-shift-tab", 48, opt | sh, false, hold, false, C::stepBackward(WindowSwitcherScope::allWindows)},
        {"option-tab repeats", 48, opt, true, hold, false, C::stepForward(WindowSwitcherScope::allWindows)},
        {"option-command-tab", 48, opt | cmd, false, hold, false, std::nullopt},
        {"option-q", 12, opt, false, hold, false, C::requestQuitOrConfirm()},
        {"option-shift-q", 12, opt | sh, false, hold, false, std::nullopt},
        {"option-3", 20, opt, false, hold, false, C::quickSelectIndex(2)},
        {"option-f opens search", 3, opt, false, hold, false, C::appendSearchText("")},
        {"option-backquote", 50, opt, false, hold, false, C::stepForward(WindowSwitcherScope::activeAppWindows)},
        {"down in hold", 125, opt, true, hold, false, C::stepVertical(1)},
        {"sticky 3 without search", 20, 0, false, sticky, false, C::quickSelectIndex(2)},
        {"sticky 3 with search", 20, 0, false, sticky, true, C::appendSearchText("3")},
        {"shift-minus", 27, sh, false, sticky, true, C::appendSearchText("_")},
        {"shift-a", 0, sh, false, sticky, true, C::appendSearchText("a")},
        {"typing repeats", 0, 0, true, sticky, true, C::appendSearchText("a")},
        {"control-w", 13, ctl, false, sticky, false, C::inlineAction(WindowSwitcherInlineAction::closeWindow)},
        {"control-option-w", 13, ctl | opt, false, sticky, false, std::nullopt},
        {"command-m", 46, cmd, false, sticky, false, C::inlineAction(WindowSwitcherInlineAction::toggleMinimize)},
        {"sticky tab", 48, 0, false, sticky, false, C::stepForward(WindowSwitcherScope::allWindows)},
        {"sticky shift-backquote", 50, sh, false, sticky, false, C::stepBackward(WindowSwitcherScope::activeAppWindows)},
        {"escape with search", 53, 0, false, sticky, true, C::clearSearchAndFilter()},
        {"escape without", 53, 0, false, sticky, false, C::cancelSession()},
        {"escape repeat", 53, 0, true, sticky, false, std::nullopt},
        {"space with search", 49, 0, false, sticky, true, C::appendSearchText(" ")},
        {"space without search", 49, 0, false, sticky, false, C::commitSelection()},
        {"return repeat", 36, 0, true, hold, false, std::nullopt},
        {"keypad enter", 76, opt, false, hold, false, C::commitSelection()},
        {"delete repeats", 51, 0, true, sticky, true, C::deleteSearchBackward()},
        {"unknown sticky key", 39, 0, false, sticky, true, std::nullopt},
        {"inactive", 36, 0, false, SM::SessionState::inactive(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SM::mapActiveKeyDown(c.key, c.flags, c.repeat, c.state, config, c.search), c.expected) << c.name;
    }
}

TEST(SwitcherKeyMap, TriggerKeys) {
    WindowSwitcherConfig config;
    using T = SM::TriggerMatch;
    // The second field of the match is the direction, true for backward. The outer parentheses are
    // needed because the preprocessor would otherwise split the macro's arguments at the comma
    // inside the braces.
    EXPECT_EQ(SM::matchTriggerKeyDown(48, 0x80000, false, config), (T{WindowSwitcherScope::allWindows, false}));
    // Shift reverses the direction, and the further flag 0x10000 does not prevent the match,
    // unlike 0x100000 below.
    EXPECT_EQ(SM::matchTriggerKeyDown(50, 0x80000 | 0x20000 | 0x10000, false, config), (T{WindowSwitcherScope::activeAppWindows, true}));
    EXPECT_FALSE(SM::matchTriggerKeyDown(48, 0x80000, true, config));
    EXPECT_FALSE(SM::matchTriggerKeyDown(48, 0x80000 | 0x100000, false, config));
    // Key 12 is a command once a session is active, but it does not open the switcher.
    EXPECT_FALSE(SM::matchTriggerKeyDown(12, 0x80000, false, config));
    config.enabled = false;
    EXPECT_FALSE(SM::matchTriggerKeyDown(48, 0x80000, false, config));
}

} // namespace
} // namespace morvane
