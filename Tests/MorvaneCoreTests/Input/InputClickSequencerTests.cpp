/*
 * Checks that click jobs run one at a time from a bounded queue, and that a job which never
 * reports back is let go after a time limit. The fixture's jobs do not finish by themselves: each
 * counts its start and parks its completion in a shared list, so a test decides when, how often
 * and from which thread to call it. Time is virtual, so a limit passes only when a test runs the
 * loop.
 */
#include "MorvaneCore/Input/InputClickSequencer.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvane {
namespace {

class InputClickSequencerTest : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<InputClickSequencer> sequencer = InputClickSequencer::make();
    std::vector<InputClickSequencer::Done> held;
    int started = 0;
    // Completions are kept in the order the jobs started, so held[0] belongs to the first job that
    // ran. A job still waiting has no entry yet.
    InputClickSequencer::Job holding() {
        return {[this](InputClickSequencer::Done done) {
            ++started;
            held.push_back(std::move(done));
        }};
    }
};

TEST_F(InputClickSequencerTest, OneRunningAndSixteenWaitingThenRefused) {
    EXPECT_TRUE(sequencer->enqueue(holding()));
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(sequencer->enqueue(holding()));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(sequencer->isFull());
    EXPECT_FALSE(sequencer->enqueue(holding())) << "a 17th waiting job is refused";
    held[0]();
    EXPECT_EQ(started, 2) << "completing the running job starts the next at once";
    // The completion moved one waiting job into the running place and left 15, so this one fits
    // and makes 16 again.
    EXPECT_TRUE(sequencer->enqueue(holding()));
    EXPECT_EQ(sequencer->waitingCount(), 16u);
}

TEST_F(InputClickSequencerTest, ASynchronousCompletionStartsTheNextJobInTheSamePass) {
    int ran = 0;
    sequencer->enqueue({[&](InputClickSequencer::Done done) {
        ++ran;
        done();
        done();
    }});
    sequencer->enqueue(holding());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(started, 1);
    // No time-out was scheduled for the first job: 2.5 s later the second is still the active one.
    loop().runFor(2.4);
    EXPECT_TRUE(sequencer->isBusy());
}

TEST_F(InputClickSequencerTest, AJobThatNeverCompletesIsReleasedAfterTwoAndAHalfSeconds) {
    int timeouts = 0;
    sequencer->onTimeout = [&] { ++timeouts; };
    sequencer->enqueue(holding());
    sequencer->enqueue(holding());
    loop().runFor(2.49);
    EXPECT_EQ(started, 1);
    // 2.49 + 0.02 = 2.51 s, just past the limit of 2.5 s.
    loop().runFor(0.02);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(started, 2);
    held[0](); // the late completion of the released job
    loop().runUntilIdle();
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(sequencer->isBusy()) << "the late completion did not release the second job";
}

TEST_F(InputClickSequencerTest, ACompletionFromAnotherThreadTakesEffectOnTheMainLoop) {
    sequencer->enqueue(holding());
    sequencer->enqueue(holding());
    // The join means the completion has already been called when the next line still finds one
    // start.
    std::thread([&] { held[0](); }).join();
    EXPECT_EQ(started, 1);
    loop().runUntilIdle();
    EXPECT_EQ(started, 2);
}

// A completion may outlive its sequencer: called then, on its home or elsewhere, it does nothing.
TEST_F(InputClickSequencerTest, ACompletionAfterTheSequencerIsGoneDoesNothing) {
    sequencer->enqueue(holding());
    EXPECT_FALSE(sequencer->isFull());
    sequencer.reset();
    ASSERT_EQ(held.size(), 1u);
    held[0]();
    std::thread([&] { held[0](); }).join();
    loop().runUntilIdle();
    EXPECT_EQ(started, 1);
}

TEST_F(InputClickSequencerTest, WithoutATimeOutAStuckJobHoldsTheQueue) {
    auto unbounded = InputClickSequencer::make(16, std::nullopt);
    unbounded->enqueue(holding());
    unbounded->enqueue(holding());
    loop().runFor(60);
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace morvane
