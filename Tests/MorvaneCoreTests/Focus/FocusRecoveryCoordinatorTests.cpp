/*
 * Checks how focus moves on when the front window or application goes away. A request or a system
 * event opens a session, timed attempts search for a candidate, and a found target is activated
 * under a lease, the `stillWanted` callback that has to hold until the end. User input, a newer
 * explicit request, another application in front or a stop invalidates that lease. The tests
 * answer each search and activation by hand, so they can place such a change between any two
 * steps.
 */
#include "FakeScheduler.hpp"

#include "MorvaneCore/Windows/FocusRecoveryCoordinator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

using testing::FakeScheduler;

// A process is named by its pid together with its launch time.
const FocusRecoveryProcess editor{10, 1.7e9};
const FocusRecoveryProcess browser{20, 1.7e9 + 5};
const FocusRecoveryTarget browserWindow{browser, 77};

// The coordinator over a fake system: the test is the main thread, the scheduler the clock and
// the timers; searches and activations wait for the test to answer them.
struct Rig {
    FakeScheduler scheduler;
    std::optional<FocusRecoveryProcess> front = editor;
    // Five input counters, equal at first. The tests raise a single one, either index 3 or index
    // 0, and that is enough to count as user input.
    std::vector<std::uint32_t> input{1, 1, 1, 1, 1};
    WindowPresence presence = WindowPresence::empty;
    struct Search {
        std::set<std::uint32_t> windows;
        std::set<platform::ProcessID> pids;
        std::function<bool()> stillWanted;
        std::function<void(std::optional<FocusRecoveryTarget>)> completion;
    };
    std::vector<Search> searches;
    // Shared between the rig and the timer handed back for it, so a cancel made through that timer
    // can be counted here.
    struct Activation {
        FocusRecoveryTarget target;
        std::function<bool()> stillWanted;
        std::function<void(bool)> completion;
        int cancels = 0;
    };
    std::vector<std::shared_ptr<Activation>> activations;
    std::function<void(FocusRecoveryEvent)> handler;
    // Declared last, so this handle is released before the members that its callbacks point at.
    std::shared_ptr<FocusRecoveryCoordinator> coordinator;

    Rig() {
        FocusRecoveryEnvironment io;
        io.now = scheduler.clock();
        io.front = [this] { return front; };
        io.input = [this] { return input; };
        // Runs main-thread work at once, so the effects of a call can be checked on the next line.
        io.main = [](std::function<void()> w) { w(); };
        io.later = scheduler.laterFunction();
        io.install = [this](std::function<void(FocusRecoveryEvent)> h) {
            handler = std::move(h);
            // Stopping the service runs this cleanup, and an empty handler then shows that the
            // observation has ended.
            return std::function<void()>([this] { handler = nullptr; });
        };
        io.context = [this] { return FocusRecoveryContext{.front = front, .presence = presence}; };
        io.candidate = [this](auto windows, auto pids, double, auto stillWanted, auto completion) {
            searches.push_back({windows, pids, stillWanted, completion});
        };
        // Targets always remain current here, so a refused activation in these tests comes from
        // the lease or the session.
        io.targetCurrent = [](const FocusRecoveryTarget&) { return true; };
        io.activate = [this](FocusRecoveryTarget target, double, FocusRecoveryContext, auto stillWanted, auto completion) {
            auto a = std::make_shared<Activation>(Activation{target, stillWanted, completion});
            activations.push_back(a);
            return WindowFocusTimer{[a] { ++a->cancels; }};
        };
        coordinator = FocusRecoveryCoordinator::create(std::move(io));
        // With main work run in place, the install finishes here and `handler` is set before a
        // test body begins.
        coordinator->service().start();
    }
    // An explicit request that reports a vacancy and the window to leave out of the search.
    // check() below is the implicit kind, which reports neither.
    void vacate(std::optional<std::uint32_t> window = 5) {
        coordinator->schedule(true, window, std::nullopt, FocusRecoveryCoordinator::eventDelays());
    }
    void check() { coordinator->schedule(false, std::nullopt, std::nullopt, FocusRecoveryCoordinator::eventDelays()); }
};

TEST(FocusRecoveryCoordinatorTest, AVacancyIsFilledByTheCandidateOnce) {
    Rig rig;
    rig.vacate(5);
    EXPECT_TRUE(rig.searches.empty()) << "nothing before the first delay";
    rig.scheduler.advance(0.05);
    ASSERT_EQ(rig.searches.size(), 1u);
    EXPECT_EQ(rig.searches[0].windows, std::set<std::uint32_t>{5});
    rig.scheduler.advance(0.1);
    EXPECT_EQ(rig.searches.size(), 1u) << "a busy session does not search twice";
    rig.searches[0].completion(browserWindow);
    ASSERT_EQ(rig.activations.size(), 1u);
    EXPECT_EQ(rig.activations[0]->target, browserWindow);
    // Until now the editor was in front. The lease must accept the target as well, or the
    // activation would invalidate itself by succeeding.
    rig.front = browser; // the target came forward: the lease accepts it
    EXPECT_TRUE(rig.activations[0]->stillWanted());
    rig.activations[0]->completion(true);
    EXPECT_FALSE(rig.coordinator->hasSession());
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.searches.size(), 1u);
}

TEST(FocusRecoveryCoordinatorTest, UserInputBetweenSchedulingAndTheAttemptAborts) {
    Rig rig;
    rig.vacate();
    ASSERT_TRUE(rig.coordinator->hasSession());
    // The counters are compared with those taken when the request was scheduled, so input before
    // the first attempt already ends the session without a search.
    rig.input[3] += 1; // a key press
    rig.scheduler.advance(0.05);
    EXPECT_TRUE(rig.searches.empty());
    EXPECT_FALSE(rig.coordinator->hasSession());
    rig.check(); // the vacancy and the exclusions were forgotten: an implicit check finds nothing to do
    EXPECT_TRUE(rig.coordinator->hasSession());
    rig.scheduler.advance(2);
    EXPECT_TRUE(rig.searches.empty());
}

TEST(FocusRecoveryCoordinatorTest, InputDuringTheSearchInvalidatesTheLease) {
    Rig rig;
    rig.vacate();
    rig.scheduler.advance(0.05);
    ASSERT_EQ(rig.searches.size(), 1u);
    EXPECT_TRUE(rig.searches[0].stillWanted());
    rig.input[0] += 1;
    EXPECT_FALSE(rig.searches[0].stillWanted());
    // A target was found, but the lease no longer holds when the result arrives: nothing is
    // activated, and the session ends without a retry.
    rig.searches[0].completion(browserWindow);
    EXPECT_TRUE(rig.activations.empty());
    EXPECT_FALSE(rig.coordinator->hasSession());
}

TEST(FocusRecoveryCoordinatorTest, TwoImplicitChecksCloseTogetherMakeOne) {
    {
        Rig rig; // after a vacancy, the first check's session still runs when the second arrives
        rig.handler(FocusRecoveryEvent::windowDestroyed());
        ASSERT_TRUE(rig.coordinator->hasSession());
        // The search begun at 0.05 s is still unanswered, so the session is alive when the second
        // check arrives.
        rig.scheduler.advance(0.2);
        rig.check();
        rig.scheduler.advance(0.0);
        EXPECT_EQ(rig.searches.size(), 1u) << "one session, one search";
    }
    {
        Rig rig; // the first session ended; the 0.25 s spacing still drops the second
        rig.handler(FocusRecoveryEvent::windowDestroyed());
        rig.scheduler.advance(0.05);
        ASSERT_EQ(rig.searches.size(), 1u);
        rig.searches[0].completion(std::nullopt); // nothing found: the session ends
        ASSERT_FALSE(rig.coordinator->hasSession());
        // This makes 0.05 + 0.15 = 0.2 s since the first check, still inside the 0.25 s spacing,
        // so the check that follows is dropped although no session is running.
        rig.scheduler.advance(0.15);
        rig.check();
        EXPECT_FALSE(rig.coordinator->hasSession());
        rig.scheduler.advance(0.1); // 0.3 s after the first: accepted
        rig.check();
        EXPECT_TRUE(rig.coordinator->hasSession());
    }
}

TEST(FocusRecoveryCoordinatorTest, AnExplicitRequestSupersedesTheRunningSession) {
    Rig rig;
    rig.vacate(5);
    rig.scheduler.advance(0.05);
    ASSERT_EQ(rig.searches.size(), 1u);
    auto oldWanted = rig.searches[0].stillWanted;
    rig.vacate(6);
    EXPECT_FALSE(oldWanted()) << "the old session's lease is deactivated";
    rig.searches[0].completion(browserWindow);
    EXPECT_TRUE(rig.activations.empty()) << "the old search's result is stale";
    rig.scheduler.advance(0.05);
    ASSERT_EQ(rig.searches.size(), 2u);
    // The exclusions add up across requests: window 5 from the replaced session stays excluded
    // beside window 6, or the search could pick a window that has just gone away.
    EXPECT_EQ(rig.searches[1].windows, (std::set<std::uint32_t>{5, 6}));
    rig.check(); // an implicit check never replaces a running session
    EXPECT_TRUE(rig.searches[1].stillWanted());
}

TEST(FocusRecoveryCoordinatorTest, StopWhileActivatingIgnoresTheLateCompletion) {
    Rig rig;
    rig.vacate();
    rig.scheduler.advance(0.05);
    rig.searches.at(0).completion(browserWindow);
    ASSERT_EQ(rig.activations.size(), 1u);
    rig.coordinator->service().stop();
    EXPECT_FALSE(rig.activations[0]->stillWanted()) << "the epoch moved: the lease is invalid at once";
    EXPECT_EQ(rig.activations[0]->cancels, 1) << "the uninstall ends the session and cancels the activation";
    EXPECT_FALSE(rig.handler) << "the observation was stopped";
    // A failed activation normally leads to another attempt. After the stop the result must be
    // ignored, so the 3 s that follow bring no new search.
    rig.activations[0]->completion(false);
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.searches.size(), 1u);
    rig.vacate();
    EXPECT_FALSE(rig.coordinator->hasSession()) << "stopped: requests do nothing";
}

TEST(FocusRecoveryCoordinatorTest, NoCandidateEndsTheSession) {
    Rig rig;
    rig.vacate();
    rig.scheduler.advance(0.05);
    // An empty result is final for the session: the remaining delays are dropped and not used to
    // search again.
    rig.searches.at(0).completion(std::nullopt);
    EXPECT_FALSE(rig.coordinator->hasSession());
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.searches.size(), 1u);
}

TEST(FocusRecoveryCoordinatorTest, AFailedActivationIsRetriedByALaterAttempt) {
    Rig rig;
    rig.vacate();
    rig.scheduler.advance(0.05);
    rig.searches.at(0).completion(browserWindow);
    rig.activations.at(0)->completion(false);
    EXPECT_TRUE(rig.coordinator->hasSession());
    // In contrast to an empty search, a failed activation keeps the session. The next attempt
    // comes by 0.05 + 0.11 = 0.16 s and searches afresh.
    rig.scheduler.advance(0.11);
    EXPECT_EQ(rig.searches.size(), 2u);
}

TEST(FocusRecoveryCoordinatorTest, AVisibleWindowLeavesFocusAloneUntilTheDeadline) {
    Rig rig;
    // A visible window holds back the search at each attempt but does not end the session, which
    // lasts until its deadline.
    rig.presence = WindowPresence::visible;
    rig.vacate();
    rig.scheduler.advance(1.2);
    EXPECT_TRUE(rig.searches.empty());
    EXPECT_TRUE(rig.coordinator->hasSession());
    rig.scheduler.advance(1.0);
    EXPECT_FALSE(rig.coordinator->hasSession()) << "ended at the request's time + 1.2 + 1.0";
}

TEST(FocusRecoveryCoordinatorTest, AnotherApplicationInFrontEndsIt) {
    Rig rig;
    rig.vacate();
    // The event alone ends the session, since `front` in the rig still names the editor.
    rig.handler(FocusRecoveryEvent::activated(browser));
    EXPECT_FALSE(rig.coordinator->hasSession());
    rig.vacate();
    // An activation by an unidentified process ends the session just as a known one does.
    rig.handler(FocusRecoveryEvent::activated(std::nullopt));
    EXPECT_FALSE(rig.coordinator->hasSession());
}

TEST(FocusRecoveryCoordinatorTest, TerminationOfTheFrontProcessExcludesIt) {
    Rig rig;
    // No vacancy is requested here: the end of the front process opens the session by itself and
    // puts its pid among the exclusions.
    rig.handler(FocusRecoveryEvent::processTerminated(editor));
    rig.scheduler.advance(0.05);
    ASSERT_EQ(rig.searches.size(), 1u);
    EXPECT_EQ(rig.searches[0].pids, std::set<platform::ProcessID>{10});
    Rig other; // a background process that is none of front, origin or vacancy: ignored
    other.handler(FocusRecoveryEvent::processTerminated(browser));
    EXPECT_FALSE(other.coordinator->hasSession());
}

TEST(FocusRecoveryCoordinatorTest, DelaysAreSanitised) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays({}), std::nullopt);
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays(std::vector<double>(33, 0.1)), std::nullopt);
    // One unusable value rejects the whole list and is not merely dropped; the valid 0.1 does not
    // save it.
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays({0.1, nan}), std::nullopt);
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays({-0.1}), std::nullopt);
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays({4.1}), std::nullopt);
    // A usable list comes back in ascending order without duplicates, so no two attempts share a
    // time.
    EXPECT_EQ(FocusRecoveryCoordinator::sanitizedDelays({0.3, 0.05, 0.3}), (std::vector<double>{0.05, 0.3}));
    Rig rig;
    rig.front = std::nullopt;
    rig.vacate();
    EXPECT_FALSE(rig.coordinator->hasSession()) << "no front process: nothing happens";
}

} // namespace
} // namespace morvane
