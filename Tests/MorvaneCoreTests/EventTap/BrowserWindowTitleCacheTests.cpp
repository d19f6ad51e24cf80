/*
 * Drives the title cache with a hand-set clock, permission flag and job queue, so no test waits or
 * reads a real window. A lookup answers at once from what is stored and at most queues a fetch;
 * the title changes only when the test drains the queue. Queue size therefore shows whether a
 * fetch was requested, and the fetch counter whether it really ran.
 */
#include "MorvaneCore/EventTap/BrowserWindowTitleCache.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace morvane {
namespace {

using Key = BrowserWindowTitleCache::CacheKey;

class TitleCacheTest : public ::testing::Test {
protected:
    // These callbacks read members declared below, so they must not run before the fixture is
    // fully constructed.
    std::shared_ptr<BrowserWindowTitleCache> cache = BrowserWindowTitleCache::create({
        .now = [this] { return now; },
        .isAccessibilityGranted = [this] { return granted; },
        .enqueue = [this](std::function<void()> work) { queued.push_back(std::move(work)); },
        .fetchAXTitle =
            [this](const Key& key) -> std::optional<std::string> {
                ++fetches;
                return "title " + std::to_string(key.pid);
            },
    });
    void runQueued() {
        while (!queued.empty()) {
            // The job leaves the queue before running, so work it enqueues is drained by the same
            // loop.
            auto work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }
    double now = 100;
    bool granted = true;
    int fetches = 0;
    std::deque<std::function<void()>> queued;
};

TEST_F(TitleCacheTest, FreshStaleAndMissingTitles) {
    EXPECT_EQ(cache->title({0, 1}), std::nullopt);
    EXPECT_TRUE(queued.empty());

    const Key key{42, 7};
    EXPECT_EQ(cache->title(key), std::nullopt);
    now += 0.1;
    EXPECT_EQ(cache->title(key), std::nullopt); // in flight: nothing more
    EXPECT_EQ(queued.size(), 1u);
    runQueued();
    EXPECT_EQ(fetches, 1);

    now += 0.2;
    EXPECT_EQ(cache->title(key), "title 42"); // fresh
    EXPECT_TRUE(queued.empty());
    now += 0.3;
    EXPECT_EQ(cache->title(key), "title 42"); // stale: served, refreshed
    EXPECT_EQ(queued.size(), 1u);
    runQueued();
    now += 5;
    EXPECT_EQ(cache->title(key), "title 42");
    EXPECT_EQ(queued.size(), 1u);
    runQueued();

    // The clock has not moved since the last refresh, so the fetch queued next shows that
    // invalidating lifts the throttle too.
    cache->invalidateAll(); // a window-changing shortcut
    EXPECT_EQ(cache->title(key), std::nullopt);
    EXPECT_EQ(queued.size(), 1u);
}

TEST_F(TitleCacheTest, ThrottlingWithoutPermissionAndPruning) {
    granted = false;
    const Key key{9, 0};
    cache->refresh(key);
    runQueued();
    now += 0.3;
    cache->refresh(key);
    EXPECT_TRUE(queued.empty()); // within 0.45 s of the last start
    // Now 0.5 s after the first start, past the 0.45 s limit.
    now += 0.2;
    EXPECT_EQ(cache->title(key), std::nullopt);
    EXPECT_EQ(queued.size(), 1u);
    runQueued();
    EXPECT_EQ(fetches, 0);

    granted = true;
    for (int pid = 1; pid <= 24; ++pid) {
        cache->refresh({pid, 1});
        runQueued();
    }
    now += 31;
    cache->refresh({25, 1});
    runQueued(); // 25 stored: everything older than 30 s goes
    EXPECT_EQ(cache->storedCountForTesting(), 1u);
}

} // namespace
} // namespace morvane
