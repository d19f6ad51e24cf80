/*
 * Checks a bounded, per-application record of activation times: its percentiles, its handling of
 * keys and unusable samples, its eviction, and its use from several threads. Samples go in through
 * record() and come back through stats(), allStats() and diagnosticSummary(), so the expectations
 * depend on the order of the record() calls. The first constructor argument limits how many
 * applications are kept, the second how many samples each of them keeps.
 */
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace morvane {
namespace {

using K = ActivationOutcomeKind;

TEST(ActivationLatencyTrackerTest, PercentilesPerApplication) {
    ActivationLatencyTracker tracker(32, 64);
    // Ten samples pin the nearest-rank rule: rank ceil(0.5 * 10) = 5 gives 5 ms and rank ceil(0.95
    // * 10) = 10 gives 10 ms. An interpolating median would give 5.5.
    for (int i = 1; i <= 10; ++i) tracker.record("org.example.editor", i, K::completedPrimary);
    tracker.record("com.example.browser", 120, K::completedPrimary);
    tracker.record("com.example.browser", 340, K::completedGrace);
    tracker.record("com.example.browser", 95, K::completedPrimary);
    const auto editor = tracker.stats("org.example.editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->p50Ms, 5);
    EXPECT_EQ(editor->p95Ms, 10);
    const auto browser = tracker.stats("com.example.browser");
    ASSERT_TRUE(browser);
    // Sorted, the samples are 95, 120 and 340, so rank 2 gives the p50 and rank 3 the p95. The
    // grace completion counts twice, among the 3 completions and as the 1 grace.
    EXPECT_EQ(*browser, (AppActivationLatencyStats{"com.example.browser", 3, 3, 1, 0, 0, 120, 340, 340}));
    EXPECT_EQ(tracker.diagnosticSummary(8), "com.example.browser[n=3,p50=120ms,p95=340ms,grace=1,to=0,fail=0];"
                                            "org.example.editor[n=10,p50=5ms,p95=10ms,grace=0,to=0,fail=0]");
    tracker.record("org.example.slow", 10, K::timedOut);
    EXPECT_EQ(tracker.allStats().front().appKey, "org.example.slow") << "timeouts first";
    // A limit of 0 still prints one entry, the first in the order of allStats().
    EXPECT_EQ(tracker.diagnosticSummary(0), "org.example.slow[n=1,p50=10ms,p95=10ms,grace=0,to=1,fail=0]");
    tracker.reset();
    EXPECT_EQ(tracker.stats("org.example.editor"), std::nullopt);
    EXPECT_EQ(tracker.diagnosticSummary(8), "none");
}

TEST(ActivationLatencyTrackerTest, KeysSamplesAndBounds) {
    ActivationLatencyTracker tracker(32, 64);
    tracker.record("   ", 5, K::completedPrimary);
    EXPECT_TRUE(tracker.allStats().empty());
    tracker.record(" my app;x ", 5, K::failed);
    EXPECT_TRUE(tracker.stats("my_app_x"));
    tracker.record(std::string(100, 'a'), 1, K::completedPrimary);
    EXPECT_TRUE(tracker.stats(std::string(64, 'a')));
    // NaN and negative durations still count as attempts and timeouts, but every time figure stays
    // 0.
    tracker.record("nan", std::numeric_limits<double>::quiet_NaN(), K::timedOut);
    tracker.record("nan", -4, K::timedOut);
    EXPECT_EQ(*tracker.stats("nan"), (AppActivationLatencyStats{"nan", 2, 0, 0, 2, 0, 0, 0, 0}));

    for (int i = 0; i < 65; ++i) tracker.record("many", i == 0 ? 1000 : 1, K::completedPrimary);
    const auto many = *tracker.stats("many");
    EXPECT_EQ(many.totalAttempts, 65);
    EXPECT_EQ(many.p95Ms, 1) << "the oldest sample was dropped";
    EXPECT_EQ(many.maxMs, 1000) << "the maximum remembers it";

    ActivationLatencyTracker bounded(32, 64);
    // Fills the tracker to its limit, so the next new key has to evict one. Recording app0 again
    // shows that the latest use decides, not the order of insertion.
    for (int i = 0; i < 32; ++i) bounded.record("app" + std::to_string(i), 1, K::completedPrimary);
    bounded.record("app0", 1, K::completedPrimary); // app1 is now the least recent
    bounded.record("app32", 1, K::completedPrimary);
    EXPECT_EQ(bounded.allStats().size(), 32u);
    EXPECT_FALSE(bounded.stats("app1"));
    EXPECT_TRUE(bounded.stats("app0"));
    EXPECT_TRUE(bounded.stats("app32"));

    // The own pid, passed last, wins over any identifier. Otherwise the identifier is tried, then
    // the name, then the pid, and a blank identifier counts as missing.
    EXPECT_EQ(ActivationLatencyTracker::normalizedAppKey(7, "com.x", "X", 7), "self(Fenro)");
    EXPECT_EQ(ActivationLatencyTracker::normalizedAppKey(8, " ", std::nullopt, 7), "pid_8");
    EXPECT_EQ(ActivationLatencyTracker::normalizedAppKey(8, std::nullopt, "Text Edit", 7), "Text_Edit");
    EXPECT_EQ(activationOutcomeKindFromString("completedGrace"), K::completedGrace);
    EXPECT_EQ(activationOutcomeKindFromString("grace"), std::nullopt);
}

TEST(ActivationLatencyTrackerTest, RecordsFromManyThreads) {
    ActivationLatencyTracker tracker(4, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Six keys compete for four places, so the threads keep evicting entries while
                // others record and build summaries.
                tracker.record("app" + std::to_string((t + i) % 6), i, K::completedPrimary);
                (void)tracker.diagnosticSummary(8);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(tracker.allStats().size(), 4u);
}

} // namespace
} // namespace morvane
