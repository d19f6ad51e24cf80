/*
 * Checks the small state holders that judge input events, track held mouse buttons, space out
 * recovery attempts and run a release once, plus the session token counter. Times are passed in as
 * plain numbers of seconds, so the time limits are tested without waiting. The guard, the
 * ownership and the backoff remember earlier calls, so within a test the order of the calls and
 * their times decide the expected results.
 */
#include "MorvaneCore/EventTap/EventTapConnection.hpp"
#include "MorvaneCore/Input/InputFeedbackGuard.hpp"
#include "MorvaneCore/Input/InputMouseOwnership.hpp"
#include "MorvaneCore/Input/InputRecoveryBackoff.hpp"
#include "MorvaneCore/Input/InputReleaseOnce.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using platform::InputEventType;
using Type = InputEventType;
using Verdict = InputFeedbackVerdict;

TEST(InputFeedbackGuardTest, OriginTable) {
    struct Case {
        const char* name;
        Type type;
        std::optional<std::uint32_t> button;
        InputEventOrigin origin;
        Verdict expected;
    };
    constexpr std::int64_t own = 500;
    // Each origin holds a sender flag, a source pid and a tag. The first row has a true flag and a
    // foreign pid, 900, so only the tag can explain its refusal. Pid 777 is refused for a press or
    // a move but let through for a key.
    const std::vector<Case> cases{
        {"our tag, whatever the source", Type::keyDown, std::nullopt, {true, 900, InputFeedbackGuard::syntheticEventTag}, Verdict::notUserInput},
        {"our own pid", Type::leftMouseDown, 0u, {std::nullopt, own, 0}, Verdict::notUserInput},
        {"a hardware sender", Type::leftMouseDown, 0u, {true, 0, 0}, Verdict::userInput},
        {"posted by another process", Type::rightMouseDown, 1u, {false, 777, 0}, Verdict::notUserInput},
        {"no sender, no source: counted, not refused", Type::leftMouseDown, 0u, {false, 0, 0}, Verdict::userInput},
        {"a move from another process", Type::mouseMoved, std::nullopt, {false, 777, 0}, Verdict::notUserInput},
        {"a key from another process is not checked", Type::keyDown, std::nullopt, {false, 777, 0}, Verdict::userInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh guard for each row keeps press counts from carrying over into the next verdict.
        InputFeedbackGuard guard;
        guard.ownPID = own;
        EXPECT_EQ(guard.evaluate(c.type, c.button, false, c.origin, 10.0), c.expected);
    }
}

TEST(InputFeedbackGuardTest, RateWindowsOfPressesAndWheelSteps) {
    InputFeedbackGuard guard;
    const InputEventOrigin unknown{};
    // The presses run from 100.07 to 100.91, all inside one second: twelve pass and the thirteenth
    // is a flood.
    for (int i = 1; i <= 13; ++i) {
        EXPECT_EQ(guard.evaluate(Type::leftMouseDown, 0u, false, unknown, 100.0 + i * 0.07), i == 13 ? Verdict::flood : Verdict::userInput);
    }
    // One second after the window's first press a new window starts.
    EXPECT_EQ(guard.evaluate(Type::leftMouseDown, 0u, false, unknown, 101.07), Verdict::userInput);
    // Other buttons count on their own; ups and drags never count.
    EXPECT_EQ(guard.evaluate(Type::rightMouseDown, 1u, false, unknown, 101.1), Verdict::userInput);
    // Fifty is far above the twelve presses a window accepts, so counting the ups would show here
    // as a flood.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(guard.evaluate(Type::leftMouseUp, 0u, false, unknown, 101.1), Verdict::userInput);

    // Wheel steps have a larger allowance than presses: 250 pass between 200.003 and 200.75, and
    // the next is a flood.
    for (int i = 1; i <= 251; ++i) {
        EXPECT_EQ(guard.evaluate(Type::scrollWheel, std::nullopt, false, unknown, 200.0 + i * 0.003),
                  i == 251 ? Verdict::flood : Verdict::userInput);
    }
    // Phased (trackpad) scrolling is never counted.
    InputFeedbackGuard phased;
    for (int i = 0; i < 400; ++i) EXPECT_EQ(phased.evaluate(Type::scrollWheel, std::nullopt, true, unknown, 300.0), Verdict::userInput);

    // A clock that went back starts a new window.
    InputFeedbackGuard back;
    // Twelve presses use up the window, so the one at 49.0 would be a flood if the old window were
    // kept.
    for (int i = 0; i < 12; ++i) (void)back.evaluate(Type::leftMouseDown, 0u, false, unknown, 50.0);
    EXPECT_EQ(back.evaluate(Type::leftMouseDown, 0u, false, unknown, 49.0), Verdict::userInput);
    EXPECT_EQ(back.evaluate(Type::leftMouseDown, 0u, false, unknown, std::numeric_limits<double>::quiet_NaN()), Verdict::userInput);
}

TEST(InputMouseOwnershipTest, ButtonsOfEventTypes) {
    // For left and right events the type alone decides and the passed 7 is ignored; only the
    // other-button types use the number, and 40 is out of range.
    EXPECT_EQ(InputMouseOwnership::button(Type::leftMouseDragged, 7), 0u);
    EXPECT_EQ(InputMouseOwnership::button(Type::rightMouseUp, 7), 1u);
    EXPECT_EQ(InputMouseOwnership::button(Type::otherMouseDown, 4), 4u);
    EXPECT_EQ(InputMouseOwnership::button(Type::otherMouseDown, 40), std::nullopt);
    EXPECT_EQ(InputMouseOwnership::button(Type::scrollWheel, 0), std::nullopt);
    EXPECT_EQ(InputMouseOwnership::button(Type::keyDown, 0), std::nullopt);
}

TEST(InputMouseOwnershipTest, SuppressionLifecycle) {
    bool pressed = true;
    // Captured by reference, so changing the flag later changes what the ownership is told about
    // the physical button.
    auto isPressed = [&pressed](std::uint32_t) { return pressed; };

    InputMouseOwnership ownership;
    ownership.notePress(1, 1000);
    ownership.claim(1, true, 10.0);
    EXPECT_TRUE(ownership.consumeSuppressed(1, false, isPressed, 10.2)); // a drag
    EXPECT_TRUE(ownership.consumeSuppressed(1, false, isPressed, 10.8)); // re-checked: still down
    // The check at 10.8 came more than 0.5 s after the claim and found the button down, which
    // moved the timestamp forward from 10.0.
    EXPECT_EQ(ownership.timestamp(1), 10.8);
    EXPECT_TRUE(ownership.consumeSuppressed(1, true, isPressed, 10.9)); // the release ends it
    EXPECT_FALSE(ownership.isHeld(1));

    // A release that was lost: the next event over 0.5 s later finds the button up.
    ownership.claim(1, true, 20.0);
    pressed = false;
    EXPECT_FALSE(ownership.consumeSuppressed(1, false, isPressed, 21.0)); // a drag is not swallowed
    EXPECT_FALSE(ownership.isHeld(1));
    ownership.claim(1, true, 30.0);
    EXPECT_TRUE(ownership.consumeSuppressed(1, true, isPressed, 35.0)); // a late release within 10 s
    ownership.claim(1, true, 40.0);
    EXPECT_FALSE(ownership.consumeSuppressed(1, true, isPressed, 51.0)); // beyond 10 s it passes
    EXPECT_FALSE(ownership.isHeld(1));
    // Without an operation the button counts as released.
    ownership.claim(2, true, 60.0);
    EXPECT_FALSE(ownership.consumeSuppressed(2, false, nullptr, 61.0));

    // Held without suppression: not swallowed; suppressHeldButtons turns it into a suppressed one.
    ownership.claim(3, false, 70.0);
    EXPECT_FALSE(ownership.consumeSuppressed(3, false, isPressed, 70.1));
    ownership.suppressHeldButtons(70.2);
    EXPECT_TRUE(ownership.isSuppressed(3));
    // The timestamp moves from 70.0 to the moment of suppression, so the time limits count from
    // there.
    EXPECT_EQ(ownership.timestamp(3), 70.2);
}

TEST(InputMouseOwnershipTest, StaleEventsAreOlderThanTheHeldPress) {
    InputMouseOwnership ownership;
    ownership.notePress(0, 5000);
    EXPECT_FALSE(ownership.isOlderThanPress(0, 4000)); // not held
    ownership.claim(0, false, 1.0);
    EXPECT_TRUE(ownership.isOlderThanPress(0, 4000));
    // A timestamp of 0 means unknown, so it is not treated as older although 0 is less than 5000.
    EXPECT_FALSE(ownership.isOlderThanPress(0, 0));
    EXPECT_FALSE(ownership.isOlderThanPress(0, 6000));
    // A press without a timestamp records none.
    ownership.notePress(0, 0);
    // The 5000 noted earlier must not survive, or 4000 would again count as older.
    ownership.claim(0, false, 1.0);
    EXPECT_FALSE(ownership.isOlderThanPress(0, 4000));
}

TEST(InputRecoveryBackoffTest, DelaysDoubleToEightAndRestartAfterQuietOrABackwardClock) {
    InputRecoveryBackoff backoff;
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i) delays.push_back(backoff.nextDelay(100.0 + i));
    EXPECT_EQ(delays, (std::vector<double>{0.25, 0.5, 1, 2, 4, 8, 8}));
    // The last call was at 106.0, so 30 quiet seconds restart the delays at 0.25.
    EXPECT_EQ(backoff.nextDelay(136.0), 0.25);
    EXPECT_EQ(backoff.nextDelay(137.0), 0.5);
    // 120.0 lies before the previous call at 137.0; without the restart the delay would be 1.
    EXPECT_EQ(backoff.nextDelay(120.0), 0.25);
}

TEST(InputReleaseOnceTest, ReleasesOnceAcrossThreads) {
    InputReleaseOnce once;
    std::atomic<int> releases{0};
    std::atomic<int> completions{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // All eight threads race on one object, and the losers run neither the release nor the
        // completion.
        threads.emplace_back([&] { once.fire([&] { ++releases; }, [&] { ++completions; }); });
    }
    // The threads use locals by reference, so they must end before the counts are read and the
    // locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(once.used());
}

TEST(EventTapSessionTokenTest, TokensNeverTakeZeroAlsoAfterWrapping) {
    setEventTapSessionTokenCounterForTesting(std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(nextEventTapSessionToken(), std::numeric_limits<std::uint64_t>::max());
    // Adding one to the maximum wraps to 0, which is skipped, so the next token is 1.
    EXPECT_EQ(nextEventTapSessionToken(), 1u);
    EXPECT_EQ(nextEventTapSessionToken(), 2u);
}

} // namespace
} // namespace morvane
