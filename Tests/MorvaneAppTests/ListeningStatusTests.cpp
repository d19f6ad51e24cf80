/*
 * Tests which status the listening supervisor derives from its inputs, the reason it gives for a
 * change, and when that change is shown. Tests set the supervisor's fields directly and call
 * `refreshListeningStatus`, which compares the derived status with the presented one and either
 * presents it, holds it back or leaves things alone. A drop from healthy can wait for a debounce
 * on the virtual loop, so those tests move time on by hand. Presented changes are then read from
 * three places: the transition log, the posted notifications and the recorded calls.
 */
#include "ListeningFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

using Status = ListeningUIStatus;
using Reason = ListeningStatusTransitionReason;

// Names must survive the way to text and back, and matching is exact: "Healthy" with a capital and
// the empty text give nothing. Failure reasons use underscores, unlike the statuses.
TEST(ListeningStatusNames, RawTextsRoundTripAndRefuseOthers) {
    for (auto status : {Status::healthy, Status::paused, Status::missingAccessibility, Status::recovering,
                        Status::needsRelaunch, Status::unavailable}) {
        EXPECT_EQ(listeningUIStatusFromString(toString(status)), status);
    }
    EXPECT_EQ(toString(Status::missingAccessibility), "missingAccessibility");
    EXPECT_EQ(listeningUIStatusFromString("Healthy"), std::nullopt);
    EXPECT_EQ(listeningStatusTransitionReasonFromString("wakeReconnect"), Reason::wakeReconnect);
    EXPECT_EQ(listeningStatusTransitionReasonFromString(""), std::nullopt);
    EXPECT_EQ(toString(ListeningFailureReason::tapStartFailed), "tap_start_failed");
}

TEST_F(ListeningTest, ComputeListeningStatusTakesTheFirstMatchingRule) {
    struct Row {
        const char* name;
        bool enabled, accessibility, inputMonitoring, postEvent, running, recovering, suspended;
        Status expected;
    };
    // Several rows have more than one rule applying, which fixes the order: paused, missing
    // accessibility, suspended, recovering, and then the tap. A running tap without the posting
    // grant needs a relaunch; a stopped tap needs one when input monitoring is granted and is
    // otherwise unavailable.
    const Row rows[] = {
        {"paused wins over suspension", false, true, true, true, true, false, true, Status::paused},
        {"paused wins over a missing grant", false, false, false, false, false, false, false, Status::paused},
        {"accessibility missing while suspended", true, false, true, true, true, false, true, Status::missingAccessibility},
        {"suspension", true, true, true, true, true, false, true, Status::recovering},
        {"recovering even while running", true, true, true, true, true, true, false, Status::recovering},
        {"running without posting needs a relaunch", true, true, true, false, true, false, false, Status::needsRelaunch},
        {"not running with input monitoring needs a relaunch", true, true, true, true, false, false, false,
         Status::needsRelaunch},
        {"not running without input monitoring", true, true, false, true, false, false, false, Status::unavailable},
        {"everything in place", true, true, true, true, true, false, false, Status::healthy},
    };
    auto& s = make();
    // One supervisor serves all rows; each row overwrites all seven inputs, so nothing carries
    // over from the row before.
    for (const auto& row : rows) {
        s.isEnabled = row.enabled;
        s.isAccessibilityGranted = row.accessibility;
        s.isInputMonitoringGranted = row.inputMonitoring;
        s.isPostEventGranted = row.postEvent;
        s.isGestureTapRunning = row.running;
        s.isGestureTapRecovering = row.recovering;
        s.isSystemSuspended = row.suspended;
        EXPECT_EQ(s.computeListeningStatus(), row.expected) << row.name;
    }
}

TEST_F(ListeningTest, TransitionReasonFollowsTheNewStatusTheHintAndTheWakeWindowOnTheInjectedClock) {
    auto& s = make();
    // The new status outranks the hint here: healthy gives its own reason even when the hint says
    // permission.
    EXPECT_EQ(s.transitionReason(Status::healthy, Reason::permission), Reason::healthy);
    EXPECT_EQ(s.transitionReason(Status::paused, std::nullopt), Reason::paused);
    // A missing grant is the reason whatever the hint says, so the tapDisabled hint is dropped.
    EXPECT_EQ(s.transitionReason(Status::missingAccessibility, Reason::tapDisabled), Reason::permission);
    EXPECT_EQ(s.transitionReason(Status::needsRelaunch, std::nullopt), Reason::permission);
    EXPECT_EQ(s.transitionReason(Status::unavailable, Reason::permission), Reason::permission);
    EXPECT_EQ(s.transitionReason(Status::recovering, Reason::wakeReconnect), Reason::wakeReconnect);
    // For unavailable a hint is used if it can explain a drop, as permission does two lines up.
    // Healthy cannot, so the reason falls back to tapDisabled.
    EXPECT_EQ(s.transitionReason(Status::unavailable, Reason::healthy), Reason::tapDisabled);

    // A reconnect after wake, then the same drop 4 s and 6 s later on the virtual clock.
    s.isSystemSuspended = true;
    s.reconnectAfterWake("wake");
    // At 4 s the drop is still put down to the wake, at 4 + 2 = 6 s no longer, so the window ends
    // somewhere between the two.
    clock().advance(4);
    EXPECT_EQ(s.transitionReason(Status::unavailable, std::nullopt), Reason::wakeReconnect);
    clock().advance(2);
    EXPECT_EQ(s.transitionReason(Status::unavailable, std::nullopt), Reason::tapDisabled);
    // With the wake window over, a missing input monitoring grant explains the drop better than a
    // disabled tap does.
    s.isInputMonitoringGranted = false;
    EXPECT_EQ(s.transitionReason(Status::unavailable, std::nullopt), Reason::permission);
}

TEST_F(ListeningTest, TheTransitionLogKeepsTheLast24AndLogsEachChange) {
    auto& s = make();
    // 25 records against room for 24: the one for i = 0 must drop out, and it alone carries the
    // permission reason. Odd values of i go from healthy to unavailable, which is the direction
    // looked for in the log below.
    for (int i = 0; i < 25; ++i) {
        s.recordStatusTransition(i % 2 ? Status::healthy : Status::unavailable, i % 2 ? Status::unavailable : Status::healthy,
                                 i == 0 ? Reason::permission : Reason::tapDisabled);
    }
    ASSERT_EQ(s.recentStatusTransitions().size(), 24u);
    // The first (the only one with reason permission) is gone.
    for (const auto& t : s.recentStatusTransitions()) EXPECT_EQ(t.reason, Reason::tapDisabled);
    EXPECT_FALSE(logLines("status pill healthy -> unavailable reason=tapDisabled").empty());

    const ListeningStatusTransition a{1.0, Status::healthy, Status::paused, Reason::paused};
    auto b = a;
    EXPECT_EQ(a, b);
    // The timestamp takes part in the comparison, so two otherwise equal transitions at different
    // times are not equal.
    b.timestamp = 2.0;
    EXPECT_NE(a, b);
}

TEST_F(ListeningTest, DiagnosticSummaryIsNoneWhenEmptyAndShowsAtMostTheNewestEntries) {
    auto& s = make();
    // Bringing the supervisor to its first status records no transition, so a fresh one has
    // nothing to list.
    EXPECT_EQ(s.diagnosticStatusTransitionsSummary(8), "none");
    s.recordStatusTransition(Status::healthy, Status::paused, Reason::paused);
    s.recordStatusTransition(Status::paused, Status::healthy, Reason::healthy);
    // A limit of 0 behaves like 1: the newest entry is still shown, not "none".
    EXPECT_EQ(s.diagnosticStatusTransitionsSummary(0), "paused->healthy(healthy)");
    EXPECT_EQ(s.diagnosticStatusTransitionsSummary(1), "paused->healthy(healthy)");
    s.recordStatusTransition(Status::healthy, Status::recovering, Reason::wakeReconnect);
    // Oldest first, each change as from->to(reason), joined by ";" with nothing else.
    EXPECT_EQ(s.diagnosticStatusTransitionsSummary(2), "paused->healthy(healthy);healthy->recovering(wakeReconnect)");
    // A limit above the number of entries lists all three without padding.
    EXPECT_EQ(s.diagnosticStatusTransitionsSummary(8),
              "healthy->paused(paused);paused->healthy(healthy);healthy->recovering(wakeReconnect)");
}

// The drop from healthy: delayed only when the debounce is allowed, and the newest hint wins.
TEST_F(ListeningTest, OnlyADropFromHealthyToRecoveringOrUnavailableIsDebounced) {
    auto& s = make();
    ASSERT_EQ(s.presentedListeningStatus(), Status::healthy);
    s.isInputMonitoringGranted = false; // a tap that is down shows as unavailable
    s.isGestureTapRunning = false;

    // The arguments are the hint, whether a drop may be debounced, whether a notification may be
    // posted, whether to post an unchanged status, and the user info. Here the drop is held back:
    // healthy stays presented while the deadline runs.
    s.refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
    EXPECT_EQ(s.presentedListeningStatus(), Status::healthy);
    EXPECT_TRUE(s.hasPendingUnhealthyDebounce());
    EXPECT_TRUE(posted.empty());

    // The drop began at 0 and is reported again at 1.0 s. It is still hidden at 1.49 s and shown
    // at 1.51 s, so the 1.5 s count from the first report; a restarted wait would last until 2.5
    // s.
    clock().advance(1.0);
    loop().runUntilIdle();
    s.refreshListeningStatus(Reason::tapDisabled, true, true, false, std::nullopt); // keeps the first deadline
    loop().runFor(0.49);
    EXPECT_EQ(s.presentedListeningStatus(), Status::healthy);
    loop().runFor(0.02);
    EXPECT_EQ(s.presentedListeningStatus(), Status::unavailable);
    // Two reports of the same drop make one transition and one notification.
    ASSERT_EQ(s.recentStatusTransitions().size(), 1u);
    EXPECT_EQ(s.recentStatusTransitions()[0].reason, Reason::tapDisabled); // the newest hint
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_FALSE(s.hasPendingUnhealthyDebounce());
}

TEST_F(ListeningTest, ADipThatResolvesWithinTheDebounceIsNeverShown) {
    auto& s = make();
    s.isGestureTapRecovering = true;
    s.refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
    EXPECT_TRUE(s.hasPendingUnhealthyDebounce());
    s.isGestureTapRecovering = false;
    // The status is healthy again before the deadline, and this refresh is what cancels the
    // pending change.
    s.refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
    EXPECT_FALSE(s.hasPendingUnhealthyDebounce());
    // Runs well past the 1.5 s deadline, so a timer left behind would have shown itself.
    loop().runFor(3);
    EXPECT_EQ(s.presentedListeningStatus(), Status::healthy);
    EXPECT_TRUE(s.recentStatusTransitions().empty());
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(logLines("transient listening dip resolved within debounce window; keeping healthy").empty());
}

TEST_F(ListeningTest, ChangesOtherThanADropFromHealthyArePresentedAtOnce) {
    struct Row {
        const char* name;
        bool allowDebounce;
        bool pauseFirst; // start from paused rather than healthy
        Status expected;
    };
    const Row rows[] = {
        {"debounce not allowed", false, false, Status::recovering},
        {"from paused to recovering", true, true, Status::recovering},
    };
    for (const auto& row : rows) {
        // A new supervisor for each row, so a status presented in the first row cannot influence
        // the second.
        auto& s = make();
        if (row.pauseFirst) {
            s.isEnabled = false;
            // Presents paused first, without posting. Listening is then enabled again but not
            // refreshed, so the next refresh starts from paused although the inputs no longer say
            // so.
            s.refreshListeningStatus(Reason::paused, false, false, false, std::nullopt);
            s.isEnabled = true;
        }
        s.isGestureTapRecovering = true;
        s.refreshListeningStatus(std::nullopt, row.allowDebounce, true, false, std::nullopt);
        EXPECT_EQ(s.presentedListeningStatus(), row.expected) << row.name;
        EXPECT_FALSE(s.hasPendingUnhealthyDebounce()) << row.name;
    }
}

TEST_F(ListeningTest, AnUnchangedStatusPostsOnlyWhenForcedOrCarryingUserInfo) {
    auto& s = make();
    s.refreshListeningStatus(std::nullopt, false, true, false, std::nullopt);
    EXPECT_TRUE(posted.empty());
    // Forcing does not override the posting flag: with posting off, nothing goes out.
    s.refreshListeningStatus(std::nullopt, false, false, true, std::nullopt);
    EXPECT_TRUE(posted.empty());
    // Same status and same inputs as in the first call; the force flag alone makes this one post.
    s.refreshListeningStatus(std::nullopt, false, true, true, std::nullopt);
    ASSERT_EQ(posted.size(), 1u);
    s.lastListeningFailure = ListeningFailureReason::tapStartFailed;
    // Not forced and still healthy, but the user info is news of its own and must reach the
    // observers. It is built from the failure set just above, whose text arrives under "reason".
    s.refreshListeningStatus(std::nullopt, false, true, false, s.failureUserInfo());
    ASSERT_EQ(posted.size(), 2u);
    const auto* reason = posted[1].value<std::string>("reason");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(*reason, "tap_start_failed");
    // The sender is the supervisor's own address, by which observers can tell one supervisor from
    // another.
    EXPECT_EQ(posted[1].object, platform::NotificationObject(static_cast<const void*>(supervisor.get())));
    // One menu update for each of the two posts and none for the two silent refreshes.
    EXPECT_EQ(fake->count("updateStatusMenu"), 2);
    // Posting an unchanged status is not a transition, so the log stays empty.
    EXPECT_TRUE(s.recentStatusTransitions().empty());
}

TEST_F(ListeningTest, ADebounceThatFiresAfterTheSupervisorIsGoneDoesNothing) {
    auto& s = make();
    s.isGestureTapRecovering = true;
    s.refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
    // Destroys the supervisor while the debounce is pending. The timer's deadline still passes in
    // the loop, and its callback must not touch the destroyed object; from here on `s` may not be
    // used either, so the check reads the fixture's `posted`.
    supervisor.reset();
    loop().runFor(3);
    EXPECT_TRUE(posted.empty());
}

} // namespace
} // namespace morvane::app::testing
