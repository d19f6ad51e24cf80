/*
 * Checks how a question put to the main thread gets its answer: inline when asked there, through
 * the main loop when asked from another thread, and none once the time-out has passed. The test
 * thread plays the main thread, so a test drives the loop or leaves it still to decide whether a
 * queued question can run.
 */
#include "Platform/Host/MainThreadQuery.hpp"
#include "Support/TestSupport.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace morvane::platform;

class MainThreadQueryTest : public morvane::testing::VirtualTimeTest {};

TEST_F(MainThreadQueryTest, RunsInlineOnTheMainThread) {
    auto answer = queryMainThread(0.0, [] { return MainLoop::isMainThread(); });
    EXPECT_EQ(answer, true);
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST_F(MainThreadQueryTest, AnswersFromTheMainLoopToAnotherThread) {
    auto asked = std::async(std::launch::async, [] {
        return queryMainThread(10.0, [] { return std::string(MainLoop::isMainThread() ? "main" : "elsewhere"); });
    });
    // The loop has to turn before get() is called: blocking on the future first would keep the
    // main thread from running the question. The zero wait only polls.
    ASSERT_TRUE(loop().runUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10.0));
    EXPECT_EQ(asked.get(), "main");
}

TEST_F(MainThreadQueryTest, ABusyMainThreadMeansNoneWithinTheTimeOutAndLateWorkIsDropped) {
    std::atomic<int> ran{0};
    auto start = std::chrono::steady_clock::now();
    // The main thread is not running its loop: the question stays queued.
    auto answer = std::async(std::launch::async, [&] {
        return queryMainThread(0.05, [&] {
            ++ran;
            return 42;
        });
    }).get();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_GE(waited, 0.045);
    EXPECT_LT(waited, 2.0);
    loop().runUntilIdle();
    EXPECT_EQ(ran.load(), 0) << "work the asker gave up on does not run later";
}
