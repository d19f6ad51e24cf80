#include "MorvaneCore/Windows/InputWindowCache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <vector>
#include <utility>

namespace morvane {
namespace {

using platform::Point;

// A cache over a settable clock, a read that takes `readTime` seconds of that clock, and a queue
// the test runs by hand.
struct Harness {
    double now = 100.0;
    double readTime = 0;
    bool readFails = false;
    int reads = 0;
    // The window server's generation; none: it cannot tell.
    std::optional<std::uint64_t> windows;
    std::vector<std::function<void()>> queue;
    // Runs once, the next time the cache asks for the generation: a moment inside a look.
    std::function<void()> onGeneration;
    InputWindowCache cache{{
        .now = [this] { return now; },
        .read =
            [this](const InputWindowRead& input) -> std::optional<CachedInputWindows> {
                ++reads;
                now += readTime;
                if (readFails) return std::nullopt;
                return CachedInputWindows::make({}, input.displays, input.point);
            },
        .enqueue = [this](std::function<void()> work) { queue.push_back(std::move(work)); },
        .generation =
            [this] {
                if (auto once = std::exchange(onGeneration, nullptr)) once();
                return windows;
            },
    }};
    void request(Point p = {1, 1}, bool force = false) { cache.requestRead(p, {}, {}, force); }
    void runQueue() {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.erase(queue.begin());
            work();
        }
    }
    void readNow(Point p = {1, 1}) {
        request(p, true);
        runQueue();
    }
};

// While the pointer rests and the window server tells of no change, the snapshot stands for a
// new read (a younger one), and the reading thread is not even woken; a move, a change, or a
// server that cannot tell reads again.
TEST(InputWindowCacheTest, AnUnchangedDesktopUnderARestingPointerIsNotReadAgain) {
    Harness h;
    h.windows = 7;
    h.readNow({5, 5});
    ASSERT_EQ(h.reads, 1);
    struct Step {
        const char* what;
        std::optional<std::uint64_t> windows;
        Point point;
        int reads;
        bool queued;
    };
    for (const auto& step : {Step{"resting, unchanged", 7, {5, 5}, 1, false}, Step{"moved", 7, {6, 5}, 2, true},
                             Step{"resting again", 7, {6, 5}, 2, false}, Step{"a change told", 8, {6, 5}, 3, true},
                             Step{"cannot tell", std::nullopt, {6, 5}, 4, true}, Step{"still cannot tell", std::nullopt, {6, 5}, 5, true}}) {
        h.now += 1;
        h.windows = step.windows;
        h.request(step.point, true);
        EXPECT_EQ(!h.queue.empty(), step.queued) << step.what;
        h.runQueue();
        EXPECT_EQ(h.reads, step.reads) << step.what;
        const auto snapshot = h.cache.cachedSnapshot(false, 0.5);
        ASSERT_TRUE(snapshot) << step.what << ": the snapshot is as young as a read";
        EXPECT_EQ(snapshot->point, step.point) << step.what;
        // Its age is a read's too: a change told just after leaves it standing for the age limit.
        const auto windows = h.windows;
        h.windows = 1000;
        EXPECT_TRUE(h.cache.cachedSnapshot(false, 0.5)) << step.what << ": aged as a read now";
        h.windows = windows;
    }
    // The press's own read when no snapshot is young enough: the same rule.
    h.windows = 9;
    h.readNow({1, 1});
    const int reads = h.reads;
    h.now += 10;
    EXPECT_TRUE(h.cache.readNow({{1, 1}, {}, {}}));
    EXPECT_EQ(h.reads, reads);
    EXPECT_TRUE(h.cache.cachedSnapshot(false, 0.5));
}

// What a request is compared with is all of it: under a resting pointer and an unchanged screen,
// other displays or other ignored windows are read afresh, and a request waiting behind a read
// carries the latest of each (the containers reused in place keep nothing of the one before).
TEST(InputWindowCacheTest, OtherDisplaysOrIgnoredWindowsAreReadAfresh) {
    using platform::Rect;
    using platform::WindowID;
    Harness h;
    h.windows = 7;
    const std::vector<Rect> one{{{0, 0}, {1440, 900}}};
    const std::vector<Rect> two{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}};
    struct Step {
        const char* what;
        std::vector<Rect> displays;
        std::set<WindowID> ignored;
        bool queued;
    };
    h.cache.requestRead({5, 5}, one, {}, true);
    h.runQueue();
    for (const auto& step : {Step{"the same", one, {}, false}, Step{"a display more", two, {}, true}, Step{"the same again", two, {}, false},
                             Step{"an ignored window", two, {42}, true}, Step{"another ignored window", two, {43}, true},
                             Step{"a display fewer", one, {43}, true}, Step{"unchanged at last", one, {43}, false}}) {
        h.now += 1;
        h.cache.requestRead({5, 5}, step.displays, step.ignored, true);
        EXPECT_EQ(!h.queue.empty(), step.queued) << step.what;
        h.runQueue();
        const auto snapshot = h.cache.cachedSnapshot(false, 0.5);
        ASSERT_TRUE(snapshot) << step.what;
        EXPECT_EQ(snapshot->displays, step.displays) << step.what;
    }
    h.now += 1;
    h.cache.requestRead({5, 5}, two, {1, 2, 3}, true);
    h.cache.requestRead({6, 6}, two, {1, 2, 3}, false);
    h.cache.requestRead({7, 7}, one, {4}, false);
    ASSERT_TRUE(h.cache.pendingRead());
    EXPECT_EQ(*h.cache.pendingRead(), (InputWindowRead{{7, 7}, one, {4}}));
    EXPECT_FALSE(h.cache.isPendingForced()) << "only the read in flight was forced";
}

// A snapshot read while nothing changed on screen stays current, however old, until the window
// server tells of a change: no reading on a timer keeps it young. A server that cannot tell gets
// the age limit.
TEST(InputWindowCacheTest, ASnapshotStaysCurrentUntilTheWindowServerTellsOfAChange) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> atRead;
        std::optional<std::uint64_t> later;
        bool served;
    };
    for (const auto& c : {Case{"unchanged", 7, 7, true}, Case{"a change told", 7, 8, false},
                          Case{"cannot tell since", 7, std::nullopt, false}, Case{"could not tell then", std::nullopt, std::nullopt, false}}) {
        Harness h;
        h.windows = c.atRead;
        h.readNow();
        h.now += 60;
        h.windows = c.later;
        EXPECT_EQ(h.cache.cachedSnapshot(false, 0.5) != nullptr, c.served) << c.what;
        EXPECT_EQ(h.cache.cachedSnapshot(true, 0.5) != nullptr, c.served) << c.what << ", idle readers alike";
    }
}

TEST(InputWindowCacheTest, MaximumAgeAndIdleHold) {
    Harness h;
    h.readNow();
    h.now = 100.5;
    EXPECT_TRUE(h.cache.cachedSnapshot(true, 0.5));
    h.now = 100.51;
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5));
    h.cache.setIdleHold(true);
    h.now = 129;
    EXPECT_TRUE(h.cache.cachedSnapshot(true, 0.5)) << "idle hold serves 29 s";
    EXPECT_FALSE(h.cache.cachedSnapshot(false, 0.5)) << "not to readers that do not allow it";
    h.now = 131;
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5));
    EXPECT_FALSE(h.cache.idleHold()) << "the first too-late reader clears the hold";
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 5));
    h.now = 99;
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 100)) << "a snapshot from the future is never served";
}

// A change the window server tells of while the pointer rests ends the idle hold: the snapshot
// from before the change is not served on, and it is read again where the pointer rests (the
// point it was read at), at once, however soon after the last read. A read already asked for or
// under way is where the pointer is: it goes ahead, or is made once more after the one under way.
TEST(InputWindowCacheTest, AChangeToldWhileThePointerRestsEndsTheHoldAndReadsAgainThere) {
    enum class Then { nothing, pendingRead, readUnderWay };
    struct Case {
        const char* what;
        std::optional<std::uint64_t> later;
        Then then;
        int reads;
        Point at;
    };
    for (const auto& c : {Case{"a window opened", 8, Then::nothing, 2, {5, 5}},
                          Case{"told, nothing moved since the read", 7, Then::nothing, 1, {5, 5}},
                          Case{"a read waits for one under way", 8, Then::pendingRead, 3, {9, 9}},
                          Case{"a read under way began after the change", 8, Then::readUnderWay, 2, {6, 6}}}) {
        Harness h;
        h.windows = 7;
        h.readNow({5, 5});
        h.cache.setIdleHold(true);
        h.now += 10;
        ASSERT_TRUE(h.cache.cachedSnapshot(true, 0.5)) << c.what << ": held while nothing changes";
        h.windows = c.later;
        if (c.then != Then::nothing) h.request({6, 6}, true);
        if (c.then == Then::pendingRead) h.request({9, 9});
        h.cache.windowsChanged();
        EXPECT_FALSE(h.cache.idleHold()) << c.what;
        if (c.later != 7) {
            EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5)) << c.what << ": the one from before the change is not served";
        }
        EXPECT_EQ(h.queue.size(), c.later == 7 ? 0u : 1u) << c.what << ": one read asked for, in the background";
        h.runQueue();
        EXPECT_EQ(h.reads, c.reads) << c.what;
        const auto snapshot = h.cache.cachedSnapshot(true, 0.5);
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_EQ(snapshot->point, c.at) << c.what;
    }

    // The change comes while a read looks (between its two looks at the generation): that read
    // may hold half of it, so the same is read once more.
    Harness h;
    h.windows = 7;
    h.readNow({5, 5});
    h.request({6, 6}, true);
    const auto then = [&h](std::function<void()> next) { h.onGeneration = std::move(next); };
    then([&] { then([&] { then([&] { h.windows = 8; h.cache.windowsChanged(); }); }); });
    h.runQueue();
    EXPECT_EQ(h.reads, 3) << "read once more after the change";
    h.now += 10;
    ASSERT_TRUE(h.cache.cachedSnapshot(true, 0.5)) << "the second read knows the generation it stands for";
    EXPECT_EQ(h.cache.cachedSnapshot(true, 0.5)->point, (Point{6, 6}));
}

TEST(InputWindowCacheTest, ThrottleAndASinglePendingRead) {
    Harness h;
    h.readNow();
    h.now += 0.010;
    h.request();
    EXPECT_TRUE(h.queue.empty()) << "an unforced request 10 ms after the last start is dropped";
    h.request({1, 1}, true);
    ASSERT_EQ(h.queue.size(), 1u) << "a forced one is never throttled";
    h.request({2, 2});
    h.request({3, 3}, true);
    h.request({4, 4});
    EXPECT_EQ(h.queue.size(), 1u) << "requests during a read wait as one";
    ASSERT_TRUE(h.cache.pendingRead());
    EXPECT_EQ(h.cache.pendingRead()->point, (Point{4, 4}));
    EXPECT_TRUE(h.cache.isPendingForced()) << "one of the replaced requests was forced";
    h.runQueue();
    EXPECT_EQ(h.reads, 3) << "the pending read started after the first completed";
    EXPECT_EQ(h.cache.cachedSnapshot(true, 0.5)->point, (Point{4, 4}));
    h.cache.requestRead({NAN, 1}, {}, {}, true);
    EXPECT_TRUE(h.queue.empty()) << "a NaN point changes nothing";
}

TEST(InputWindowCacheTest, SlowAndFailedReadsLeaveNoSnapshot) {
    Harness h;
    h.readTime = 1.5;
    h.readNow();
    EXPECT_TRUE(h.cache.cachedSnapshot(true, 0.5)) << "1.5 s still counts";
    h.readTime = 1.6;
    h.readNow();
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5)) << "1.6 s clears the stored one";
    h.readTime = 0;
    h.readNow();
    h.readFails = true;
    h.readNow();
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5));
}

TEST(InputWindowCacheTest, InvalidationDiscardsTheReadInFlight) {
    Harness h;
    h.request({1, 1}, true);
    h.cache.invalidate();
    h.runQueue();
    EXPECT_EQ(h.reads, 0);
    EXPECT_FALSE(h.cache.cachedSnapshot(true, 0.5));
    h.request();
    EXPECT_EQ(h.queue.size(), 1u) << "an unforced request right after starts at once";
}

TEST(InputWindowCacheTest, TheLastGoodAnswerStandsInOnlyWhileARefreshIsOutstanding) {
    Harness h;
    h.readNow();
    h.now += 1.0;
    EXPECT_FALSE(h.cache.lastGoodSnapshotDuringRefresh(2.0)) << "nothing asked for";
    h.request({5, 5}, true);
    EXPECT_TRUE(h.cache.lastGoodSnapshotDuringRefresh(2.0));
    EXPECT_FALSE(h.cache.lastGoodSnapshotDuringRefresh(0.5)) << "still bounded by age";
    h.runQueue();
    EXPECT_FALSE(h.cache.lastGoodSnapshotDuringRefresh(2.0));
}

// A press checked at the moment the read asked for at the release lands: the first look still
// finds the old snapshot too old, the second no read outstanding. The answer is the one that
// landed, not none (which cancelled the stroke's action).
TEST(InputWindowCacheTest, AReadLandingDuringTheLookIsTakenAndNeverLeavesNone) {
    Harness h;
    h.windows = 1;
    h.readNow();
    h.now += 0.6;
    h.windows = 2; // the screen changed since: the old snapshot no longer stands for a new read
    h.request({5, 5}, true);
    ASSERT_TRUE(h.cache.isReadInFlight());
    h.onGeneration = [&h] { h.runQueue(); };
    const auto snapshot = h.cache.currentOrHeldSnapshot(0.5, 30);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->point, (Point{5, 5})) << "the snapshot that landed";
    EXPECT_FALSE(h.cache.isReadInFlight());

    // Nothing outstanding and nothing young: still none.
    h.now += 0.6;
    h.windows = 3;
    EXPECT_FALSE(h.cache.currentOrHeldSnapshot(0.5, 30));
    // Outstanding: the last good answer stands in.
    h.request({6, 6}, true);
    EXPECT_TRUE(h.cache.currentOrHeldSnapshot(0.5, 30));
}

} // namespace
} // namespace morvane
