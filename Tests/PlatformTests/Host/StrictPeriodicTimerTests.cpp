/*
 * Runs the timer in real time to check its schedule and its tokens: arm() returns one, and
 * cancel() takes effect only with the token of the job now armed.
 */
#include "Platform/Host/StrictPeriodicTimer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(StrictPeriodicTimerTest, RunsAtOnceThenOnScheduleUntilCancelledEvenFromInsideTheJob) {
    StrictPeriodicTimer timer("test.strict");
    std::atomic<int> runs{0};
    std::atomic<std::uint64_t> token{0};
    token = timer.arm(0.01, [&] {
        // The first run may start before arm() has returned the token.
        while (token.load() == 0) std::this_thread::yield();
        if (++runs == 5) timer.cancel(token.load());
    });
    // Read after arm() returned, when the first run may already be over, so the bound below is a
    // little less than four whole periods of 10 ms.
    const auto start = std::chrono::steady_clock::now();
    while (timer.isArmed() && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(timer.isArmed());
    EXPECT_EQ(runs.load(), 5);
    // The first run is immediate, so five runs span four periods.
    EXPECT_GE(took, 35ms);
    // Room for about three more periods, in which a job that outlived its cancel would show.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runs.load(), 5);
}

TEST(StrictPeriodicTimerTest, ANewArmReplacesTheOldJobAndAStaleCancelDoesNothing) {
    StrictPeriodicTimer timer("test.strict");
    std::atomic<int> first{0}, second{0};
    const auto old = timer.arm(0.005, [&] { ++first; });
    std::this_thread::sleep_for(20ms);
    const auto current = timer.arm(0.005, [&] { ++second; });
    const int firstRuns = first.load();
    timer.cancel(old);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(timer.isArmed());
    // A run of the old job may have been under way when the new one was armed, so one more is
    // allowed.
    EXPECT_LE(first.load(), firstRuns + 1);
    EXPECT_GE(second.load(), 3);
    timer.cancel(current);
    EXPECT_FALSE(timer.isArmed());
}

} // namespace
} // namespace morvane::platform
