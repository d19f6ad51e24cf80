/*
 * Drives a listening supervisor built by the fixture's make() against a fake engine that records
 * its calls by name, with time moved by hand through a clock and a loop. A test usually sets the
 * fake's grants and tap behaviour first, because make() already applies the listening state once,
 * then changes a flag and calls one entry point. Results are read from three places: the
 * supervisor's own flags, the recorded calls, and the log lines or posted statuses. Timers fire
 * while the loop runs, so the durations passed to it sit just before and just after each deadline.
 * The relaunch and stored switch tests use the standard defaults store, which outlives a test, and
 * remove the keys they write.
 */
#include "ListeningFixture.hpp"

#include "Platform/Host/UserDefaults.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace morvane::app::testing {
namespace {

using ::testing::ElementsAre;
using Status = ListeningUIStatus;

TEST_F(ListeningTest, PausingStopsEverythingAndRestoresThePointerSpeed) {
    auto& s = make();
    // Seeded so that the empty value at the end proves pausing clears an old failure, rather than
    // there having been none.
    s.lastListeningFailure = ListeningFailureReason::tapStartFailed;
    s.isEnabled = false;
    s.applyListeningState();
    // ElementsAre matches the whole record in order, so an extra, missing or moved call fails
    // here. It also relies on the record holding nothing from the work make() did.
    EXPECT_THAT(fake->calls, ElementsAre("suspendVoice(true)", "configureVoice", "cancelWindowSwitcher", "stopGestures",
                                         "restorePointerSpeedAsync", "stopTrackpad", "stopAutoFocus",
                                         "stopWindowSwitcherObservation"));
    EXPECT_FALSE(s.isGestureTapRunning);
    EXPECT_FALSE(s.isGestureTapRecovering);
    EXPECT_EQ(s.lastListeningFailure, std::nullopt);
}

TEST_F(ListeningTest, SuspensionKeepsTheTapButStopsTheRest) {
    auto& s = make();
    s.isSystemSuspended = true;
    s.applyListeningState();
    // Suspension differs from pausing here: the gesture tap is left alone, while the trackpad,
    // auto focus and switcher observation are stopped as in a pause.
    EXPECT_FALSE(fake->called("stopGestures"));
    EXPECT_TRUE(fake->called("stopTrackpad"));
    EXPECT_TRUE(fake->called("stopAutoFocus"));
    EXPECT_TRUE(fake->called("stopWindowSwitcherObservation"));
}

TEST_F(ListeningTest, StartingChoosesFocusRecoveryOrTheSwitcherObservation) {
    struct Row {
        bool autoFocus, switcher, trackpad;
        std::vector<std::string> tail;
    };
    // Auto focus takes precedence over the switcher observation. The first row enables both
    // features and still expects the observation to be stopped; the second turns auto focus off
    // and the observation starts. With both off, neither runs. The trackpad follows its own
    // switch.
    const Row rows[] = {
        {true, true, false, {"stopTrackpad", "startAutoFocus", "stopWindowSwitcherObservation"}},
        {false, true, true, {"startTrackpad", "stopAutoFocus", "startWindowSwitcherObservation"}},
        {false, false, false, {"stopTrackpad", "stopAutoFocus", "stopWindowSwitcherObservation"}},
    };
    for (const auto& row : rows) {
        auto& s = make();
        s.lastAppliedConfiguration.general.enableAutoFocusOnWindowClose = row.autoFocus;
        s.lastAppliedConfiguration.general.enableTrackpadGestures = row.trackpad;
        s.lastAppliedConfiguration.windowSwitcher.enabled = row.switcher;
        s.applyListeningState();
        ASSERT_GE(fake->calls.size(), 3u);
        // The three calls compared come last in each case, after calls that differ between rows.
        // The size assertion above keeps end() - 3 inside the vector.
        std::vector<std::string> tail(fake->calls.end() - 3, fake->calls.end());
        EXPECT_EQ(tail, row.tail);
        // The switcher is cancelled exactly when its feature is off, so a running switcher is not
        // interrupted by reapplying the state.
        EXPECT_EQ(fake->called("cancelWindowSwitcher"), !row.switcher);
        EXPECT_TRUE(fake->called("syncPointerSpeed"));
    }
}

TEST_F(ListeningTest, ATapWithoutPostingStartsThePollAndWarnsAtMostEvery15Seconds) {
    fake->postEvent = false;
    auto& s = make(); // warned once already
    // Fifteen seconds after the warning given in make() the next one is due, so the limit itself
    // already counts as elapsed. Clearing the recorder then leaves just the lines logged from here
    // on.
    clock().advance(15);
    FenroLog::clearFlightRecorder();
    // Stopped by hand so that the poll seen below must have been started by applyListeningState().
    s.stopPermissionPolling();
    s.applyListeningState();
    EXPECT_TRUE(s.isPermissionPolling());
    const std::string warning = "事件 Tap 启动未就绪（tapRunning=true, inputMonitoring=true, postEvent=false），保持权限轮询";
    EXPECT_EQ(logLines(warning).size(), 1u);
    // With the last warning at time t, this call comes at t + 10 and stays silent; the one after
    // the next advance comes at t + 16 and warns. The silent call must not move t, or the third
    // would be 6 seconds after it and silent too.
    clock().advance(10);
    s.applyListeningState();
    EXPECT_EQ(logLines(warning).size(), 1u);
    clock().advance(6);
    s.applyListeningState();
    EXPECT_EQ(logLines(warning).size(), 2u);
}

TEST_F(ListeningTest, AClockThatWentBackwardsWarnsAgainAtOnce) {
    double now = 500;
    auto opts = options();
    // Captured by reference, so assigning to the local variable moves the supervisor's time
    // directly, which makes a backward step possible.
    opts.uptimeProvider = [&now] { return now; };
    fake->postEvent = false;
    auto& s = make(std::move(opts)); // warned at 500
    FenroLog::clearFlightRecorder();
    s.applyListeningState();
    EXPECT_EQ(logLines("保持权限轮询").size(), 0u);
    // The elapsed time becomes 400 - 500 = -100. A plain test for at least 15 seconds would keep
    // the warning quiet until 515, so a negative difference has to count as due.
    now = 400;
    s.applyListeningState();
    EXPECT_EQ(logLines("保持权限轮询").size(), 1u);
}

TEST_F(ListeningTest, AFailedStartIsRecordedWhenTheEngineSaysSoOrInputMonitoringIsMissing) {
    // Set before make(), so the first start inside it already leaves the tap down.
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    auto& s = make();
    // A tap that is not up is not yet a failure: the reason stays empty until the engine's health
    // reports a failed start.
    EXPECT_EQ(s.lastListeningFailure, std::nullopt);
    fake->health.lastTapStartFailed = true;
    s.applyListeningState();
    EXPECT_EQ(s.lastListeningFailure, ListeningFailureReason::tapStartFailed);
    // Without a working tap the pointer speed is put back instead of being synchronised with the
    // configuration.
    EXPECT_TRUE(fake->called("restorePointerSpeedAsync"));
    EXPECT_FALSE(fake->called("syncPointerSpeed"));
}

TEST_F(ListeningTest, InputHealthIsIgnoredWhileSuspendedAndPresentedThroughTheDebounce) {
    auto& s = make();
    s.isSystemSuspended = true;
    fake->setTapLive(false);
    s.handleInputHealthChange();
    // The fake's tap is down, but the flag keeps its old value because the change is dropped
    // before the health is read into it.
    EXPECT_TRUE(s.isGestureTapRunning);

    s.isSystemSuspended = false;
    fake->inputMonitoring = false;
    s.handleInputHealthChange();
    // The flag and the presented status part here: the flag follows the health at once, while the
    // status waits out the debounce, which 1.6 seconds is enough to pass.
    EXPECT_FALSE(s.isGestureTapRunning);
    EXPECT_EQ(s.presentedListeningStatus(), Status::healthy); // held back by the debounce
    loop().runFor(1.6);
    EXPECT_EQ(s.presentedListeningStatus(), Status::unavailable);
}

TEST_F(ListeningTest, InputHealthWithEverythingReadyStopsThePollAndClearsTheMarks) {
    auto& s = make();
    // The poll and the mark are set by hand while the fake reports everything as ready, so one
    // health change has both to undo.
    s.startPermissionPolling();
    s.hasOpenedAccessibilitySettings = true;
    s.handleInputHealthChange();
    EXPECT_FALSE(s.isPermissionPolling());
    EXPECT_FALSE(s.hasOpenedAccessibilitySettings);
}

TEST_F(ListeningTest, ALostAccessibilityGrantRunsThePermissionCheck) {
    auto& s = make();
    fake->accessibility = false;
    // A missing accessibility grant takes another path than a lost tap: the change is handed to
    // the full permission check, whose result is presented without the debounce and which also
    // stops the gestures.
    s.handleInputHealthChange();
    EXPECT_FALSE(s.isAccessibilityGranted);
    EXPECT_EQ(s.presentedListeningStatus(), Status::missingAccessibility); // the check posts at once
    EXPECT_TRUE(fake->called("stopGestures"));
}

// ---- Permission poll ----------------------------------------------------------------------------

TEST_F(ListeningTest, ThePollTicksEvery1Point5SecondsUntilEverythingIsReady) {
    fake->accessibility = false;
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    auto& s = make();
    s.startPermissionPolling();
    // The ticks are counted from here: none at 1.49 s, the first by 1.51 s, the second by 3.01 s.
    // Both leave the poll running, as the fake still refuses accessibility.
    loop().runFor(1.49);
    EXPECT_FALSE(fake->called("refreshVoicePermissions"));
    loop().runFor(0.02);
    EXPECT_EQ(fake->count("refreshVoicePermissions"), 1);
    loop().runFor(1.5);
    EXPECT_EQ(fake->count("refreshVoicePermissions"), 2);
    EXPECT_TRUE(s.isPermissionPolling());

    // The fake now grants access and lets a start succeed, but the supervisor learns of it on the
    // third tick, at 4.5 s. That tick does the check, starts the tap and ends the poll.
    fake->accessibility = true;
    fake->tapComesUpOnStart = true;
    loop().runFor(1.5);
    EXPECT_TRUE(s.isAccessibilityGranted);
    EXPECT_TRUE(s.isGestureTapRunning);
    EXPECT_FALSE(s.isPermissionPolling());
    EXPECT_FALSE(logLines("系统权限已生效，事件监听已启动").empty());
    // Six seconds would hold four more ticks, so a count still at three shows that the timer is
    // gone and not just that the flag was cleared.
    loop().runFor(6);
    EXPECT_EQ(fake->count("refreshVoicePermissions"), 3);
}

TEST_F(ListeningTest, PausingWhilePollingStopsThePollOnTheNextTick) {
    fake->postEvent = false;
    auto& s = make();
    ASSERT_TRUE(s.isPermissionPolling());
    // Assigning the flag does not touch the timer. The poll is still pending and ends when its
    // tick, due after 1.5 seconds, finds listening switched off.
    s.isEnabled = false;
    loop().runFor(1.6);
    EXPECT_FALSE(s.isPermissionPolling());
    EXPECT_FALSE(logLines("系统权限检查已暂停（当前已暂停监听）").empty());
}

TEST_F(ListeningTest, APassiveSupervisorNeverPolls) {
    auto& s = make(options(false));
    fake->postEvent = false;
    s.startPermissionPolling();
    s.applyListeningState();
    s.markOpenedAccessibilitySettings();
    EXPECT_FALSE(s.isPermissionPolling());
    // An empty deadline covers more than the poll: none of the three calls left a timer of any
    // kind on the loop.
    EXPECT_EQ(loop().nextTimerDeadline(), std::nullopt);
}

TEST_F(ListeningTest, VisitingSystemSettingsMarksOnlyWhenSomethingIsMissing) {
    auto& s = make();
    s.handleWorkspaceActivation(std::string(ListeningSupervisor::systemSettingsBundleIdentifier));
    loop().runUntilIdle();
    EXPECT_FALSE(s.hasVisitedSystemSettingsWhileUnpermitted);
    EXPECT_FALSE(s.isPermissionPolling());
    // Scroll interpolation is stopped on an activation even when no permission is missing and
    // nothing is marked.
    EXPECT_EQ(fake->count("stopScrollInterpolation"), 1);

    // One missing grant, here posting, is enough for the visit to count. The returned mark is set
    // beforehand so that its clearing can be seen.
    s.isPostEventGranted = false;
    s.hasReturnedFromSystemSettings = true;
    s.handleWorkspaceActivation(std::string(ListeningSupervisor::systemSettingsBundleIdentifier));
    EXPECT_FALSE(s.hasVisitedSystemSettingsWhileUnpermitted); // marked on the next turn
    loop().runUntilIdle();
    EXPECT_TRUE(s.hasVisitedSystemSettingsWhileUnpermitted);
    EXPECT_FALSE(s.hasReturnedFromSystemSettings);
    EXPECT_TRUE(s.isPermissionPolling());

    s.handleWorkspaceActivation(std::string("org.example.editor"));
    s.handleWorkspaceActivation(std::nullopt);
    // Four activations, four stops: twice for the settings application, once for another one and
    // once without an identifier.
    EXPECT_EQ(fake->count("stopScrollInterpolation"), 4);
}

// ---- Stale permissions ----------------------------------------------------------------------------

TEST_F(ListeningTest, AStaleCandidateGetsExactlyOneReconnectAfterTwoSecondsAndIsConfirmed) {
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    auto& s = make();
    // The candidate and its timer already exist here, because make() found the permissions granted
    // but the tap down.
    ASSERT_TRUE(s.staleCandidateSinceUptime().has_value());
    EXPECT_TRUE(s.hasPendingStaleDebounce());
    loop().runFor(1.9);
    // The delay runs from make(): 1.9 s is still inside it, and 2.1 s is past it.
    EXPECT_EQ(fake->count("reconnectGestures"), 0);
    loop().runFor(0.2);
    EXPECT_EQ(fake->count("reconnectGestures"), 1);
    // The fake's tap stays down after the reconnect, and that is what turns the candidate into a
    // confirmed stale permission.
    EXPECT_TRUE(s.hasConfirmedDebouncedStale());
    EXPECT_TRUE(s.isPermissionStale());
    // The timer's refresh presented the status with the permission hint.
    ASSERT_FALSE(posted.empty());
    // Later evaluations (poll ticks, health changes) never reconnect again in this period.
    for (int i = 0; i < 5; ++i) {
        // The five rounds add 7.5 seconds, more than three times the delay, so a second timer
        // started by either call would have fired and raised the count.
        s.evaluateStalePermissions();
        s.handleInputHealthChange();
        loop().runFor(1.5);
    }
    EXPECT_EQ(fake->count("reconnectGestures"), 1);
    EXPECT_TRUE(s.isPermissionStale());
}

TEST_F(ListeningTest, AReconnectThatBringsTheTapBackEndsTheCandidate) {
    fake->tapComesUpOnStart = false;
    // The one difference from the previous test: the reconnect succeeds, so the candidate is
    // dropped instead of confirmed.
    fake->tapComesUpOnReconnect = true;
    fake->setTapLive(false);
    auto& s = make();
    loop().runFor(2.1);
    EXPECT_EQ(fake->count("reconnectGestures"), 1);
    EXPECT_TRUE(s.isGestureTapRunning);
    EXPECT_FALSE(s.hasConfirmedDebouncedStale());
    EXPECT_EQ(s.staleCandidateSinceUptime(), std::nullopt);
}

TEST_F(ListeningTest, TheTapComingUpDuringTheDebounceResetsAndALaterFailureStartsANewPeriod) {
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    auto& s = make();
    loop().runFor(1.0);
    // The flag is set directly; evaluating it then drops both the start time and the pending
    // timer.
    s.isGestureTapRunning = true;
    s.evaluateStalePermissions();
    EXPECT_EQ(s.staleCandidateSinceUptime(), std::nullopt);
    EXPECT_FALSE(s.hasPendingStaleDebounce());
    loop().runFor(0.5);
    s.isGestureTapRunning = false;
    const double start = clock().uptime();
    s.evaluateStalePermissions();
    // Exact equality holds because the clock does not move between reading it and the evaluation.
    EXPECT_EQ(s.staleCandidateSinceUptime(), start);
    // The first period began at 0 s and this one at 1.5 s. The check falls at 3.4 s, where a delay
    // counted from the first period would long have ended; the reconnect is due at 3.5 s.
    loop().runFor(1.9);
    EXPECT_EQ(fake->count("reconnectGestures"), 0);
    loop().runFor(0.2);
    EXPECT_EQ(fake->count("reconnectGestures"), 1);
}

TEST_F(ListeningTest, ARemainderBelowFiftyMillisecondsIsScheduledAsFifty) {
    fake->tapComesUpOnStart = false;
    fake->setTapLive(false);
    auto opts = options();
    opts.stalePermissionDebounceDelay = 0.01;
    auto& s = make(std::move(opts));
    // Stopping the poll leaves the debounce as the next deadline to be measured, and the reset
    // drops the candidate from make(), so the evaluation schedules a new timer at the current
    // time.
    s.stopPermissionPolling();
    s.resetStalePermissionTracking();
    s.evaluateStalePermissions();
    ASSERT_TRUE(s.hasPendingStaleDebounce());
    ASSERT_TRUE(loop().nextTimerDeadline().has_value());
    EXPECT_NEAR(*loop().nextTimerDeadline() - clock().uptime(), 0.05, 1e-9);
}

// ---- Permission check -----------------------------------------------------------------------------

TEST_F(ListeningTest, AGrantedAccessibilityClearsItsMarksAndKeepsReturnedWhileInputMonitoringIsPending) {
    fake->accessibility = false;
    auto& s = make();
    s.hasOpenedAccessibilitySettings = true;
    s.hasVisitedSystemSettingsWhileAXMissing = true;
    s.hasOpenedInputMonitoringSettings = true;
    s.hasReturnedFromSystemSettings = true;
    fake->accessibility = true;
    // Accessibility is back but input monitoring is not, so the check clears the accessibility
    // marks and keeps the returned mark. It still tries to start the gestures.
    fake->inputMonitoring = false;
    fake->tapComesUpOnStart = false;
    s.checkPermissions();
    EXPECT_FALSE(s.hasOpenedAccessibilitySettings);
    EXPECT_FALSE(s.hasVisitedSystemSettingsWhileAXMissing);
    EXPECT_TRUE(s.hasReturnedFromSystemSettings);
    EXPECT_TRUE(fake->called("startGestures"));
}

TEST_F(ListeningTest, AReadyCheckClearsEveryMarkForgetsTheRelaunchAttemptAndPostsOnlyOnChange) {
    auto& s = make();
    auto& defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults.setDouble(ListeningSupervisor::lastPermissionRelaunchAttemptKey, 1.8e9).has_value());
    s.didResetTCCPermissions = true;
    s.didRelaunchForPermissionsRecently = true;
    // The fake grants posting while the flag says otherwise, so the first check finds a change and
    // posts. The second finds the same state and must stay silent.
    s.isPostEventGranted = false; // moved: posting comes back
    s.startPermissionPolling();
    s.checkPermissions();
    EXPECT_FALSE(s.didResetTCCPermissions);
    EXPECT_FALSE(s.didRelaunchForPermissionsRecently);
    EXPECT_FALSE(defaults.contains(ListeningSupervisor::lastPermissionRelaunchAttemptKey));
    EXPECT_FALSE(s.isPermissionPolling());
    EXPECT_EQ(posted.size(), 1u);
    s.checkPermissions();
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ListeningTest, SwitchedOffTheCheckStopsThePollEvenWithPermissionsMissing) {
    fake->accessibility = false;
    auto& s = make();
    s.startPermissionPolling();
    // Without this line the missing accessibility would be a reason to keep polling; being
    // switched off outweighs it.
    s.isEnabled = false;
    s.checkPermissions();
    EXPECT_FALSE(s.isPermissionPolling());
}

// ---- Relaunch bookkeeping -------------------------------------------------------------------------

TEST(ListeningRelaunch, ARecentPermissionRelaunchCountsAndAMenuRestartDoesNot) {
    auto& defaults = platform::UserDefaults::standard();
    const double now = 1.8e9;
    using Env = std::function<std::optional<std::string>(const char*)>;
    const Env none = [](const char*) { return std::optional<std::string>(); };
    // Builds an environment lookup that knows two names and returns nothing for others. The reason
    // is captured by value, so the lookup stays valid after this call returns.
    const auto relaunch = [](std::string reason) {
        return Env([reason](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "FENRO_RELAUNCHING") return "1";
            if (std::string_view(name) == "FENRO_RELAUNCH_REASON") return reason;
            return std::nullopt;
        });
    };
    struct Row {
        const char* name;
        std::optional<double> attempt;
        bool isTest;
        Env environment;
        bool expected;
    };
    // The rows bracket a window of about 300 seconds that reaches both ways: 299 counts before and
    // after now, 301 does not. The test host flag silences the environment but not a stored
    // attempt, as the first two rows show. Either source is enough, so the last row passes on its
    // environment although its attempt is too old.
    const Row rows[] = {
        {"attempt 299 s ago", now - 299, true, none, true},
        {"attempt 299 s ahead", now + 299, true, none, true},
        {"attempt 301 s ago", now - 301, false, none, false},
        {"permission relaunch", std::nullopt, false, relaunch("permission"), true},
        {"menu restart", std::nullopt, false, relaunch("menu"), false},
        {"relaunch without a reason", std::nullopt, false, relaunch(""), false},
        {"permission relaunch in a test host", std::nullopt, true, relaunch("permission"), false},
        {"old attempt but a permission relaunch", now - 301, false, relaunch("permission"), true},
    };
    for (const auto& row : rows) {
        if (row.attempt) {
            ASSERT_TRUE(defaults.setDouble(ListeningSupervisor::lastPermissionRelaunchAttemptKey, *row.attempt).has_value());
        } else {
            // Removed so that an attempt stored by an earlier row cannot decide this one.
            ASSERT_TRUE(defaults.remove(ListeningSupervisor::lastPermissionRelaunchAttemptKey).has_value());
        }
        EXPECT_EQ(ListeningSupervisor::relaunchedForPermissionsRecently(defaults, now, row.isTest, row.environment),
                  row.expected)
            << row.name;
    }
    ASSERT_TRUE(defaults.remove(ListeningSupervisor::lastPermissionRelaunchAttemptKey).has_value());
}

TEST_F(ListeningTest, TheStoredSwitchIsReadOnlyWhenItIsABoolean) {
    auto& defaults = platform::UserDefaults::standard();
    auto& s = make();
    ASSERT_TRUE(defaults.setBool(ListeningSupervisor::listeningEnabledKey, false).has_value());
    s.restoreListeningSwitch(false);
    EXPECT_FALSE(s.isEnabled);
    // Text that reads like a boolean is not accepted as one. The argument then decides: false
    // switches listening on, true leaves it off.
    ASSERT_TRUE(defaults.setString(ListeningSupervisor::listeningEnabledKey, "false").has_value());
    s.restoreListeningSwitch(false);
    EXPECT_TRUE(s.isEnabled);
    s.restoreListeningSwitch(true);
    EXPECT_FALSE(s.isEnabled);
    EXPECT_EQ(defaults.stringValue(ListeningSupervisor::listeningEnabledKey), "false"); // not written back
    ASSERT_TRUE(defaults.remove(ListeningSupervisor::listeningEnabledKey).has_value());

    // Built from default options, this supervisor stays off after the same call that switched the
    // other one on, and reading the initial grants leaves accessibility as not granted.
    ListeningSupervisor passive(ListeningSupervisorOptions{});
    passive.restoreListeningSwitch(false);
    passive.readInitialGrants();
    EXPECT_FALSE(passive.isEnabled);
    EXPECT_FALSE(passive.isAccessibilityGranted);
    EXPECT_TRUE(passive.isPostEventGranted);
}

// Both bad delays must not reach a timer. A comparison with NaN is false, so a test for below zero
// alone would let it through. With the status delay at zero, the recovering state is presented by
// the very refresh that sees it.
TEST(ListeningDelays, NegativeAndNotANumberDelaysBecomeZero) {
    // A zero debounce presents a drop at once.
    ListeningSupervisor s({.statusUnhealthyDebounceDelay = -1, .stalePermissionDebounceDelay = std::nan("")});
    s.isAccessibilityGranted = true;
    s.isGestureTapRunning = true;
    s.establishInitialStatus();
    s.isGestureTapRecovering = true;
    s.refreshListeningStatus(std::nullopt, true, false, false, std::nullopt);
    EXPECT_EQ(s.presentedListeningStatus(), ListeningUIStatus::recovering);
}

} // namespace
} // namespace morvane::app::testing
