#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Support/TestSupport.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using morvane::platform::MainLoop;
using morvane::platform::SerialQueue;

class MainLoopTest : public morvane::testing::VirtualTimeTest {};

TEST_F(MainLoopTest, WorkRunsInPostingOrderAndTimersInDeadlineOrder) {
    std::vector<std::string> order;
    loop().after(0.3, [&] { order.push_back("t0.3"); });
    loop().after(0.1, [&] { order.push_back("t0.1"); });
    loop().post([&] { order.push_back("a"); });
    loop().post([&] { order.push_back("b"); });
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    loop().runFor(0.2);
    loop().runFor(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "t0.1", "t0.3"}));
}

TEST_F(MainLoopTest, CancelledAndRepeatingTimers) {
    int oneShot = 0, repeating = 0;
    auto t = loop().after(1.0, [&] { ++oneShot; });
    auto r = loop().every(0.25, [&] { ++repeating; });
    t.cancel();
    loop().runFor(1.0);
    EXPECT_EQ(oneShot, 0);
    EXPECT_EQ(repeating, 4);
    EXPECT_FALSE(t.isActive());
    r.cancel();
    loop().runFor(1.0);
    EXPECT_EQ(repeating, 4);
    EXPECT_FALSE(loop().nextTimerDeadline().has_value());
}

// An owner that keeps the handle of a timer whose work holds the owner is freed once a one-shot
// timer fired; a repeating one keeps its work until it is cancelled and dropped.
TEST_F(MainLoopTest, AOneShotTimerLetsItsWorkGoOnceItFired) {
    struct Owner {
        morvane::platform::TimerHandle timer;
        int fired = 0;
    };
    std::weak_ptr<Owner> gone;
    {
        auto owner = std::make_shared<Owner>();
        owner->timer = loop().after(0.1, [owner] { ++owner->fired; });
        gone = owner;
    }
    EXPECT_FALSE(gone.expired()) << "the pending work keeps its owner until it runs";
    loop().runFor(0.2);
    EXPECT_TRUE(gone.expired()) << "a fired one-shot timer's work still held its owner";

    int repeats = 0;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldByRepeat = held;
    auto every = loop().every(0.1, [held, &repeats] { ++repeats; });
    held.reset();
    loop().runFor(0.35);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(heldByRepeat.expired()) << "a repeating timer's work lives while it repeats";
    every.cancel();
}

TEST_F(MainLoopTest, WorkFromOtherThreadsRunsOnTheMainThread) {
    EXPECT_TRUE(MainLoop::isMainThread());
    std::atomic<int> onMain{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            EXPECT_FALSE(MainLoop::isMainThread());
            for (int k = 0; k < 100; ++k) loop().post([&] { onMain += MainLoop::isMainThread() ? 1 : 0; });
        });
    }
    for (auto& th : threads) th.join();
    loop().runUntilIdle();
    EXPECT_EQ(onMain.load(), 400);
}

TEST(SerialQueueTest, RunsInOrderOnOneThreadAndNestedSyncDoesNotDeadlock) {
    SerialQueue queue("com.example.fenro.test-queue");
    std::vector<int> seen;
    for (int i = 0; i < 50; ++i) queue.async([&, i] { seen.push_back(i); });
    bool nested = false;
    queue.sync([&] { queue.sync([&] { nested = queue.isCurrent(); }); });
    EXPECT_TRUE(nested);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(queue.isCurrent());
}

// A driver detached while another thread is telling it of new work (the program ending as the X
// server's loss is posted) is never called once the detach returned.
TEST_F(MainLoopTest, ADetachedDriverIsNeverCalledAfterTheDetachReturns) {
    struct SlowDriver final : MainLoop::Driver {
        std::atomic<bool> inWake{false};
        std::atomic<bool> detached{false};
        std::atomic<int> callsAfterDetach{0};
        void wake() override {
            if (detached) ++callsAfterDetach;
            inWake = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (detached) ++callsAfterDetach;
        }
        void timersChanged(std::optional<double>) override {
            if (detached) ++callsAfterDetach;
        }
    };
    MainLoop own;
    SlowDriver driver;
    own.setDriver(&driver);
    driver.inWake = false;
    std::thread poster([&] { own.post([] {}); });
    while (!driver.inWake) std::this_thread::yield();
    own.setDriver(nullptr); // waits for the wake in progress
    driver.detached = true;
    poster.join();
    own.post([] {});
    EXPECT_EQ(driver.callsAfterDetach.load(), 0);
}

// A timer added tells the driver the first deadline, its own or an earlier one's, with one lock
// of the loop's (read with the push).
TEST_F(MainLoopTest, AnAddedTimerTellsTheDriverTheFirstDeadline) {
    struct RecordingDriver final : MainLoop::Driver {
        std::vector<std::optional<double>> told;
        void wake() override {}
        void timersChanged(std::optional<double> next) override { told.push_back(next); }
    };
    MainLoop own;
    RecordingDriver driver;
    own.setDriver(&driver);
    driver.told.clear();
    const double now = morvane::platform::clock().uptime();
    auto later = own.after(2.0, [] {});
    auto sooner = own.after(1.0, [] {});
    auto last = own.after(3.0, [] {});
    ASSERT_EQ(driver.told.size(), 3u);
    EXPECT_DOUBLE_EQ(*driver.told[0], now + 2.0);
    EXPECT_DOUBLE_EQ(*driver.told[1], now + 1.0);
    EXPECT_DOUBLE_EQ(*driver.told[2], now + 1.0);
    own.setDriver(nullptr);
}

// A dispatcher set or cleared by a piece of work takes effect from the next piece of the same run.
TEST_F(MainLoopTest, ADispatcherChangedByWorkTakesEffectFromTheNextPiece) {
    MainLoop own;
    std::vector<std::string> order;
    const auto guarded = [&](const MainLoop::Work& work) {
        order.push_back("guard");
        work();
    };
    own.post([&] {
        order.push_back("a");
        own.setDispatcher(guarded);
    });
    own.post([&] {
        order.push_back("b");
        own.setDispatcher({});
    });
    own.after(0, [&] { order.push_back("timer"); });
    EXPECT_EQ(own.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "guard", "b", "timer"}));
}
