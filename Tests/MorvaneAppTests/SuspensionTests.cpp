/*
 * Takes a listening supervisor through sleep, lock, wake, display and activation changes on a
 * virtual clock, and checks its state, its log and the calls recorded by a fake. Suspension acts
 * at once, while resuming goes through a delayed reconnect that later events can restart or drop
 * and that looks at the session again when it fires. The earlier tests call the supervisor
 * directly; the session tests install a virtual desktop and let its changes arrive through the
 * supervisor's own observers. The closing test follows the status presented after a reconnect.
 */
#include "ListeningFixture.hpp"

#include "Platform/Displays.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualDisplays.hpp"
#include "Platform/Virtual/VirtualSession.hpp"
#include "Platform/Virtual/VirtualWorkspace.hpp"
#include "Platform/Workspace.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace morvane::app::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(ListeningTest, SuspensionRunsItsStepsInOrderWithTheSynchronousPointerRestore) {
    auto& s = make();
    // Polling and a pending reconnect are started first so that suspension has something to
    // cancel.
    s.startPermissionPolling();
    s.scheduleWakeReconnect("wake", 0.35);
    s.enterSystemSuspension("系统即将休眠");
    // ElementsAre compares the complete list, so an extra call fails the test just as a changed
    // order does.
    EXPECT_THAT(fake->calls, ElementsAre("dismissTrail", "cancelWindowSwitcher", "setSystemSuspended(true)",
                                         "stopScrollInterpolation", "restorePointerSpeedSynchronously"));
    EXPECT_TRUE(s.isSystemSuspended);
    EXPECT_FALSE(s.isPermissionPolling());
    EXPECT_FALSE(s.hasPendingWakeReconnect());
    EXPECT_EQ(s.staleCandidateSinceUptime(), std::nullopt);
    EXPECT_FALSE(logLines("系统即将休眠，已进入系统挂起态并清理活跃输入/滚轮状态").empty());
    // The cancelled reconnect was due after 0.35 s. Running a full second shows that its timer
    // does not end the suspension after all.
    loop().runFor(1);
    EXPECT_FALSE(fake->called("setSystemSuspended(false)"));
}

TEST_F(ListeningTest, APassiveSupervisorSuspendsWithoutTouchingThePointerOrTheScroll) {
    // Even a supervisor made with this option passes the suspended state on; it leaves out the
    // pointer and scroll steps.
    auto& s = make(options(false));
    s.enterSystemSuspension("x");
    EXPECT_FALSE(fake->called("restorePointerSpeedSynchronously"));
    EXPECT_FALSE(fake->called("stopScrollInterpolation"));
    EXPECT_TRUE(fake->called("setSystemSuspended(true)"));
}

// Each wake event restarts the 0.35 s wait. The events come at 0, 0.2 and 0.4 s, so the reconnect
// is due at 0.75 s: nothing has happened at 0.74 s, and it has run by 0.76 s.
TEST_F(ListeningTest, WakeEventsWithin350MillisecondsCoalesceIntoOneReconnectAfterTheLast) {
    auto& s = make();
    s.enterSystemSuspension("sleep");
    fake->calls.clear();
    s.handleWakeOrUnlock("显示器唤醒", 0.35);
    loop().runFor(0.2);
    s.handleWakeOrUnlock("系统从休眠唤醒", 0.35);
    loop().runFor(0.2);
    s.handleWakeOrUnlock("屏幕已解锁", 0.35);
    loop().runFor(0.34);
    EXPECT_EQ(fake->count("setSystemSuspended(false)"), 0);
    loop().runFor(0.02);
    EXPECT_EQ(fake->count("setSystemSuspended(false)"), 1);
    EXPECT_FALSE(s.isSystemSuspended);
    // The clock stands at 0.76 s and the reconnect ran at 0.75 s, hence the difference of 0.01.
    EXPECT_DOUBLE_EQ(s.lastWakeReconnectUptime(), clock().uptime() - 0.01);
    EXPECT_EQ(logLines("（防抖稳定且已解锁在台）").size(), 1u);
    // The log carries the label of the last event, the one whose wait ran out.
    EXPECT_FALSE(logLines("屏幕已解锁（防抖稳定且已解锁在台），校准权限并重建事件引擎连接").empty());
    // Two more seconds show that the waits of the first two events were replaced, not merely
    // postponed.
    loop().runFor(2);
    EXPECT_EQ(fake->count("setSystemSuspended(false)"), 1);
}

TEST_F(ListeningTest, TheReconnectRebuildsTheConnectionInOrder) {
    auto& s = make();
    // The rebindTrackpad step runs only with trackpad gestures enabled.
    s.lastAppliedConfiguration.general.enableTrackpadGestures = true;
    s.enterSystemSuspension("sleep");
    // The calls made by the suspension are removed so that the first recorded call belongs to the
    // reconnect.
    fake->calls.clear();
    s.scheduleWakeReconnect("wake", 0.35);
    loop().runFor(0.36);
    // This must stop the test when there are fewer calls, because the range below would otherwise
    // run past the end of the vector.
    ASSERT_GE(fake->calls.size(), 6u);
    // Ending the suspension comes first, and reattaching the gestures comes after the refreshed
    // snapshots, device identity and permissions. Calls after these six are not tied to an order
    // here.
    EXPECT_THAT(std::vector<std::string>(fake->calls.begin(), fake->calls.begin() + 6),
                ElementsAre("setSystemSuspended(false)", "refreshSnapshots", "invalidateDeviceIdentity",
                            "refreshVoicePermissions", "rebindTrackpad", "reconnectGestures"));
    EXPECT_TRUE(fake->called("startGestures")); // listening applied again
}

TEST_F(ListeningTest, TrackpadOffSkipsTheRebindButStillReconnectsTheTap) {
    auto& s = make();
    s.enterSystemSuspension("sleep");
    s.scheduleWakeReconnect("wake", 0.35);
    loop().runFor(0.4);
    EXPECT_FALSE(fake->called("rebindTrackpad"));
    EXPECT_TRUE(fake->called("reconnectGestures"));
}

TEST_F(ListeningTest, ASleepDuringTheWaitDropsThePendingReconnect) {
    auto& s = make();
    s.enterSystemSuspension("sleep");
    s.handleWakeOrUnlock("wake", 0.35);
    loop().runFor(0.2);
    // The supervisor is already suspended, but a second suspension must still cancel the
    // reconnect, which had 0.15 s left to wait.
    s.enterSystemSuspension("显示器进入睡眠");
    loop().runFor(1);
    EXPECT_FALSE(fake->called("setSystemSuspended(false)"));
    EXPECT_TRUE(s.isSystemSuspended);
}

TEST_F(ListeningTest, ALockAtTheEndOfTheWaitCancelsTheRebuildWithTheLastLabel) {
    auto& s = make();
    s.enterSystemSuspension("lock");
    s.handleWakeOrUnlock("屏幕已解锁", 0.35);
    // The state changes without any notice to the supervisor, so the reconnect can find out only
    // by asking again when its wait ends. It then stays suspended and logs the label it was
    // scheduled with.
    session.isScreenLocked = true; // locked again before the wait ends
    loop().runFor(0.4);
    EXPECT_TRUE(s.isSystemSuspended);
    EXPECT_FALSE(fake->called("setSystemSuspended(false)"));
    EXPECT_FALSE(logLines("屏幕已解锁 防抖结束时仍处于锁屏/离台态，取消本次重建并保持挂起").empty());
}

TEST_F(ListeningTest, WakingWhileLockedSuspendsWithTheStillLockedSuffixAndSchedulesNothing) {
    auto& s = make();
    session.isScreenLocked = true;
    // The supervisor was not suspended before this call. A wake that finds the session locked
    // therefore suspends it instead of merely skipping the reconnect.
    s.handleWakeOrUnlock("系统从休眠唤醒", 0.35);
    EXPECT_TRUE(s.isSystemSuspended);
    EXPECT_FALSE(s.hasPendingWakeReconnect());
    EXPECT_FALSE(logLines("系统从休眠唤醒（仍处锁屏/离台态），已进入系统挂起态").empty());
    EXPECT_FALSE(logLines("系统从休眠唤醒 时会话仍处于锁屏/离台态（locked=true, onConsole=true），保持挂起等待解锁").empty());
    // Being unlocked is not enough: a session that is off the console is refused as well.
    session = {.isScreenLocked = false, .isOnConsole = false};
    s.handleWakeOrUnlock("用户会话重新激活", 0.35);
    EXPECT_FALSE(s.hasPendingWakeReconnect());
    // The default state stands for an unlocked session on the console, so the next event may
    // schedule a reconnect.
    session = {};
    s.handleWakeOrUnlock("屏幕已解锁", 0.35);
    EXPECT_TRUE(s.hasPendingWakeReconnect());
}

// A delay of zero is raised to 0.01 s, so the reconnect still goes through a timer instead of
// running inside the call.
TEST_F(ListeningTest, AZeroDelayWaitsTenMilliseconds) {
    auto& s = make();
    s.scheduleWakeReconnect("wake", 0);
    ASSERT_TRUE(loop().nextTimerDeadline().has_value());
    EXPECT_NEAR(*loop().nextTimerDeadline() - clock().uptime(), 0.01, 1e-9);
}

TEST_F(ListeningTest, WithAccessibilityMissingTheReconnectDoesNotReattachTheTap) {
    auto& s = make();
    s.enterSystemSuspension("sleep");
    // Permission is withdrawn during the suspension. The reconnect still ends the suspended state,
    // but it must leave out reattaching the tap.
    fake->accessibility = false;
    fake->calls.clear();
    s.scheduleWakeReconnect("wake", 0.35);
    loop().runFor(0.4);
    EXPECT_FALSE(s.isSystemSuspended);
    EXPECT_FALSE(fake->called("reconnectGestures"));
}

TEST_F(ListeningTest, ActivationsInABurstLeadToOneSettleCheck) {
    auto& s = make();
    int settled = 0;
    auto t = center.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), std::nullopt,
                                [&](const platform::Notification&) { ++settled; });
    s.scheduleActivationSettle();
    loop().runFor(0.1);
    s.scheduleActivationSettle();
    // The second activation came at 0.1 s and the clock is now at 0.24 s. No notice yet means that
    // the second call restarted the wait; by 0.26 s the single check has run.
    loop().runFor(0.14);
    EXPECT_EQ(settled, 0);
    loop().runFor(0.02);
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(fake->count("refreshVoicePermissions"), 1);
    // The observer refers to a local counter, so it has to be removed before the test returns.
    center.removeObserver(t);
}

// Fractions are cut off toward zero: -1440.7 becomes -1440, where rounding down would give -1441,
// and 1440.9 becomes 1440. The scale keeps its decimals, with "2.0" for a whole number, and a
// screen without a display number is written as 0.
TEST(ScreenDescriptor, NumberFrameAndScaleWithoutSpaces) {
    platform::Screen screen{.displayID = 7, .frame = {{-1440.7, 0.2}, {1440.9, 900}}, .backingScale = 2.0};
    EXPECT_EQ(ListeningSupervisor::screenDescriptor(screen), "7:-1440x0x1440x900@2.0");
    screen.displayID.reset();
    screen.backingScale = 1.25;
    EXPECT_EQ(ListeningSupervisor::screenDescriptor(screen), "0:-1440x0x1440x900@1.25");
}

// ---- Against the virtual desktop: the session service and the screens ------------------------------

class SessionListeningTest : public ListeningTest {
protected:
    // The desktop replaces the platform services after the base fixture is ready, and before a
    // test makes a supervisor that observes them.
    void SetUp() override {
        ListeningTest::SetUp();
        desktop = platform::VirtualDesktop::create();
        desktop->install();
    }
    // The base fixture comes down while the virtual services are still installed; they are
    // replaced with empty ones afterwards.
    void TearDown() override {
        ListeningTest::TearDown();
        platform::install({});
    }
    ListeningSupervisor& makeObserving() {
        auto opts = options();
        opts.sessionLockStateProvider = nullptr; // the installed session service
        // The signature is read from the installed displays, so changes to the virtual desktop
        // reach it. The other hooks stay as the fixture supplies them.
        opts.hooks.screenTopologySignature = ListeningSupervisorHooks::live().screenTopologySignature;
        auto& s = make(std::move(opts));
        s.observeSystemChanges();
        return s;
    }
    std::shared_ptr<platform::VirtualDesktop> desktop;
};

TEST_F(SessionListeningTest, TheSessionManagersLockSuspendsAndItsUnlockReconnects) {
    auto& s = makeObserving();
    desktop->setScreenLocked(true);
    loop().runUntilIdle();
    EXPECT_TRUE(s.isSystemSuspended);
    EXPECT_EQ(ListeningSupervisor::currentSessionLockState(), (SessionLockState{.isScreenLocked = true, .isOnConsole = true}));

    desktop->simulateWake(); // still locked: no reconnect
    loop().runUntilIdle();
    EXPECT_FALSE(s.hasPendingWakeReconnect());

    desktop->setScreenLocked(false);
    loop().runUntilIdle();
    // The unlock only schedules the reconnect. The supervisor resumes once the wait has passed,
    // which the 0.4 s below cover.
    EXPECT_TRUE(s.hasPendingWakeReconnect());
    loop().runFor(0.4);
    EXPECT_FALSE(s.isSystemSuspended);
}

// Suspension follows the state held by the session service. A notice posted by name leaves that
// state unlocked, so it has no effect on the supervisor.
TEST_F(SessionListeningTest, ALockNoticeAnyProcessCanPostSuspendsNothing) {
    auto& s = makeObserving();
    // Another local process sends the "screen is locked" notice by name.
    desktop->services().workspace->postDistributed("com.apple.screenIsLocked", std::nullopt);
    loop().runUntilIdle();
    EXPECT_FALSE(s.isSystemSuspended);
    EXPECT_EQ(ListeningSupervisor::currentSessionLockState(), SessionLockState{});
}

// Sleep and a session switch are tested as separate pairs, because what ends one need not end the
// other: after the switch, a display wake is not enough and the session itself must become active
// again.
TEST_F(SessionListeningTest, SleepAndSessionSwitchesSuspendAndTheirReturnReconnects) {
    auto& s = makeObserving();
    desktop->simulateSleep();
    loop().runUntilIdle();
    EXPECT_TRUE(s.isSystemSuspended);
    desktop->simulateWake();
    loop().runFor(0.4);
    EXPECT_FALSE(s.isSystemSuspended);

    desktop->setSessionActive(false);
    loop().runUntilIdle();
    EXPECT_TRUE(s.isSystemSuspended);
    desktop->setScreensAsleep(false); // a display wake while switched away: stays suspended
    // This is long enough for a scheduled reconnect to have run, so remaining suspended shows that
    // none did.
    loop().runFor(0.4);
    EXPECT_TRUE(s.isSystemSuspended);
    desktop->setSessionActive(true);
    loop().runFor(0.4);
    EXPECT_FALSE(s.isSystemSuspended);
}

TEST_F(SessionListeningTest, ASecondDisplayIsOneTopologyChangeAndTheSameScreensAreNone) {
    desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
    auto& s = makeObserving();
    // The first display was added before observation began and already belongs to the recorded
    // signature, so it does not count as a change.
    EXPECT_EQ(s.lastScreenTopologySignature(), s.screenTopologySignature());
    const auto display = desktop->addDisplay({.bounds = {{1440, 0}, {1920, 1080}}, .backingScale = 1.0});
    loop().runUntilIdle();
    EXPECT_TRUE(s.hasPendingWakeReconnect());
    // Entries for several screens are joined with '|', so finding one shows that the recorded
    // signature now covers both displays.
    EXPECT_EQ(s.lastScreenTopologySignature().find('|') != std::string::npos, true);
    loop().runFor(0.4);
    EXPECT_FALSE(s.hasPendingWakeReconnect());
    // A change that leaves the screens as they were.
    desktop->updateDisplay(display, [](platform::VirtualDisplay&) {});
    loop().runUntilIdle();
    EXPECT_FALSE(s.hasPendingWakeReconnect());
}

TEST_F(SessionListeningTest, ActivatingTheSettingsStopsTheScrollAndTheOwnActivationSettles) {
    auto& s = makeObserving();
    int settled = 0;
    auto t = center.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), std::nullopt,
                                [&](const platform::Notification&) { ++settled; });
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
    desktop->activateApplication(editor);
    loop().runUntilIdle();
    // The test asks for at least one stop, because the number of activation notices that lead to
    // one is not fixed here.
    EXPECT_GE(fake->count("stopScrollInterpolation"), 1);
    desktop->activateApplication(desktop->ownPid());
    // The settle check waits after the activation, so the clock has to move before the notice can
    // be counted.
    loop().runFor(0.2);
    EXPECT_EQ(settled, 1);
    center.removeObserver(t);
    (void)s;
}

TEST_F(SessionListeningTest, NoObserverOutlivesTheSupervisor) {
    const auto counts = [&] {
        return std::array<std::size_t, 4>{desktop->virtualWorkspace()->observerCount(), desktop->virtualSession()->observerCount(),
                                          desktop->virtualDisplays()->observerCount(), center.observerCount()};
    };
    // The fixture may hold registrations of its own, so the final counts are compared with these
    // and not with zero.
    const auto before = counts();
    auto& s = makeObserving();
    s.observeInputHealth();
    const auto observing = counts();
    // Each of the four services must gain an observer. Otherwise the equal counts after
    // destruction would prove nothing about that service.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_GT(observing[i], before[i]) << "service " << i << " is observed";
    // The supervisor is destroyed here, which leaves the reference s dangling; nothing below may
    // use it.
    supervisor.reset();
    EXPECT_EQ(counts(), before) << "every registration went with the supervisor";
    const auto calls = fake->calls.size();

    // What it observed goes on happening without it, and reaches nothing it left behind.
    int notices = 0;
    // A separate observer proves that the notices really went out. Without it, an unchanged number
    // of calls could just mean that nothing happened.
    const auto probe = desktop->virtualSession()->observe([&](const platform::SessionNotice&) { ++notices; });
    desktop->setScreenLocked(true);
    desktop->simulateSleep();
    desktop->addDisplay({.bounds = {{1440, 0}, {1920, 1080}}});
    loop().runUntilIdle();
    EXPECT_GE(notices, 2) << "the lock and the sleep were announced";
    EXPECT_EQ(fake->calls.size(), calls) << "no handler of the supervisor ran";
    desktop->virtualSession()->removeObserver(probe);
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

TEST_F(ListeningTest, ATapThatStaysDownAfterTheReconnectDropsThroughTheDebounceAsAWakeReconnect) {
    auto& s = make();
    ASSERT_EQ(s.presentedListeningStatus(), ListeningUIStatus::healthy);
    s.enterSystemSuspension("sleep");
    fake->inputMonitoring = false; // the tap cannot come back
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    s.scheduleWakeReconnect("系统从休眠唤醒", 0.35);
    loop().runFor(0.36);
    // The clock is only 0.01 s past the reconnect, so this status was not held back by the
    // debounce that delays the drop further down.
    EXPECT_EQ(s.presentedListeningStatus(), ListeningUIStatus::unavailable); // the permission check forces it
    ASSERT_FALSE(s.recentStatusTransitions().empty());
    EXPECT_EQ(s.recentStatusTransitions().back().reason, ListeningStatusTransitionReason::permission);

    // With Input Monitoring in place, a drop within 5 s of the reconnect is the reconnect's.
    auto& t = make();
    t.enterSystemSuspension("sleep");
    fake->inputMonitoring = true;
    fake->tapComesUpOnStart = true;
    t.scheduleWakeReconnect("wake", 0.35);
    loop().runFor(0.36);
    ASSERT_EQ(t.presentedListeningStatus(), ListeningUIStatus::healthy);
    fake->health.isRecovering = true; // the engine re-creates the tap it lost
    loop().runFor(1.0);
    // About one second after the reconnect the loss is reported, but healthy stays on show while
    // the debounce runs.
    t.handleInputHealthChange();
    EXPECT_EQ(t.presentedListeningStatus(), ListeningUIStatus::healthy);
    // After 1.6 s more the loss has outlasted the debounce. Because it began about 1 s after the
    // reconnect, inside the 5 s window, the transition is put down to the reconnect.
    loop().runFor(1.6);
    EXPECT_EQ(t.presentedListeningStatus(), ListeningUIStatus::recovering);
    EXPECT_EQ(t.recentStatusTransitions().back().reason, ListeningStatusTransitionReason::wakeReconnect);
}

} // namespace
} // namespace morvane::app::testing
