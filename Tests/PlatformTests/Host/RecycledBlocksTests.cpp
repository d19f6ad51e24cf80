#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/RecycledBlocks.hpp"
#include "Platform/Host/TimerThread.hpp"
#include "Support/CountingOperatorNew.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace morvane::platform;
using morvane::testing::allocationsDuring;

namespace {

// A size no other row recycles, so that the counts below are this row's alone.
using Blocks = RecycledBlocks<200, 8>;

// Into `blocks`, which has the room already.
void take(std::vector<void*>& blocks, std::size_t count) {
    blocks.clear();
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(Blocks::take());
}

void giveAll(const std::vector<void*>& blocks) {
    for (void* block : blocks) Blocks::give(block);
}

} // namespace

TEST(RecycledBlocksTest, BlocksGivenBackOnAnyThreadAreTakenAgainUpToTheKeptNumber) {
    std::vector<void*> blocks;
    blocks.reserve(Blocks::kept + 10);
    // Fresh blocks come from the heap; all but `kept` of those given back go back to it.
    EXPECT_EQ(allocationsDuring([&] { take(blocks, Blocks::kept + 10); }), Blocks::kept + 10);
    giveAll(blocks);
    EXPECT_EQ(allocationsDuring([&] { take(blocks, Blocks::kept + 10); }), 10u);

    // Given back on another thread, taken here; taken over by a thread that ends, back again.
    std::thread([&] { giveAll(blocks); }).join();
    std::thread([] { Blocks::give(Blocks::take()); }).join();
    EXPECT_EQ(allocationsDuring([&] { take(blocks, Blocks::kept); }), 0u);
    giveAll(blocks);
}

// Timers armed and dropped at every click: their states come from recycled blocks, so once warm
// neither the main loop's, a hosted queue's nor the timer thread's costs a heap block.
TEST(RecycledBlocksTest, ATimerArmedAndCancelledCostsNoHeapBlockOnceWarm) {
    MainLoop loop;
    HostedWorkQueue queue("fenro.test.recycled");
    queue.async([] {});
    queue.drain();
    auto& timers = TimerThread::shared();
    const TimerThread::Target target = [](TimerThread::Work) { return true; };
    const auto armAndCancel = [&] {
        for (int i = 0; i < 50; ++i) {
            loop.after(60.0, [] {}).cancel();
            (void)loop.nextTimerDeadline(); // drops the cancelled one, as the main thread does
            queue.after(60.0, [] {}).cancel();
            timers.schedule(60.0, 0, [] {}, target).cancel();
        }
    };
    armAndCancel();
    EXPECT_EQ(allocationsDuring(armAndCancel), 0u);
}
