#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/Semaphore.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/TimerThread.hpp"
#include "Support/TestSupport.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace morvane::platform;

namespace {

double realSecondsOf(const std::function<void()>& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(SemaphoreTest, CountsPermitsAndTimesOut) {
    Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.tryWait());
    bool got = true;
    double waited = realSecondsOf([&] { got = semaphore.wait(0.05); });
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 0.045);
    EXPECT_LT(waited, 2.0);

    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.signal();
    });
    EXPECT_TRUE(semaphore.wait(10.0)) << "a permit given while waiting ends the wait";
    signaller.join();
    semaphore.signal();
    semaphore.wait();
    EXPECT_FALSE(semaphore.tryWait());
}

TEST(GlobalPoolTest, RunsWorkConcurrentlyOnItsThreads) {
    GlobalPool pool("fenro.test.pool", 3);
    EXPECT_EQ(pool.threadCount(), 3u);
    // Three items that each wait for the other two can only finish when they run at once.
    std::atomic<int> arrived{0};
    Semaphore done;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) {
        pool.async([&] {
            ++arrived;
            while (arrived.load() < 3) std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            EXPECT_TRUE(pool.isCurrent());
            done.signal();
        });
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(done.wait(10.0));
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_FALSE(pool.isCurrent());
    EXPECT_GE(GlobalPool::userInitiated().threadCount(), 4u);
}

TEST(GlobalPoolTest, WorkersWithNothingToDoEndAndTheNextWorkStartsOneAgainInOrder) {
    // One worker, as a serial queue has: the order holds across its ending.
    GlobalPool pool("fenro.test.expiry", 1, 0.05);
    EXPECT_EQ(pool.liveThreadCount(), 0u) << "a pool never busy holds no threads";
    std::mutex mutex;
    std::vector<int> order;
    Semaphore done;
    const auto run = [&](int n) {
        pool.async([&, n] {
            {
                std::lock_guard lock(mutex);
                order.push_back(n);
            }
            done.signal();
        });
    };
    run(1);
    ASSERT_TRUE(done.wait(10.0));
    EXPECT_EQ(pool.liveThreadCount(), 1u);
    for (int i = 0; i < 400 && pool.liveThreadCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool.liveThreadCount(), 0u) << "the idle worker ended";
    for (int n = 2; n <= 4; ++n) run(n);
    for (int n = 2; n <= 4; ++n) ASSERT_TRUE(done.wait(10.0));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4})) << "work after the expiry still runs, in order";
}

// The event tap's thread must never wait for a thread to start: the work it hands to a pool whose
// workers have all ended waits in the queue, and the installed starter (the main loop) starts the
// worker. Without a starter it starts there, as anywhere; a pool destroyed before the start came
// still runs what was queued.
TEST(GlobalPoolTest, AThreadThatMustNotWaitLeavesTheWorkersStartToTheStarter) {
    struct Handed {
        std::mutex mutex;
        std::vector<GlobalPool::Work> starts;
    };
    auto handed = std::make_shared<Handed>();
    GlobalPool::setWorkerStarter([handed](GlobalPool::Work work) {
        std::lock_guard lock(handed->mutex);
        handed->starts.push_back(std::move(work));
    });
    const auto startsHanded = [&] {
        std::lock_guard lock(handed->mutex);
        return handed->starts.size();
    };
    const auto runStarts = [&] {
        std::vector<GlobalPool::Work> starts;
        {
            std::lock_guard lock(handed->mutex);
            starts.swap(handed->starts);
        }
        for (auto& start : starts) start();
    };
    std::atomic<int> ran{0};
    {
        GlobalPool pool("fenro.test.tap-handoff", 1);
        std::size_t workersAfterHandOff = 99;
        std::thread tap([&] {
            GlobalPool::startNoWorkersOnThisThread();
            for (int i = 0; i < 3; ++i) pool.async([&] { ++ran; });
            workersAfterHandOff = pool.liveThreadCount();
        });
        tap.join();
        EXPECT_EQ(workersAfterHandOff, 0u) << "no worker started on the thread that must not wait";
        EXPECT_EQ(startsHanded(), 1u) << "one start handed off for the three items";
        EXPECT_EQ(ran.load(), 0);
        runStarts();
        for (int i = 0; i < 2000 && ran < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ran.load(), 3) << "the started worker ran all that was queued";
        EXPECT_EQ(pool.liveThreadCount(), 1u);
        // Any other thread starts its worker itself.
        pool.async([&] { ++ran; });
        EXPECT_EQ(startsHanded(), 0u);
    }
    EXPECT_EQ(ran.load(), 4);
    {
        GlobalPool pool("fenro.test.tap-gone", 1);
        std::thread tap([&] {
            GlobalPool::startNoWorkersOnThisThread();
            pool.async([&] { ++ran; });
        });
        tap.join();
    }
    EXPECT_EQ(ran.load(), 5) << "the work queued behind a start that never came ran as the pool went";
    {
        // A serial queue's `sync` waits for its work: it never waits for a starter that may not run.
        SerialQueue queue("fenro.test.tap-sync");
        std::thread tap([&] {
            GlobalPool::startNoWorkersOnThisThread();
            queue.sync([&] { ++ran; });
        });
        tap.join();
    }
    EXPECT_EQ(ran.load(), 6) << "sync from the thread that starts no workers ran its work at once";
    EXPECT_EQ(startsHanded(), 1u) << "and handed no start off";
    EXPECT_EQ(startsHanded(), 1u);
    runStarts(); // the late start finds the pool gone and does nothing
    GlobalPool::setWorkerStarter({});
    {
        GlobalPool pool("fenro.test.no-starter", 1);
        std::size_t workers = 0;
        std::thread tap([&] {
            GlobalPool::startNoWorkersOnThisThread();
            pool.async([&] { ++ran; });
            workers = pool.liveThreadCount();
        });
        tap.join();
        EXPECT_EQ(workers, 1u) << "with no starter the worker starts where the work was handed";
    }
    EXPECT_EQ(ran.load(), 7);
}

// A job that holds the last reference to its queue's owner (a weak pointer locked inside the job)
// destroys the queue on the queue's own worker. The worker must outlive its pool there, and still
// run what was queued behind that job.
TEST(SerialQueueTest, AJobThatDestroysItsQueueLetsTheWorkQueuedBehindItRun) {
    struct Owner {
        SerialQueue queue{"fenro.test.self"};
    };
    auto owner = std::make_shared<Owner>();
    Semaphore gate, done;
    std::atomic<bool> ownerGoneFirst{false};
    std::weak_ptr<Owner> weak = owner;
    owner->queue.async([keep = owner, &gate] { ASSERT_TRUE(gate.wait(10.0)); });
    owner->queue.async([&] {
        ownerGoneFirst = weak.expired();
        done.signal();
    });
    owner.reset();
    gate.signal();
    ASSERT_TRUE(done.wait(10.0));
    EXPECT_TRUE(ownerGoneFirst) << "the second job ran after the first one destroyed the queue";
}

class SerialQueueTimerTest : public morvane::testing::VirtualTimeTest {};

TEST_F(SerialQueueTimerTest, OneShotAndRepeatingTimersFireOnTheQueueOnVirtualTime) {
    SerialQueue queue("fenro.test.timers");
    Semaphore fired;
    std::atomic<int> oneShot{0}, repeating{0}, cancelled{0};
    std::atomic<bool> allOnQueue{true};
    // What the one-shot work holds goes once it ran, though its handle is still kept.
    auto heldByOnce = std::make_shared<int>(0);
    const std::weak_ptr<int> onceHeld = heldByOnce;
    auto once = queue.after(1.0, [&, heldByOnce] {
        allOnQueue = allOnQueue && queue.isCurrent();
        ++oneShot;
        fired.signal();
    });
    auto every = queue.every(0.5, [&] {
        allOnQueue = allOnQueue && queue.isCurrent();
        ++repeating;
        fired.signal();
    });
    auto dropped = queue.after(0.2, [&] { ++cancelled; });
    dropped.cancel();
    EXPECT_FALSE(dropped.isActive());

    EXPECT_FALSE(fired.wait(0.02)) << "nothing fires before virtual time moves";
    clock().advance(0.5);
    ASSERT_TRUE(fired.wait(5.0));
    EXPECT_EQ(repeating.load(), 1);
    clock().advance(0.5);
    ASSERT_TRUE(fired.wait(5.0));
    ASSERT_TRUE(fired.wait(5.0));
    queue.drain();
    EXPECT_EQ(oneShot.load(), 1);
    EXPECT_EQ(repeating.load(), 2);
    EXPECT_FALSE(once.isActive());
    heldByOnce.reset();
    EXPECT_TRUE(onceHeld.expired()) << "a fired one-shot timer's work is still kept by its handle";
    EXPECT_TRUE(every.isActive());

    every.cancel();
    clock().advance(5.0);
    EXPECT_FALSE(fired.wait(0.05));
    queue.drain();
    EXPECT_EQ(repeating.load(), 2);
    EXPECT_EQ(cancelled.load(), 0);
    EXPECT_TRUE(allOnQueue.load());
}

TEST_F(SerialQueueTimerTest, TimersOfADestroyedQueueNeverFire) {
    std::atomic<int> count{0};
    TimerHandle timer;
    {
        SerialQueue queue("fenro.test.short-lived");
        timer = queue.every(0.1, [&] { ++count; });
    }
    clock().advance(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count.load(), 0);
    EXPECT_FALSE(timer.isActive()) << "the timer ends with its queue";
}

TEST(SerialQueueTimerRealTimeTest, CancelFromAnotherThreadStopsARepeatingTimer) {
    SerialQueue queue("fenro.test.cancel");
    std::atomic<int> count{0};
    Semaphore firstFiring;
    auto timer = queue.every(0.005, [&] {
        if (++count == 1) firstFiring.signal();
    });
    ASSERT_TRUE(firstFiring.wait(5.0));
    std::thread([&] { timer.cancel(); }).join();
    queue.drain(); // a firing queued before the cancel sees the flag and does nothing
    int seen = count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queue.drain();
    EXPECT_EQ(count.load(), seen);
}

namespace {

// A firing run right on the timer thread: what wakes that thread is then only its own timers.
TimerThread::Target onTheTimerThread() {
    return [](TimerThread::Work firing) {
        firing();
        return true;
    };
}

} // namespace

// A timer armed at a press and cancelled at its release, stroke after stroke: the cancelled
// deadlines wake the timer thread at no time, and a live one behind them wakes it once.
TEST(TimerThreadTest, ACancelledTimersDeadlineWakesNothing) {
    struct Case {
        const char* name;
        int presses;             // each arms a timer 0.12 s out and cancels the one before
        bool lastStaysLive;      // the last press's timer is left to fire
        bool cancelElsewhere;    // the cancels come from another thread
    };
    const Case cases[] = {
        {"one timer cancelled at once", 1, false, false},
        {"one cancelled from another thread", 1, false, true},
        {"five armed and cancelled in turn, the last left", 5, true, false},
        {"five from another thread, the last left", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimerThread timers;
        // The thread is asleep in its wait before the presses come, as in a running program.
        Semaphore started;
        timers.schedule(0, 0, [&] { started.signal(); }, onTheTimerThread());
        ASSERT_TRUE(started.wait(10.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint64_t before = timers.wakeUps();
        std::atomic<int> ran{0};
        Semaphore fired;
        TimerHandle armed;
        for (int n = 0; n < c.presses; ++n) {
            if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
            TimerHandle next = timers.schedule(0.12, 0, [&] {
                ++ran;
                fired.signal();
            }, onTheTimerThread());
            if (armed) {
                if (c.cancelElsewhere) std::thread([&] { armed.cancel(); }).join();
                else armed.cancel();
            }
            armed = next;
        }
        if (!c.lastStaysLive) {
            if (c.cancelElsewhere) std::thread([&] { armed.cancel(); }).join();
            else armed.cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            EXPECT_EQ(ran.load(), 0);
            EXPECT_EQ(timers.wakeUps() - before, 0u) << "the timer thread woke for a timer cancelled long before its deadline";
            continue;
        }
        ASSERT_TRUE(fired.wait(10.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ran.load(), 1);
        EXPECT_EQ(timers.wakeUps() - before, 1u) << "the timer thread woke for more than the one live deadline";
    }
}

// Cancels from several threads racing with the firings and with new timers: every timer left
// alone fires once, none twice, and once all are done the thread sleeps.
TEST(TimerThreadTest, CancelsFromManyThreadsRaceWithFiringsAndNewTimers) {
    TimerThread timers;
    constexpr int threads = 4, perThread = 150;
    std::vector<std::atomic<int>> runs(threads * perThread);
    std::vector<std::uint8_t> kept(threads * perThread, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = 0; n < perThread; ++n) {
                const int index = t * perThread + n;
                // Due from at once to 3 ms: some cancels come before the deadline, some race it.
                auto timer = timers.schedule((n % 4) * 0.001, 0, [&runs, index] { ++runs[index]; }, onTheTimerThread());
                if (n % 3 == 0) {
                    kept[index] = 1;
                    continue;
                }
                if (n % 3 == 2) std::this_thread::sleep_for(std::chrono::microseconds(500 * (n % 5)));
                timer.cancel();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < threads * perThread; ++i) {
        if (kept[i]) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (runs[i].load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(runs[i].load(), 1) << "timer " << i << " never fired";
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t settled = timers.wakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(timers.wakeUps(), settled) << "the thread still wakes with no timer left";
    for (int i = 0; i < threads * perThread; ++i) EXPECT_LE(runs[i].load(), 1) << "timer " << i << " fired twice";
}
