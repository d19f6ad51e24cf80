/*
 * Checks three small helpers around synthetic clicks by driving their injected clock, scheduler
 * and providers by hand. The loopback tracker gets probes through registerProbe(), has them
 * settled by note(), and reports what is still unsettled once the loop has run past the timeout.
 * The gate and the filter cache answer from a stored value and differ when it goes stale: the gate
 * asks again within the call, the cache answers at once and refreshes afterwards. Moving the clock
 * and running the loop are separate steps, so their order decides what has expired.
 */
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/CoResidentMouseFilterCache.hpp"
#include "MorvaneCore/Input/PostEventAccessGate.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvane {
namespace {

// The tracker sees only these callbacks. They capture the fixture and read its members at call
// time, so a test can flip listening halfway through; declaring the tracker last lets its
// callbacks find the other members already initialized.
class LoopbackTrackerTest : public testing::VirtualTimeTest {
protected:
    bool listening = true;
    std::vector<ClickReplayLoopbackTracker::MissedReport> reports;
    std::shared_ptr<ClickReplayLoopbackTracker> tracker = ClickReplayLoopbackTracker::make({
        .now = [this] { return clock().uptime(); },
        .schedule = [this](double s, std::function<void()> work) { return loop().after(s, std::move(work)); },
        .isListening = [this] { return listening; },
        .postEventAccessProvider = [] { return true; },
        .externalFilterOwnersProvider = [] { return std::vector<std::string>{"Clicks"}; },
        .onMissed = [this](const ClickReplayLoopbackTracker::MissedReport& r) { reports.push_back(r); },
    });
};

TEST_F(LoopbackTrackerTest, AnEventThatComesBackIsNotReported) {
    tracker->registerProbe(7, 1, false);
    tracker->registerProbe(7, 1, true);
    EXPECT_EQ(tracker->pendingCount(), 2u) << "down and up are separate probes";
    // A probe is settled by event number and phase together: note(7, false) answers the press and
    // leaves the release pending.
    tracker->note(7, false);
    tracker->note(7, true);
    loop().runFor(0.2);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(tracker->stats().returned, 2u);
    tracker->registerProbe(0, 1, false);
    tracker->registerProbe(-3, 1, false);
    EXPECT_EQ(tracker->pendingCount(), 0u) << "event numbers below 1 are never probed";
}

TEST_F(LoopbackTrackerTest, AMissIsReportedOncePerCooldownAndCounted) {
    tracker->registerProbe(1, 1, false);
    // 0.13 s is just beyond the time a probe is given, so one run of that length turns an
    // unanswered probe into a miss.
    loop().runFor(0.13);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (ClickReplayLoopbackTracker::MissedReport{1, 1, false, true, {"Clicks"}}));
    // The whole line is compared, so a changed word, field order or list format fails here. The
    // report's false phase flag prints as "down".
    EXPECT_EQ(ClickReplayLoopbackTracker::missedLine(reports[0]),
              "合成点击未回环到达 Fenro 会话层 Tap（疑似被系统权限或上游过滤拦截）phase=down button=1 eventNumber=1 "
              "postEventAccess=true externalMouseFilters=[Clicks]");
    loop().runFor(1);
    tracker->registerProbe(2, 1, true);
    loop().runFor(0.13);
    EXPECT_EQ(reports.size(), 1u) << "within 5 s of the last report";
    EXPECT_EQ(tracker->stats().missed, 2u) << "but counted for the diagnostics";
    // Moves past the 5 s cooldown: the first report came within 0.13 s, and probe 3 is registered
    // only after 6.26 s.
    loop().runFor(5);
    tracker->registerProbe(3, 1, true);
    loop().runFor(0.13);
    EXPECT_EQ(reports.size(), 2u);
    tracker->reset();
    tracker->registerProbe(4, 1, true);
    loop().runFor(0.13);
    EXPECT_EQ(reports.size(), 3u) << "after a reset the next miss is reported at once";
    // Probes 1 to 4 were all missed, though only three were reported. The reset ended the cooldown
    // but kept this count.
    EXPECT_NE(tracker->diagnosticsLine().find("missed=4"), std::string::npos) << tracker->diagnosticsLine();
}

TEST_F(LoopbackTrackerTest, NoReportWhileNotListening) {
    tracker->registerProbe(1, 1, false);
    // Listening is consulted again at the timeout, not just at registration: a probe taken while
    // listening must not be reported after listening has ended.
    listening = false;
    loop().runFor(0.13);
    EXPECT_TRUE(reports.empty());
    tracker->registerProbe(2, 1, false);
    // The count of 0 also shows that probe 1 left the list when it timed out, although nothing was
    // reported for it.
    EXPECT_EQ(tracker->pendingCount(), 0u) << "nothing is probed while not listening";
}

TEST_F(LoopbackTrackerTest, ReplacedAndEvictedProbesAreDroppedSilently) {
    tracker->registerProbe(1, 1, false);
    tracker->registerProbe(1, 1, false);
    EXPECT_EQ(tracker->pendingCount(), 1u);
    // Adds 32 probes to the one already held, one more than the list keeps, so probe 1 has to go.
    // The 1 ms steps give the probes distinct ages.
    for (int i = 2; i <= 33; ++i) {
        clock().advance(0.001);
        tracker->registerProbe(i, 1, false);
    }
    EXPECT_EQ(tracker->pendingCount(), 32u) << "the oldest was evicted";
    for (int i = 2; i <= 33; ++i) tracker->note(i, false);
    // Runs past the timeouts of the replaced copy and of evicted probe 1 as well; neither may
    // report once it has left the list.
    loop().runFor(0.2);
    EXPECT_TRUE(reports.empty());
}

// A full list re-registering a probe it holds: the oldest goes first, then the older copy of
// the probe, and every probe left still times out on its own.
TEST_F(LoopbackTrackerTest, AFullListMakesRoomOldestFirstThenReplaces) {
    for (int i = 1; i <= 32; ++i) {
        clock().advance(0.001);
        tracker->registerProbe(i, 1, false);
    }
    EXPECT_EQ(tracker->pendingCount(), 32u);
    clock().advance(0.001);
    // The list is full, so room is made before the duplicate is looked for: 32 less probe 1, less
    // the old probe 20, plus the new one is 31. Replacing first would have left 32 and kept probe
    // 1.
    tracker->registerProbe(20, 1, false);
    EXPECT_EQ(tracker->pendingCount(), 31u) << "probe 1 evicted, probe 20's older copy replaced";
    tracker->note(1, false);
    EXPECT_EQ(tracker->stats().returned, 0u) << "the evicted probe is no longer awaited";
    tracker->note(20, false);
    EXPECT_EQ(tracker->stats().returned, 1u);
    loop().runFor(0.2);
    // 18 probes from 2 to 19 and 12 from 21 to 32 make the 30.
    EXPECT_EQ(tracker->stats().missed, 30u) << "probes 2-19 and 21-32 timed out, the evicted and the replaced did not";
    EXPECT_EQ(tracker->pendingCount(), 0u);
}

TEST(PostEventAccessGateTest, AnswersAreReusedForTheirSpan) {
    double now = 10;
    int asked = 0;
    bool allowed = false;
    PostEventAccessGate gate([&] { return now; }, [&] { ++asked; return allowed; });
    EXPECT_FALSE(gate.isAllowed());
    EXPECT_EQ(asked, 1) << "the first call asks although the cache starts as allowed";
    now += 0.4;
    gate.isAllowed();
    EXPECT_EQ(asked, 1);
    // The refusal is now exactly 0.5 s old, which already counts as stale: the limit itself is
    // outside the span.
    now += 0.1;
    allowed = true;
    EXPECT_TRUE(gate.isAllowed());
    EXPECT_EQ(asked, 2) << "a refusal is asked again after 0.5 s";
    now += 2.9;
    gate.isAllowed();
    EXPECT_EQ(asked, 2);
    now += 0.1;
    gate.isAllowed();
    EXPECT_EQ(asked, 3) << "an allowed answer after 3 s";
    // The age is now negative. Compared only with the upper limit it would look fresh, and the old
    // answer would be kept until the clock caught up.
    now -= 1;
    gate.isAllowed();
    EXPECT_EQ(asked, 4) << "a clock that went back counts as stale";
}

TEST(CoResidentMouseFilterCacheTest, NeverWaitsAndRefreshesOnceAtATime) {
    double now = 10;
    bool live = true;
    // Collects refreshes instead of running them, so the test decides when one finishes and can
    // look at the cache while it is in flight.
    std::vector<std::function<void()>> background;
    auto cache = CoResidentMouseFilterCache::make([&] { return now; }, [&] { return live; },
                                                  [&](std::function<void()> work) { background.push_back(std::move(work)); });
    EXPECT_FALSE(cache->isActive()) << "the first answer is the stored one";
    EXPECT_FALSE(cache->isActive());
    EXPECT_EQ(background.size(), 1u) << "one refresh in flight";
    // Only now is live read and stored; the two calls before could not have known it.
    background[0]();
    EXPECT_TRUE(cache->isActive());
    now += 3;
    cache->isActive();
    EXPECT_EQ(background.size(), 2u) << "stale after 3 s";
}

// The shared cache's refresh is a look at the tap list: it waits on the main loop, which clicks wake
// anyway, and no thread is started or kept for it.
class SharedCoResidentMouseFilterCacheTest : public testing::VirtualTimeTest {};

// Linux lists one directory per thread of the process under /proc/self/task.
std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST_F(SharedCoResidentMouseFilterCacheTest, ARefreshRunsOnTheMainLoopAndStartsNoThread) {
    auto& cache = CoResidentMouseFilterCache::shared();
    // The shared cache may hold an answer from earlier use in this process. Refreshing first gives
    // it a known age, and the step beyond ttl then makes it stale.
    cache.refresh();
    clock().advance(CoResidentMouseFilterCache::ttl + 1);
    const std::size_t threads = threadsOfThisProcess();
    const std::size_t pending = loop().pendingCount();
    EXPECT_FALSE(cache.isActive()) << "the stored answer, at once";
    EXPECT_EQ(loop().pendingCount(), pending + 1) << "the refresh waits on the main loop";
    // At most, not equal: an unrelated thread may end between the two counts.
    EXPECT_LE(threadsOfThisProcess(), threads) << "no thread was started for it";
    loop().runUntilIdle();
    EXPECT_FALSE(cache.isActive());
    EXPECT_EQ(loop().pendingCount(), 0u) << "fresh again: no second refresh";
    clock().advance(CoResidentMouseFilterCache::ttl + 1);
    EXPECT_FALSE(cache.isActive());
    EXPECT_FALSE(cache.isActive());
    EXPECT_EQ(loop().pendingCount(), 1u) << "one refresh at a time";
    // Finishes the queued refresh, so the shared cache is not left with one in flight.
    loop().runUntilIdle();
}

} // namespace
} // namespace morvane
