/*
 * Checks how a tap manager gets its event tap back when the system disables it, when it dies
 * without a notice, and when permission, suspension or a refused connection stands in the way. The
 * tests break the tap through the virtual desktop or the fixture's switches, run the main loop in
 * virtual time, then compare the manager's flags with the recorded timer delays and connection
 * count. Recovery is scheduled work, so nothing is repaired until the loop runs, and the order of
 * breaking, running and checking matters.
 */
#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace morvane {
namespace {

using platform::InputEventType;
using Type = InputEventType;

// The manager is started and the loop drained before each test body, so one connection is already
// counted there.
class EventTapRecoveryTest : public testing::EventTapFixture {
protected:
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }
    // The tap is looked up anew at each call, because a recovery may have replaced it. The
    // assertion leaves only this helper, not the calling test.
    void disable(Type notice = Type::tapDisabledByTimeout) {
        ASSERT_TRUE(engineTap());
        events().disableTap(*engineTap(), notice);
    }
    // Runs the main loop until the scheduled recovery ran.
    void runRecovery() {
        // At most 100 steps of 0.25 s, or 25 virtual seconds, well above the longest back-off of 8
        // s. Running out of steps is no failure here, so callers check the result themselves.
        for (int i = 0; i < 100 && manager->isRecovering(); ++i) loop().runFor(0.25);
    }
};

TEST_F(EventTapRecoveryTest, StartOffTheMainThreadChangesNothingAndASecondStartAnswersAtOnce) {
    auto other = EventTapManager::create(makeEnvironment(), InputDeliveryController::make());
    EXPECT_FALSE(std::async(std::launch::async, [other] { return other->start(); }).get());
    EXPECT_FALSE(other->isRunning());
    // Both managers use environments that bump the same counter, so an unchanged count shows that
    // the second start made no new connection.
    const int connects = connectCount;
    EXPECT_TRUE(manager->start());
    EXPECT_EQ(connectCount, connects);
}

// The pointer devices are read when the tap connects, not at the first move: until that read
// is done no wheel turn counts as an external mouse's.
TEST_F(EventTapRecoveryTest, AConnectedTapHasThePointerDevicesReadBeforeTheFirstEvent) {
    auto& devices = PointerDeviceIdentityCache::shared();
    const auto readWithin = [&devices] {
        // The read finishes outside the virtual clock, so this waits in real time, up to 200 times
        // 10 ms, or 2 s.
        for (int i = 0; i < 200 && !devices.hasRefreshed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return devices.hasRefreshed();
    };
    EXPECT_TRUE(readWithin()) << "after the start";

    disable();
    runRecovery();
    ASSERT_TRUE(manager->isEventTapLive());
    EXPECT_TRUE(readWithin()) << "after a reconnect";
}

TEST_F(EventTapRecoveryTest, BackOffOfADisabledTapDoublesToEightAndStartsOverAfterThirtyQuietSeconds) {
    std::vector<double> delays;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const auto before = recordedDelays().size();
        disable(attempt % 2 ? Type::tapDisabledByUserInput : Type::tapDisabledByTimeout);
        ASSERT_TRUE(manager->isRecovering());
        // Exactly one timer per notice; otherwise the last recorded delay might not be the
        // recovery's.
        ASSERT_EQ(recordedDelays().size(), before + 1);
        delays.push_back(recordedDelays().back());
        runRecovery();
        ASSERT_FALSE(manager->isRecovering());
        EXPECT_TRUE(manager->isEventTapLive());
    }
    // The delay doubles from 0.25 and reaches 8 at the sixth notice; the seventh stays at 8. Both
    // kinds of notice advance the same sequence. These values are exact in binary, so comparing
    // doubles for equality works.
    EXPECT_EQ(delays, (std::vector<double>{0.25, 0.5, 1, 2, 4, 8, 8}));
    EXPECT_EQ(manager->recoveryCount(), 7);

    clock().advance(30);
    disable();
    EXPECT_EQ(recordedDelays().back(), 0.25);
}

TEST_F(EventTapRecoveryTest, ARebuiltTapRetiresTheOldRegistration) {
    const auto firstTap = engineTap();
    const auto firstRegistration = manager->registration();
    // The switch also affects the connection already made, since the wrapped enable reads it at
    // each call.
    failEnables = true;
    disable();
    // Two recovery timers, each enabling in vain; then the tap is torn down and created anew.
    for (int i = 0; i < 200 && connectCount < 2; ++i) loop().runFor(0.25);
    failEnables = false;
    // One connection from the set-up and one from the rebuild.
    ASSERT_EQ(connectCount, 2);
    EXPECT_NE(engineTap(), firstTap);
    EXPECT_NE(manager->registration(), firstRegistration);
    // The rebuilt tap was created disabled by our failing enable: the next attempt enables it.
    for (int i = 0; i < 200 && !manager->isEventTapLive(); ++i) loop().runFor(0.25);
    EXPECT_TRUE(manager->isEventTapLive());

    // An event still arriving through the retired tap is not dispatched: a press passes and is
    // not even noted...
    EventTapHandler retired;
    {
        // The first recorded handler belongs to the replaced tap. It is copied under the lock and
        // called after the lock is released.
        std::lock_guard guard(recordLock);
        retired = handlers.front();
    }
    // Button 1 is claimed and button 0 is not, so the two events below take different paths
    // through the retired handler.
    manager->withStateForTesting([](InputMouseOwnership& ownership, EventTapGestureState&) { ownership.claim(1, true, 1000); });
    auto press = mouse(Type::leftMouseDown, {5, 5});
    // A recognisable time: had the press been noted, the lookup below would give 42 instead of
    // nothing.
    press.timestamp = 42;
    EXPECT_EQ(retired(press.type, press), TapDecision::pass);
    EXPECT_EQ(manager->mouseOwnershipForTesting().pressTimestamp(0), std::nullopt);
    // ...but the release of a press the engine swallowed, caught on its way during the rebuild,
    // is still swallowed: the application never gets it without its press.
    auto release = mouse(Type::rightMouseUp, {5, 5}, 1);
    EXPECT_EQ(retired(release.type, release), TapDecision::swallow);
    // Swallowing the release also ends the hold, so button 1 does not stay claimed.
    EXPECT_FALSE(manager->mouseOwnershipForTesting().isHeld(1));
}

TEST_F(EventTapRecoveryTest, AGuardedStepScheduledBeforeARebuildIsDropped) {
    int ran = 0;
    manager->performGuardedOnMain([&ran](EventTapManager&) { ++ran; });
    // The step is queued, but the loop has not run yet when the tap is replaced, so the step
    // belongs to the earlier connection.
    EXPECT_TRUE(manager->verifyOrReconnect(/*forceReconnect=*/true));
    loop().runUntilIdle();
    EXPECT_EQ(ran, 0);
    manager->performGuardedOnMain([&ran](EventTapManager&) { ++ran; });
    loop().runUntilIdle();
    // A step queued after the rebuild does run, so the guard drops by connection and not for good.
    EXPECT_EQ(ran, 1);
    // And after stop every pending step is dropped.
    manager->performGuardedOnMain([&ran](EventTapManager&) { ++ran; });
    manager->stop();
    loop().runUntilIdle();
    EXPECT_EQ(ran, 1);
}

TEST_F(EventTapRecoveryTest, NothingIsScheduledWhileSuspended) {
    manager->setSystemSuspended(true);
    const auto before = recordedDelays().size();
    disable();
    EXPECT_FALSE(manager->isRecovering());
    // The notice arrives during suspension but adds no timer, and an explicit check is refused as
    // well.
    EXPECT_EQ(recordedDelays().size(), before);
    EXPECT_TRUE(manager->atomicHealthSnapshot().isSystemSuspended);
    EXPECT_FALSE(manager->verifyOrReconnect());

    manager->setSystemSuspended(false);
    // Once the suspension is lifted, one explicit check is enough to bring the tap back.
    EXPECT_TRUE(manager->verifyOrReconnect());
    EXPECT_TRUE(manager->isEventTapLive());
}

TEST_F(EventTapRecoveryTest, ADispatcherRequestedRecoveryWaitsAtLeastTwoSeconds) {
    events().setHardwareIdentityAvailable(false);
    for (int i = 0; i < 13; ++i) inject(mouse(Type::leftMouseDown, {50, 50}));
    ASSERT_TRUE(manager->isRecovering());
    // The first back-off delay would be 0.25 s; a recovery requested this way is held to 2 s.
    EXPECT_EQ(recordedDelays().back(), 2.0);
    // The two runs bracket the delay: still pending after 1.9 s, done by 2.1 s.
    loop().runFor(1.9);
    EXPECT_TRUE(manager->isRecovering());
    loop().runFor(0.2);
    EXPECT_FALSE(manager->isRecovering());
}

TEST_F(EventTapRecoveryTest, LosingPermissionStopsTheRetriesAndTheWatchdogOnlyReports) {
    int healthPosts = 0;
    // The health callback has to be in the environment before the manager is created, so the
    // fixture's manager is stopped, drained and replaced.
    auto io = makeEnvironment();
    io.healthChanged = [&healthPosts] { ++healthPosts; };
    manager->stop();
    loop().runUntilIdle();
    manager = EventTapManager::create(io, delivery);
    ASSERT_TRUE(manager->start());
    loop().runUntilIdle();

    desktop->virtualPermissions()->revoke(platform::PermissionKind::accessibility);
    const auto before = recordedDelays().size();
    disable();
    EXPECT_FALSE(manager->isRecovering());
    EXPECT_EQ(recordedDelays().size(), before);
    EXPECT_TRUE(manager->isInputUnavailable());
    // Starting again from zero leaves out the posts made by the disabling itself, so the count
    // below comes from the watchdog's time.
    healthPosts = 0;
    loop().runFor(3.1); // one watchdog tick
    EXPECT_FALSE(manager->isRecovering());
    EXPECT_GE(healthPosts, 1);

    desktop->virtualPermissions()->grant(platform::PermissionKind::accessibility);
    EXPECT_TRUE(manager->verifyOrReconnect());
    EXPECT_TRUE(manager->isEventTapLive());
}

TEST_F(EventTapRecoveryTest, TheWatchdogNoticesATapThatDiedQuietly) {
    events().setTapEnabled(*engineTap(), false); // no notice
    // Without a notice nothing tells the manager, so it still looks healthy until the periodic
    // check finds the tap disabled.
    EXPECT_FALSE(manager->isRecovering());
    loop().runFor(3.1);
    EXPECT_TRUE(manager->isRecovering());
    runRecovery();
    EXPECT_TRUE(manager->isEventTapLive());
}

TEST_F(EventTapRecoveryTest, AFailedConnectionMarksTheStartFailed) {
    manager->stop();
    loop().runUntilIdle();
    makeManager();
    refuseConnect = true;
    EXPECT_FALSE(manager->start());
    EXPECT_TRUE(manager->lastTapStartFailed());
    EXPECT_FALSE(manager->isRunning());
    // The same manager may be started again after a refusal, and a successful start clears the
    // failure flag.
    refuseConnect = false;
    EXPECT_TRUE(manager->start());
    EXPECT_FALSE(manager->lastTapStartFailed());
    EXPECT_EQ(manager->atomicHealthSnapshot(),
              (EventTapHealthSnapshot{.isRunning = true, .isRecovering = false, .isEventTapLive = true,
                                      .lastTapStartFailed = false, .isSystemSuspended = false}));
}

TEST_F(EventTapRecoveryTest, ClickTeachCaptureArmsOnlyWhileListening) {
    manager->beginClickTeachCapture();
    EXPECT_TRUE(manager->isClickTeachArmed());
    manager->cancelClickTeachCapture();
    manager->cancelClickTeachCapture();
    loop().runUntilIdle();
    // Two cancels give one notification, because the second finds nothing armed.
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"clickTeachDidCancel"}));

    manager->stop();
    loop().runUntilIdle();
    delegate->clear();
    // With the tap stopped nothing could ever be captured, so the request is answered with a
    // cancel instead of being left armed.
    manager->beginClickTeachCapture();
    loop().runUntilIdle();
    EXPECT_FALSE(manager->isClickTeachArmed());
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"clickTeachDidCancel"}));
}

} // namespace
} // namespace morvane
