/*
 * Drives the window snapshot's tracker by hand on a virtual clock and checks when it reads, when
 * it rests and when it posts its health. Pointer notes and the idle tick move it between two
 * states: awake with a check armed, and at rest with the snapshot held and no timer. Tracking
 * outlives a single test, so the fixture resets it before and after each one. The last two tests
 * ask whether the front application is excluded, from several threads, and check that a kept
 * answer gives way when the configuration or that application changes.
 */
#include "DeliveryFixture.hpp"

#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "MorvaneCore/Windows/FrontmostExclusion.hpp"

#include "Platform/Host/NotificationCenter.hpp"

#include <thread>

namespace morvane {
namespace {

class InputWindowTrackingTest : public testing::DeliveryFixture {
public:
    void SetUp() override {
        DeliveryFixture::SetUp();
        resetInputWindowTrackingForTesting();
        // Added after the reset, so the count starts from a tracker already reset. The block
        // captures this fixture, which is why the token is kept for removal.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(inputHealthChangedNotification), std::nullopt, [this](const platform::Notification&) { ++healthPosts; });
    }
    void TearDown() override {
        // Removed first, so that nothing posted by the reset or the base teardown reaches the
        // counter.
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        resetInputWindowTrackingForTesting();
        DeliveryFixture::TearDown();
    }
    // Runs the loop until a snapshot at most 0.5 s old can be had without the idle hold. A failed
    // assertion here leaves only this helper; the test itself goes on.
    void waitForSnapshot() {
        ASSERT_TRUE(loop().runUntil([] { return InputWindowCache::shared().cachedSnapshot(false, 0.5) != nullptr; }));
    }
    platform::NotificationCenter::Token token;
    int healthPosts = 0;
};

TEST_F(InputWindowTrackingTest, SessionTokens) {
    startInputWindowTracking(7, false);
    auto state = inputWindowTrackingState();
    EXPECT_TRUE(state.trackingActive);
    EXPECT_EQ(state.trackingSessionToken, 7u);
    EXPECT_TRUE(state.hasIdleTimer);
    EXPECT_EQ(state.observerCount, 2u) << "workspace and screen parameters";
    startInputWindowTracking(5, false);
    EXPECT_EQ(inputWindowTrackingState().trackingSessionToken, 7u) << "a stale start is ignored";
    EXPECT_FALSE(stopInputWindowTracking(5));
    // A higher token takes over without a stop in between, and from then on only its own stop
    // counts.
    startInputWindowTracking(9, false);
    EXPECT_EQ(inputWindowTrackingState().trackingSessionToken, 9u);
    EXPECT_FALSE(stopInputWindowTracking(7)) << "the old session no longer owns tracking";
    EXPECT_TRUE(stopInputWindowTracking(9));
    state = inputWindowTrackingState();
    EXPECT_FALSE(state.trackingActive);
    EXPECT_FALSE(state.hasIdleTimer);
    EXPECT_EQ(state.observerCount, 0u);
    EXPECT_FALSE(stopInputWindowTracking(9));
    // The highest token outlives its session: this state was taken after the stop and still says
    // 9.
    EXPECT_EQ(state.highestTrackingSessionToken, 9u);
    // Forced, with a token below the highest seen. The token is not recorded, so a stop that gives
    // the same 1 finds nothing to match.
    startInputWindowTracking(1, true);
    EXPECT_FALSE(inputWindowTrackingState().trackingSessionToken) << "a forced start has no owner";
    EXPECT_FALSE(stopInputWindowTracking(1));
}

TEST_F(InputWindowTrackingTest, AnIdlePointerHoldsTheSnapshotAndHealthIsPosted) {
    startInputWindowTracking(3, false);
    waitForSnapshot();
    // Past the 2 s of rest that the check waits for. Without the refresh that follows, the
    // snapshot would be as old as the rest.
    virtualClock().advance(2.2);
    refreshSnapshot(); // a snapshot 0 s old, the pointer 2.2 s at rest
    inputWindowIdleTick();
    auto state = inputWindowTrackingState();
    EXPECT_TRUE(state.isIdle);
    EXPECT_FALSE(state.hasIdleTimer) << "the timer stops while the pointer rests";
    EXPECT_TRUE(InputWindowCache::shared().idleHold());
    EXPECT_TRUE(state.lastHealthy);
    EXPECT_EQ(healthPosts, 1);
    // Far beyond the 0.5 s limit, so age alone would refuse the snapshot. The first argument
    // decides: true accepts a held one, false goes by its age.
    virtualClock().advance(20);
    EXPECT_TRUE(InputWindowCache::shared().cachedSnapshot(true, 0.5)) << "held for idle readers";
    EXPECT_FALSE(InputWindowCache::shared().cachedSnapshot(false, 0.5));
    // Pointer activity wakes the tracker.
    noteInputPointer(true, false, true, {500, 500});
    loop().runUntilIdle();
    state = inputWindowTrackingState();
    EXPECT_FALSE(state.isIdle);
    EXPECT_TRUE(state.hasIdleTimer);
    EXPECT_FALSE(InputWindowCache::shared().idleHold());
}

TEST_F(InputWindowTrackingTest, TheTapThreadsFirstNoteAfterARestArmsTheCheckWithoutTheMainThread) {
    startInputWindowTracking(12, false);
    waitForSnapshot();
    virtualClock().advance(2.2);
    refreshSnapshot();
    inputWindowIdleTick();
    ASSERT_TRUE(inputWindowTrackingState().isIdle);
    ASSERT_FALSE(inputWindowTrackingState().hasIdleTimer);
    loop().runUntilIdle();
    // Counted once the loop has drained, so a difference later can only come from the note.
    const auto posted = loop().pendingCount();
    // A press after the rest, noted where the tap notes it.
    std::thread([] { noteInputPointer(true, false, true, {520, 480}); }).join();
    // Read straight after the join, without running the loop: a check armed by way of the main
    // thread would not show yet.
    const auto state = inputWindowTrackingState();
    EXPECT_FALSE(state.isIdle);
    EXPECT_TRUE(state.hasIdleTimer) << "the next check is armed at once";
    EXPECT_NEAR(state.idleCheckAt, platform::clock().uptime() + 2.0, 1e-6);
    EXPECT_EQ(loop().pendingCount(), posted) << "nothing was handed to the main thread for it";
}

TEST_F(InputWindowTrackingTest, APointerAtRestWithNoSnapshotToHoldIsReadOnceWithoutASecondCheck) {
    startInputWindowTracking(8, false);
    waitForSnapshot();
    virtualClock().advance(2.5); // the start's snapshot is too old to hold
    // This counter does not move for a read made within the tick itself, which is how the two
    // kinds are told apart below.
    const auto reads = InputWindowCache::shared().readsStarted();
    inputWindowIdleTick();
    const auto state = inputWindowTrackingState();
    EXPECT_TRUE(InputWindowCache::shared().cachedSnapshot(false, 0.5)) << "read where the pointer rests, at once";
    EXPECT_EQ(InputWindowCache::shared().readsStarted(), reads) << "not in the background";
    EXPECT_TRUE(state.isIdle);
    EXPECT_FALSE(state.hasIdleTimer) << "no second check to wake the idle program";
    EXPECT_TRUE(InputWindowCache::shared().idleHold());
    EXPECT_TRUE(state.lastHealthy);
}

TEST_F(InputWindowTrackingTest, AReleaseMovesTheIdleCheckToTwoSecondsAfterIt) {
    startInputWindowTracking(11, false);
    waitForSnapshot();
    const double armed = inputWindowTrackingState().idleCheckAt;
    ASSERT_TRUE(inputWindowTrackingState().hasIdleTimer);
    virtualClock().advance(1.5);
    // A stroke's release, as the tap notes it: its activity, then the release.
    noteInputPointer(false, false, false, {400, 400});
    const double released = platform::clock().uptime();
    noteInputPointerRelease();
    loop().runUntilIdle();
    auto state = inputWindowTrackingState();
    ASSERT_TRUE(state.hasIdleTimer);
    // For example, a check armed for 2.0 and a release at 1.5 give 3.5, above the 3.0 asked for
    // here.
    EXPECT_GT(state.idleCheckAt, armed + 1.0);
    EXPECT_NEAR(state.idleCheckAt, released + 2.0, 1e-6) << "one check, when the pointer will have rested";
    // The check it replaced never runs: at its old time nothing happens.
    loop().runFor(armed + 0.1 - platform::clock().uptime());
    EXPECT_FALSE(inputWindowTrackingState().isIdle);
    EXPECT_NEAR(inputWindowTrackingState().idleCheckAt, released + 2.0, 1e-6);
    // runFor takes a span, so the present uptime is taken off the absolute time. The extra 0.1 s
    // carries the loop past the check.
    loop().runFor(released + 2.1 - platform::clock().uptime());
    state = inputWindowTrackingState();
    EXPECT_TRUE(state.isIdle);
    EXPECT_FALSE(state.hasIdleTimer);
    // At rest there is no check to move.
    noteInputPointerRelease();
    loop().runUntilIdle();
    EXPECT_FALSE(inputWindowTrackingState().hasIdleTimer);
}

TEST_F(InputWindowTrackingTest, HealthGoesBadWithoutASnapshot) {
    startInputWindowTracking(4, false);
    waitForSnapshot();
    inputWindowIdleTick();
    EXPECT_EQ(healthPosts, 1);
    auto gated = installGatedWindowServer();
    gated->setOpen(false); // the window list no longer answers
    // Dropped only after the gate is closed; the other way round, a read could fill the cache
    // again before the tick.
    InputWindowCache::shared().invalidate();
    virtualClock().advance(0.2);
    inputWindowIdleTick();
    EXPECT_FALSE(inputWindowTrackingState().lastHealthy);
    EXPECT_EQ(healthPosts, 2);
    gated->setOpen(true);
}

TEST_F(InputWindowTrackingTest, WorkspaceChangesClearTheIdleHoldAndForceARead) {
    startInputWindowTracking(6, false);
    waitForSnapshot();
    InputWindowCache::shared().setIdleHold(true);
    // Taken before the launch, so the test asks for some read by the end, not for exactly one.
    const auto reads = InputWindowCache::shared().readsStarted();
    const auto other = launch({.bundleIdentifier = "com.example.other", .name = "Other"});
    desktop->activateApplication(other);
    loop().runUntilIdle();
    EXPECT_FALSE(InputWindowCache::shared().idleHold());
    EXPECT_GT(InputWindowCache::shared().readsStarted(), reads);
}

// The answer is kept between pointer notes, so it must follow both what it depends on: the
// configuration's exclusions and the application in front.
TEST_F(InputWindowTrackingTest, FullExclusionFollowsTheConfigurationAndTheFrontApplication) {
    const auto browser = launch({.bundleIdentifier = "com.example.browser", .name = "Browser"});
    // Sets the tracked application only; the desktop's own front application stays as it was, and
    // the end of this test relies on the two differing.
    const auto front = [&](platform::ProcessID pid) {
        setTrackedFrontApplication(desktop->services().workspace->application(pid));
    };
    // Each call replaces the whole configuration, so false clears the exclusion by applying a
    // default one.
    const auto excludeEditor = [](bool excluded) {
        AppConfig config;
        if (excluded) config.general.ignoredBundleIdentifiers = {"com.example.editor"};
        ConfigManager::shared().applyEphemeralConfigForTooling(config);
    };
    // Asked here and on the tap thread, which keeps its answers apart from this one's.
    const auto excluded = [] {
        bool onTap = false;
        EventTapRunLoopThread::shared().performAndWait([&] { onTap = isFrontmostAppFullyExcluded(); });
        const bool here = isFrontmostAppFullyExcluded();
        EXPECT_EQ(onTap, here);
        return here;
    };
    front(editor);
    // Asked before the exclusion is set, so that a false answer is already kept and must be given
    // up.
    EXPECT_FALSE(excluded());
    excludeEditor(true);
    EXPECT_TRUE(excluded()) << "a new configuration is read again";
    EXPECT_TRUE(excluded());
    front(browser);
    EXPECT_FALSE(excluded()) << "another application in front";
    front(editor);
    EXPECT_TRUE(excluded());
    excludeEditor(false);
    EXPECT_FALSE(excluded());
    // Tracking ends with the browser tracked and the editor in front: the application in front is
    // asked about again, not the one tracked before.
    excludeEditor(true);
    front(browser);
    EXPECT_FALSE(excluded());
    desktop->activateApplication(editor);
    resetInputWindowTrackingForTesting();
    // Asked on this thread only: elsewhere, with nothing tracked, the mirror would be asked, and
    // this test does not sync it.
    EXPECT_TRUE(isFrontmostAppFullyExcluded()) << "the front application, once tracking ended";
}

// Off the main thread with no tracked front application, the mirrored one is asked about; the
// kept answer must follow a new front application there too, and a return to the first one.
TEST_F(InputWindowTrackingTest, FullExclusionOffTheMainThreadFollowsTheMirroredFrontApplication) {
    const auto browser = launch({.bundleIdentifier = "com.example.browser", .name = "Browser"});
    auto& mirror = MainThreadUISnapshotCache::shared();
    // The sync copies whichever application is in front, so it has to follow the activation.
    const auto inFront = [&](platform::ProcessID pid) {
        desktop->activateApplication(pid);
        mirror.syncFrontmostAppOnMainThread();
    };
    const auto askedOffTheMainThread = [] {
        bool excluded = false;
        std::thread([&] { excluded = isFrontmostAppFullyExcluded(); }).join();
        return excluded;
    };
    AppConfig config;
    config.general.ignoredBundleIdentifiers = {"com.example.editor"};
    ConfigManager::shared().applyEphemeralConfigForTooling(config);
    // Leaves no tracked front application, which would otherwise be asked about instead of the
    // mirror.
    resetInputWindowTrackingForTesting();

    // The second round returns to the editor after the browser, so an answer left over from either
    // would show.
    for (int round = 0; round < 2; ++round) {
        inFront(editor);
        EXPECT_TRUE(askedOffTheMainThread()) << round;
        EXPECT_TRUE(askedOffTheMainThread()) << round;
        const auto revision = mirror.frontAppRevision();
        inFront(editor);
        EXPECT_EQ(mirror.frontAppRevision(), revision) << "the same application again is no change";
        inFront(browser);
        EXPECT_GT(mirror.frontAppRevision(), revision);
        EXPECT_FALSE(askedOffTheMainThread()) << round;
        EXPECT_FALSE(askedOffTheMainThread()) << round;
    }
    // The rounds end with the browser in front, which is not excluded under either configuration;
    // only with the editor there does the new one change the answer.
    inFront(editor);
    ConfigManager::shared().applyEphemeralConfigForTooling(AppConfig{});
    EXPECT_FALSE(askedOffTheMainThread()) << "a new configuration is read again";
}

} // namespace
} // namespace morvane
