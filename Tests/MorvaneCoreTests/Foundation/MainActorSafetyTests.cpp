/*
 * Checks where MainActorSafety runs a closure: at once on the main thread, through the loop's
 * queue from another thread, and, for evaluateOrFallback there, a substitute value in place of a
 * wait.
 */
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "Support/TestSupport.hpp"

#include <string>
#include <thread>
#include <vector>

using morvane::MainActorSafety;

class MainActorSafetyTest : public morvane::testing::VirtualTimeTest {};

TEST_F(MainActorSafetyTest, PerformRunsInlineOnTheMainLoopAndQueuesFromElsewhereInOrder) {
    std::vector<std::string> order;
    MainActorSafety::perform([&] { order.push_back("inline"); });
    EXPECT_EQ(order, std::vector<std::string>{"inline"});

    loop().post([&] { order.push_back("posted first"); });
    std::thread([&] {
        EXPECT_FALSE(MainActorSafety::isExecutingOnMainQueueExecutor());
        // The label is chosen when the closure runs, not when it is queued, so the list records
        // the thread as well as the order.
        MainActorSafety::perform([&] { order.push_back(morvane::platform::MainLoop::isMainThread() ? "queued on main" : "wrong thread"); });
    }).join();
    EXPECT_EQ(order.size(), 1u); // nothing ran on the background thread
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "posted first", "queued on main"}));
}

TEST_F(MainActorSafetyTest, EvaluateOrFallbackNeverWaitsForTheMainThread) {
    EXPECT_EQ(MainActorSafety::evaluateOrFallback([] { return 1; }, [] { return 2; }), 1);
    int fromBackground = 0;
    std::thread([&] { fromBackground = MainActorSafety::evaluateOrFallback([] { return 1; }, [] { return 2; }); }).join();
    EXPECT_EQ(fromBackground, 2);
    // An empty queue shows the first closure was not left behind to run later either.
    EXPECT_EQ(loop().pendingCount(), 0u);
}
