#include "MorvaneCore/Switcher/WindowSwitcherSessionGate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using Route = WindowSwitcherSessionGate::NativeSearchKeyRoute;
using C = WindowSwitcherEventCommand;
constexpr auto option = WindowSwitcherPrimaryModifier::option;
constexpr std::uint64_t opt = 0x80000;

TEST(SwitcherGate, EndedSessionsNeverComeBack) {
    WindowSwitcherSessionGate gate;
    const UUID a = UUID::random(), b = UUID::random();
    EXPECT_TRUE(gate.tryActivateHoldModifier(option, a));
    EXPECT_TRUE(gate.tryActivateInteractiveSticky(b));
    EXPECT_TRUE(gate.hasEnded(a));
    EXPECT_FALSE(gate.tryActivateHoldModifier(option, a));
    EXPECT_TRUE(gate.isCurrent(b));

    const UUID stray = UUID::random();
    EXPECT_FALSE(gate.deactivate(stray));
    EXPECT_TRUE(gate.isCurrent(b));
    EXPECT_FALSE(gate.tryActivateInteractiveSticky(stray));

    // Recovery: revives the current id or, with nothing running, an ended one.
    EXPECT_TRUE(gate.reopenInteractiveStickyForRecovery(b));
    EXPECT_FALSE(gate.reopenInteractiveStickyForRecovery(a)) << "another session runs";
    gate.deactivate();
    EXPECT_TRUE(gate.hasEnded(b));
    EXPECT_TRUE(gate.reopenInteractiveStickyForRecovery(b));
    EXPECT_FALSE(gate.hasEnded(b));
    EXPECT_TRUE(gate.isCurrent(b));
}

TEST(SwitcherGate, RemembersTheLast64EndedIDs) {
    WindowSwitcherSessionGate gate;
    std::vector<UUID> ids;
    for (int i = 0; i < 65; ++i) {
        ids.push_back(UUID::random());
        gate.activateHoldModifier(option, ids.back());
        gate.deactivate();
    }
    EXPECT_FALSE(gate.hasEnded(ids[0]));
    EXPECT_TRUE(gate.hasEnded(ids[1]));
    EXPECT_TRUE(gate.tryActivateHoldModifier(option, ids[0]));
}

TEST(SwitcherGate, ReleasingTheHoldKeyCommitsOnce) {
    WindowSwitcherSessionGate gate;
    const UUID a = gate.activateHoldModifier(option, UUID::random());
    EXPECT_FALSE(gate.commitCommandOnFlagsChanged(opt | 0x20000));
    EXPECT_EQ(gate.commitCommandOnFlagsChanged(0), (WindowSwitcherSessionCommand{a, C::commitSelection()}));
    EXPECT_FALSE(gate.isActive());
    EXPECT_FALSE(gate.commitCommandOnFlagsChanged(0));
    EXPECT_FALSE(gate.handleActiveSessionKeyDown(36, 0, false, {})) << "no session: nothing";
}

TEST(SwitcherGate, SearchLatchesTheHoldKeyUntilItIsReleased) {
    const WindowSwitcherConfig config;
    WindowSwitcherSessionGate gate;
    const UUID a = gate.activateHoldModifier(option, UUID::random());
    EXPECT_EQ(gate.handleActiveSessionKeyDown(3, opt, false, config), (WindowSwitcherSessionCommand{a, C::appendSearchText("")}));
    EXPECT_EQ(gate.currentState(), WindowSwitcherStateMachine::SessionState::interactiveSticky());
    // Option still down: W is typed, not a close.
    EXPECT_EQ(gate.handleActiveSessionKeyDown(13, opt, false, config)->command, C::appendSearchText("w"));
    EXPECT_FALSE(gate.commitCommandOnFlagsChanged(0)) << "a sticky session never commits on a modifier change";
    EXPECT_EQ(gate.handleActiveSessionKeyDown(13, opt, false, config)->command, C::inlineAction(WindowSwitcherInlineAction::closeWindow));
    EXPECT_EQ(gate.handleActiveSessionKeyDown(53, 0, false, config)->command, C::clearSearchAndFilter());
    EXPECT_EQ(gate.handleActiveSessionKeyDown(53, 0, false, config)->command, C::cancelSession());
    EXPECT_TRUE(gate.hasEnded(a));
}

// Typing makes the hold session sticky again on the main thread: its search stays as it was.
TEST(SwitcherGate, TheSessionMadeStickyAgainKeepsItsSearch) {
    const WindowSwitcherConfig config;
    WindowSwitcherSessionGate gate;
    const UUID a = gate.activateHoldModifier(option, UUID::random());
    (void)gate.handleActiveSessionKeyDown(3, opt, false, config);
    gate.setNativeSearchFieldState(true, false, a);
    gate.searchEditApplied(a);
    ASSERT_EQ(gate.evaluateNativeSearchRouting(14, opt, config), Route::passthroughToAppKit);
    EXPECT_TRUE(gate.tryActivateInteractiveSticky(a));
    EXPECT_EQ(gate.evaluateNativeSearchRouting(14, opt, config), Route::passthroughToAppKit) << "the field keeps the keys";
    EXPECT_EQ(gate.handleActiveSessionKeyDown(13, opt, false, config)->command, C::appendSearchText("w")) << "Option stays latched";
    EXPECT_TRUE(gate.isSearchInputFocused());
}

TEST(SwitcherGate, NativeSearchFieldRouting) {
    const WindowSwitcherConfig config;
    WindowSwitcherSessionGate gate;
    const UUID a = gate.activateInteractiveSticky(UUID::random());
    EXPECT_EQ(gate.evaluateNativeSearchRouting(0, 0, config), Route::notInNativeSearch);
    gate.setNativeSearchFieldState(true, true, a);
    for (const std::uint16_t key : {36, 53, 0}) EXPECT_EQ(gate.evaluateNativeSearchRouting(key, 0, config), Route::passthroughToAppKit);
    gate.setNativeSearchFieldState(true, false, a);
    struct Case { std::uint16_t key; std::uint64_t flags; Route route; };
    for (const auto c : {Case{0, 0, Route::passthroughToAppKit}, Case{49, 0, Route::passthroughToAppKit},
                         Case{123, 0, Route::passthroughToAppKit}, Case{125, 0, Route::interceptByGate},
                         Case{36, 0, Route::interceptByGate}, Case{53, 0, Route::interceptByGate},
                         Case{9, 0x100000, Route::passthroughToAppKit}, Case{13, 0x100000, Route::interceptByGate},
                         Case{20, 0x40000, Route::interceptByGate}, Case{50, 0x40000, Route::interceptByGate},
                         Case{48, 0, Route::interceptByGate}}) {
        EXPECT_EQ(gate.evaluateNativeSearchRouting(c.key, c.flags, config), c.route) << c.key << " " << c.flags;
    }
    EXPECT_TRUE(gate.isSearchInputFocused());
}

// Keys typed before the search field had the focus travel to the main thread as edits; a key
// handed to the field itself before they arrived would be typed ahead of them ("trem" for "term").
TEST(SwitcherGate, TypingFollowsItsEditsUntilTheyHaveReachedTheField) {
    const WindowSwitcherConfig config;
    WindowSwitcherSessionGate gate;
    constexpr std::uint16_t t = 17, e = 14, r = 15, backspace = 51, left = 123;
    const UUID a = gate.activateInteractiveSticky(UUID::random());
    ASSERT_EQ(gate.evaluateNativeSearchRouting(t, 0, config), Route::notInNativeSearch);
    EXPECT_EQ(gate.handleActiveSessionKeyDown(t, 0, false, config)->command, C::appendSearchText("t"));
    gate.setNativeSearchFieldState(true, false, a);
    // "t" is still on its way: "e" and a Backspace follow it the same way.
    EXPECT_EQ(gate.evaluateNativeSearchRouting(e, 0, config), Route::notInNativeSearch);
    EXPECT_EQ(gate.handleActiveSessionKeyDown(e, 0, false, config)->command, C::appendSearchText("e"));
    EXPECT_EQ(gate.evaluateNativeSearchRouting(backspace, 0, config), Route::notInNativeSearch);
    EXPECT_EQ(gate.handleActiveSessionKeyDown(backspace, 0, false, config)->command, C::deleteSearchBackward());
    EXPECT_EQ(gate.evaluateNativeSearchRouting(left, 0, config), Route::passthroughToAppKit) << "moving the caret edits nothing";
    gate.searchEditApplied(a);
    gate.searchEditApplied(a);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(r, 0, config), Route::notInNativeSearch) << "one edit has not arrived yet";
    gate.searchEditApplied(a);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(r, 0, config), Route::passthroughToAppKit);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(backspace, 0, config), Route::passthroughToAppKit);
    gate.searchEditApplied(a);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(r, 0, config), Route::passthroughToAppKit) << "a surplus notice changes nothing";

    // A new session starts with nothing on its way, and the last one's notices are not its own.
    const UUID b = gate.activateInteractiveSticky(UUID::random());
    (void)gate.handleActiveSessionKeyDown(t, 0, false, config);
    gate.setNativeSearchFieldState(true, false, b);
    gate.searchEditApplied(a);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(e, 0, config), Route::notInNativeSearch);
    gate.searchEditApplied(b);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(e, 0, config), Route::passthroughToAppKit);
}

// The tap thread opens and commits sessions while the main thread ends them; the newest id that
// ended is remembered and nothing tears (run under ThreadSanitizer in CI).
TEST(SwitcherGate, TapAndMainThreadsShareIt) {
    WindowSwitcherSessionGate gate;
    const WindowSwitcherConfig config;
    std::atomic<bool> stop{false};
    std::vector<UUID> tapIDs;
    std::thread tap([&] {
        for (int i = 0; i < 2000; ++i) {
            const UUID id = gate.activateHoldModifier(option, UUID::random());
            tapIDs.push_back(id);
            (void)gate.handleActiveSessionKeyDown(48, opt, false, config);
            (void)gate.commitCommandOnFlagsChanged(i % 2 ? 0 : opt);
        }
        stop = true;
    });
    while (!stop) {
        if (const auto id = gate.currentSessionID()) {
            gate.setSearchFocused(true, *id);
            gate.deactivate(*id);
            // Run for the race only: by the time this runs the tap thread may have ended 64 more
            // sessions, pushing this id out of the gate's memory, so its answer proves nothing here
            // (the memory's refusal is the table tests' business).
            (void)gate.tryActivateInteractiveSticky(*id);
        }
    }
    tap.join();
    gate.deactivate();
    // (The main thread may re-mark an id it read late, so only the newest is certain to be kept.)
    EXPECT_TRUE(gate.hasEnded(tapIDs.back()));
    EXPECT_FALSE(gate.tryActivateHoldModifier(option, tapIDs.back()));
}

} // namespace
} // namespace morvane
