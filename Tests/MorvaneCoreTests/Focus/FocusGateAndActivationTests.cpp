/*
 * Drives the timed and threaded parts of focusing: the gate that waits until a window is seen, the
 * activation attempt with its proof and escalation, the start and stop of a service, the merging
 * of read requests, and a bounded wait for the main thread. The probes keep the callbacks they are
 * given, so a test can answer late, twice or not at all. The rule checked throughout is that each
 * course ends once and later answers change nothing. Most time comes from FakeScheduler, but the
 * main-thread test waits in real time.
 */
#include "FakeScheduler.hpp"

#include "MorvaneCore/Windows/FocusActivation.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "MorvaneCore/Windows/WindowFocusGate.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane {
namespace {

using testing::FakeScheduler;

// The environment's callbacks capture this probe, so it has to outlive the gate. Each step only
// counts or records, which lets a test compare totals after moving the clock.
struct GateProbe {
    FakeScheduler scheduler;
    bool current = true;
    int reads = 0;
    int focus = 0;
    int done = 0;
    std::vector<bool> outcomes;
    std::vector<std::function<void(bool)>> pendingReads;
    // How a read answers; none leaves it outstanding.
    std::function<std::optional<bool>(int)> answer = [](int) { return std::optional<bool>(false); };

    std::shared_ptr<WindowFocusGate> make(double deadline) {
        WindowFocusEnvironment io;
        io.now = scheduler.clock();
        io.current = [this] { return current; };
        io.read = [this](std::function<void(bool)> completion) {
            ++reads;
            // Reads are numbered from 1, since the counter rises before the answer is asked for.
            // An empty answer parks the completion, and the test may call it later.
            if (const auto a = answer(reads)) completion(*a);
            else pendingReads.push_back(std::move(completion));
        };
        io.later = scheduler.laterFunction();
        io.focus = [this] { ++focus; };
        io.done = [this] { ++done; };
        io.onOutcome = [this](bool o) { outcomes.push_back(o); };
        // The gate takes an absolute time on the fake clock: a deadline of 10 at clock 100 becomes
        // 110.
        return WindowFocusGate::create(std::move(io), scheduler.now + deadline);
    }
};

TEST(WindowFocusGateTest, Courses) {
    {
        GateProbe p; // never seen: 32 reads at most, then no focus, before the deadline
        auto gate = p.make(10);
        gate->start();
        // Starting again must not open a second series of reads; the totals of 32 reads and one
        // done below would show it.
        gate->start();
        // Only 5 of the 10 seconds pass, so it is the limit on reads that ends this course and not
        // the deadline.
        p.scheduler.advance(5);
        EXPECT_EQ(p.reads, 32);
        EXPECT_EQ(p.focus, 0);
        EXPECT_EQ(p.outcomes, std::vector<bool>{false});
        EXPECT_EQ(p.done, 1);
        EXPECT_EQ(p.scheduler.pending(), 0u) << "finishing cancels the deadline timer";
    }
    {
        GateProbe p; // seen at the third read
        p.answer = [](int n) { return std::optional<bool>(n == 3); };
        auto gate = p.make(1);
        gate->start();
        p.scheduler.advance(1);
        // The yes ends the reading: time remains until the deadline, yet no fourth read follows.
        EXPECT_EQ(p.reads, 3);
        EXPECT_EQ(p.focus, 1);
        EXPECT_EQ(p.outcomes, std::vector<bool>{true});
    }
    {
        GateProbe p; // deadline already passed
        // A deadline of 0 equals the current time, which already counts as passed, so start()
        // finishes at once without a read.
        auto gate = p.make(0);
        gate->start();
        EXPECT_EQ(p.reads, 0);
        EXPECT_EQ(p.outcomes, std::vector<bool>{false});
        EXPECT_EQ(p.done, 1);
    }
    {
        GateProbe p; // the situation changes while a read is outstanding; the late yes focuses nothing
        p.answer = [](int) { return std::nullopt; };
        auto gate = p.make(1);
        gate->start();
        ASSERT_EQ(p.pendingReads.size(), 1u);
        p.current = false;
        // The answer is yes, but `current` is checked again when it arrives, so the gate ends with
        // false and leaves the focus alone.
        p.pendingReads[0](true);
        EXPECT_EQ(p.focus, 0);
        EXPECT_EQ(p.outcomes, std::vector<bool>{false});
        p.pendingReads[0](true); // an answer after the end is ignored
        EXPECT_EQ(p.done, 1);
    }
    {
        GateProbe p; // an unanswered read is ended by the deadline, and its answer afterwards is ignored
        p.answer = [](int) { return std::nullopt; };
        auto gate = p.make(0.5);
        gate->start();
        p.scheduler.advance(0.6);
        EXPECT_EQ(p.outcomes, std::vector<bool>{false});
        p.pendingReads[0](true);
        EXPECT_EQ(p.focus, 0);
        EXPECT_EQ(p.done, 1);
    }
}

// Stands in for the system's activation steps. Opening, escalating and proving hand over callbacks
// that are stored here, so each test decides when and how often they fire.
struct ActivationProbe {
    FakeScheduler scheduler;
    std::atomic<bool> current = true;
    int open = 0, activate = 0, elevate = 0, escalate = 0, verifies = 0;
    std::vector<bool> completions;
    std::function<void()> openDone, escalationDone;
    std::vector<std::function<void(bool)>> proofs;
    bool asyncProof = true;
    std::function<bool(int)> syncProof = [](int) { return false; };

    std::shared_ptr<FocusActivation> make(double deadline) {
        FocusActivationEnvironment io;
        io.open = [this](auto, std::function<void()> done) {
            ++open;
            openDone = done;
        };
        io.activate = [this](auto) { ++activate; };
        io.elevate = [this](auto) { ++elevate; };
        io.verify = [this] { return syncProof(++verifies); };
        io.escalate = [this](auto, std::function<void()> done) {
            ++escalate;
            escalationDone = done;
        };
        io.later = scheduler.laterFunction();
        // Runs delivered work on the spot, so a completion is visible right after the call that
        // caused it.
        io.deliver = [](std::function<void()> b) { b(); };
        // Left unset when `asyncProof` is false, and the synchronous verify then supplies the
        // proof. The flag must therefore be set before make().
        if (asyncProof) io.verifyAsync = [this](std::function<void(bool)> c) { proofs.push_back(std::move(c)); };
        return FocusActivation::create(std::move(io), scheduler.now + deadline, scheduler.clock(), [this] { return current.load(); },
                                       [this](bool ok) { completions.push_back(ok); });
    }
};

TEST(FocusActivationTest, CompletesExactlyOnceInEveryCourse) {
    {
        ActivationProbe p; // not wanted at the start: no step runs
        p.current = false;
        p.make(2)->start();
        EXPECT_EQ(p.completions, std::vector<bool>{false});
        EXPECT_EQ(p.open + p.activate + p.elevate, 0);
    }
    {
        ActivationProbe p; // first proof succeeds
        auto a = p.make(2);
        a->start();
        // Opening, activating and raising all happen within start(), before the open callback has
        // fired. The two openDone() calls that follow must not raise the window again.
        EXPECT_EQ(p.open, 1);
        EXPECT_EQ(p.activate, 1);
        EXPECT_EQ(p.elevate, 1);
        p.openDone();
        p.openDone();
        EXPECT_EQ(p.elevate, 1) << "raised once over the whole attempt";
        // The first proof is asked for 0.12 s after the start, so none exists before this step.
        p.scheduler.advance(0.12);
        ASSERT_EQ(p.proofs.size(), 1u);
        p.proofs[0](true);
        EXPECT_EQ(p.completions, std::vector<bool>{true});
        // Completion also removes the deadline timer, which would otherwise still be waiting at 2
        // s.
        EXPECT_EQ(p.scheduler.pending(), 0u);
    }
    {
        ActivationProbe p; // failed proof escalates once; the last proof fails without a second escalation
        auto a = p.make(2);
        a->start();
        p.scheduler.advance(0.12);
        p.proofs.at(0)(false);
        EXPECT_EQ(p.escalate, 1);
        // Reported twice on purpose: only one further proof may follow, 0.12 s later, which makes
        // two in total.
        p.escalationDone();
        p.escalationDone();
        p.scheduler.advance(0.12);
        ASSERT_EQ(p.proofs.size(), 2u);
        p.proofs[1](false);
        EXPECT_EQ(p.escalate, 1);
        EXPECT_EQ(p.completions, std::vector<bool>{false});
    }
    {
        ActivationProbe p; // cancel racing the proof: the late result is dropped
        auto a = p.make(2);
        a->start();
        p.scheduler.advance(0.12);
        // The proof has been asked for but not answered. The first cancel completes the attempt
        // with false; the second cancel and the late yes must add no further completion.
        a->cancel();
        a->cancel();
        p.proofs.at(0)(true);
        EXPECT_EQ(p.completions, std::vector<bool>{false});
        EXPECT_EQ(p.scheduler.pending(), 0u);
    }
    {
        ActivationProbe p; // a proof that never answers: the deadline ends it
        auto a = p.make(1);
        a->start();
        p.scheduler.advance(1.1);
        EXPECT_EQ(p.completions, std::vector<bool>{false});
        p.proofs.at(0)(true);
        EXPECT_EQ(p.completions.size(), 1u);
    }
    {
        ActivationProbe p; // less than 0.12 s left: the proof runs at the deadline and fails
        // The usual 0.12 s wait would overshoot the 0.05 s that remain. The attempt ends at the
        // deadline, and the asynchronous proof is never asked for.
        auto a = p.make(0.05);
        a->start();
        p.scheduler.advance(0.2);
        EXPECT_EQ(p.completions, std::vector<bool>{false});
        EXPECT_TRUE(p.proofs.empty());
    }
    {
        ActivationProbe p; // success reported after `current` turned false is no success
        p.asyncProof = false;
        // Turns `current` false during the proof itself, so a yes only counts if the attempt is
        // still wanted afterwards.
        p.syncProof = [&](int) {
            p.current = false;
            return true;
        };
        p.make(2)->start();
        p.scheduler.advance(0.2);
        EXPECT_EQ(p.completions, std::vector<bool>{false});
    }
}

TEST(FocusActivationTest, CancelFromAnotherThreadWhileTheProofAnswers) {
    // The home thread is the test thread; the cancel comes from another one. Whatever the order,
    // the completion runs once.
    for (int round = 0; round < 200; ++round) {
        ActivationProbe p;
        std::mutex deliverLock;
        std::vector<std::function<void()>> delivered;
        FocusActivationEnvironment io;
        io.open = [](auto, auto) {};
        io.activate = [](auto) {};
        io.elevate = [](auto) {};
        io.verify = [] { return true; };
        io.escalate = [](auto, std::function<void()> d) { d(); };
        io.later = p.scheduler.laterFunction();
        // Deliveries can come from the cancelling thread too, so they are queued under a lock and
        // not run in place. The test thread runs them later, which keeps the completions on the
        // home thread.
        io.deliver = [&](std::function<void()> b) {
            std::lock_guard g(deliverLock);
            delivered.push_back(std::move(b));
        };
        io.verifyAsync = [&](std::function<void(bool)> c) { p.proofs.push_back(std::move(c)); };
        auto a = FocusActivation::create(io, p.scheduler.now + 2, p.scheduler.clock(), [] { return true; },
                                         [&](bool ok) { p.completions.push_back(ok); });
        a->start();
        p.scheduler.advance(0.12);
        ASSERT_EQ(p.proofs.size(), 1u);
        // Starts the cancel just before the proof answers, so over the rounds either may come
        // first. Both outcomes are accepted, and only the number of completions is checked.
        std::thread canceller([&] { a->cancel(); });
        p.proofs[0](true);
        canceller.join();
        // Repeats until nothing is left, because delivered work may deliver more. Each batch is
        // swapped out and run without the lock, as a delivery made from inside it would otherwise
        // block on the same mutex.
        for (;;) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard g(deliverLock);
                work.swap(delivered);
            }
            if (work.empty()) break;
            for (auto& w : work) w();
        }
        ASSERT_EQ(p.completions.size(), 1u) << "round " << round;
    }
}

TEST(FocusServiceLifecycleTest, EpochsKeepOneInstall) {
    std::vector<std::function<void()>> mainWork;
    int installs = 0, cleanups = 0;
    // Work meant for the main thread is only collected, so several starts and stops can pile up
    // before any of them takes effect. Each install returns its own cleanup.
    auto service = std::make_shared<FocusServiceLifecycle>(
        [&](std::function<void()> w) { mainWork.push_back(std::move(w)); },
        [&](FocusServiceLifecycle::Epoch) -> std::optional<std::function<void()>> {
            ++installs;
            return std::function<void()>([&] { ++cleanups; });
        });
    auto drain = [&] {
        // Takes the batch out before running it, so work posted meanwhile waits for the next drain
        // and does not disturb the loop.
        auto work = std::move(mainWork);
        mainWork.clear();
        for (auto& w : work) w();
    };
    service->start();
    service->start();
    drain();
    EXPECT_EQ(installs, 1);
    service->stop();
    // The stop is still queued when this start arrives, so it is outdated by the time it runs. The
    // result must be a second install with the first one cleaned up, not a stopped service.
    service->start();
    drain();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(cleanups, 1) << "the new install cleans up the earlier one; the stale stop does nothing";
    service->stop();
    drain();
    // After the last stop the cleanups equal the installs, so every installation has been undone.
    EXPECT_EQ(cleanups, 2);
    EXPECT_FALSE(service->isRunning());
}

TEST(FocusReadCoalescerTest, ManyRequestsMakeOneRead) {
    std::vector<std::function<void()>> scheduled;
    int reads = 0;
    // Declared before it is created because the read callback refers to it in order to make
    // requests during a read.
    std::shared_ptr<FocusReadCoalescer> coalescer;
    bool requestDuringRead = false;
    coalescer = FocusReadCoalescer::create([&](std::function<void()> w) { scheduled.push_back(std::move(w)); },
                                           [&] {
                                               ++reads;
                                               if (requestDuringRead) {
                                                   // Cleared before the requests are made, so the
                                                   // second read asks for nothing and the chain ends.
                                                   requestDuringRead = false;
                                                   coalescer->request();
                                                   coalescer->request();
                                               }
                                           });
    for (int i = 0; i < 10; ++i) coalescer->request();
    ASSERT_EQ(scheduled.size(), 1u);
    requestDuringRead = true;
    // Moves the scheduled work out before running it. The read schedules more, and growing the
    // vector that holds the running function would destroy that function in mid-call.
    auto first = std::move(scheduled);
    scheduled.clear();
    first[0]();
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(scheduled.size(), 1u) << "a request during the read makes exactly one more";
    auto second = std::move(scheduled);
    scheduled.clear();
    second[0]();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(scheduled.empty());
    // Ending is final: a later request schedules nothing.
    coalescer->end();
    coalescer->request();
    EXPECT_TRUE(scheduled.empty());
}

TEST(MainThreadSyncTest, ALateAnswerIsIgnoredAndUnstartedWorkNeverRuns) {
    platform::MainLoop::shared().reset();
    std::atomic<int> ran = 0;
    // The outer optional tells whether the thread stored a result at all, the inner one whether
    // ask() got an answer in time.
    std::optional<std::optional<int>> answer;
    // Asks from another thread because this one plays the main thread and deliberately leaves its
    // loop idle for the whole 0.05 s.
    std::thread asker([&] { answer = MainThreadSync::ask(0.05, [&] { return ++ran; }); });
    asker.join(); // the main loop never ran meanwhile
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    // Running the loop now gives an abandoned job its chance. It must be skipped, since its caller
    // has already been told that there is no answer.
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(ran.load(), 0) << "the job had not started when the waiter gave up";
    std::atomic<bool> answered = false;
    std::thread second([&] {
        answer = MainThreadSync::ask(2.0, [] { return 7; });
        answered = true;
    });
    // This time the loop is pumped while the other thread waits. The limit of 3 s is longer than
    // the 2 s of ask(), so a failing ask() returns before the loop gives up.
    EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return answered.load(); }, 3.0));
    second.join();
    EXPECT_EQ(*answer, std::optional<int>(7));
}

} // namespace
} // namespace morvane
