#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace morvane::platform;
using namespace std::chrono_literals;

namespace {

// A thread that waits in poll() for work of its own (here: an eventfd the row writes to, with a
// job to run) and hosts a queue beside it, as the input reader does.
class Host {
public:
    explicit Host(HostedWorkQueue& queue) : queue_(queue), own_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        thread_ = std::thread([this] { loop(); });
        started_.wait(10.0);
    }
    ~Host() { stop(); }

    // Runs `job` on the host as its own event (not queue work), and waits until it has run.
    void event(std::function<void()> job) {
        Semaphore done;
        {
            std::lock_guard lock(mutex_);
            job_ = [job = std::move(job), &done] {
                job();
                done.signal();
            };
        }
        const std::uint64_t one = 1;
        (void)!::write(own_, &one, sizeof one);
        done.wait(10.0);
    }
    // The host ends; it lets the queue go first, as the reader does at its end.
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        const std::uint64_t one = 1;
        (void)!::write(own_, &one, sizeof one);
        thread_.join();
        ::close(own_);
    }
    std::thread::id id() const { return thread_.get_id(); }
    std::uint64_t queueWakeUps() const { return queueWakeUps_.load(); }

private:
    void loop() {
        queue_.beginHosting();
        const auto fds = queue_.hostDescriptors();
        started_.signal();
        while (!stopping_) {
            if (queue_.hasOwnWork()) queue_.runOwnWork();
            pollfd waits[3] = {{own_, POLLIN, 0}, {fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            (void)::poll(waits, 3, -1);
            if (waits[0].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!::read(own_, &count, sizeof count);
                std::function<void()> job;
                {
                    std::lock_guard lock(mutex_);
                    job = std::exchange(job_, nullptr);
                }
                if (job) job();
            }
            if ((waits[1].revents | waits[2].revents) & POLLIN) {
                ++queueWakeUps_;
                queue_.runReady();
            }
        }
        queue_.endHosting();
    }

    HostedWorkQueue& queue_;
    const int own_;
    std::thread thread_;
    Semaphore started_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::function<void()> job_;
    std::atomic<std::uint64_t> queueWakeUps_{0};
};

} // namespace

// Work handed over from other threads runs on the host, in the order handed over from each;
// work and timers the host queues during its own events run before it next sleeps, with no
// wake-up of its own; a deadline wakes the host once; a cancelled one never does.
TEST(HostedWorkQueueTest, TheHostRunsAllTheWorkAndOnlyALiveDeadlineWakesIt) {
    HostedWorkQueue queue("test.hosted");
    ASSERT_TRUE(queue.expectHost());
    EXPECT_FALSE(queue.expectHost()) << "one host at a time";
    // Handed over before the host runs: it waits for the host.
    std::atomic<int> early{0};
    queue.async([&] { ++early; });
    Host host(queue);

    constexpr int senders = 3, each = 200;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(senders);
    std::atomic<int> offHost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < each; ++n) {
                queue.async([&, t, n] {
                    if (std::this_thread::get_id() != host.id() || !queue.isCurrent()) ++offHost;
                    std::lock_guard lock(mutex);
                    seen[t].push_back(n);
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Semaphore drained;
    queue.async([&] { drained.signal(); });
    ASSERT_TRUE(drained.wait(10.0));
    EXPECT_EQ(early.load(), 1);
    EXPECT_EQ(offHost.load(), 0);
    for (int t = 0; t < senders; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(each));
        for (int n = 0; n < each; ++n) EXPECT_EQ(seen[t][n], n);
    }
    EXPECT_FALSE(queue.isCurrent()) << "not on the row's thread";

    // The host's own: queued while it handles an event of its own, run before it sleeps again.
    std::this_thread::sleep_for(20ms);
    std::uint64_t before = host.queueWakeUps();
    std::atomic<bool> ownRan{false};
    Semaphore ownDone;
    host.event([&] {
        queue.async([&] {
            ownRan = true;
            ownDone.signal();
        });
    });
    ASSERT_TRUE(ownDone.wait(10.0));
    EXPECT_TRUE(ownRan.load());
    EXPECT_EQ(host.queueWakeUps(), before) << "the host's own work cost it a wake-up";

    // Deadlines: one set by the host during its own event (outside any run of the queue), one
    // from another thread; a third cancelled from another thread long before its time.
    before = host.queueWakeUps();
    Semaphore fired;
    std::atomic<int> fires{0};
    std::atomic<bool> firedOnHost{true};
    const auto start = std::chrono::steady_clock::now();
    std::atomic<double> firstAfter{0};
    host.event([&] {
        queue.after(0.05, [&] {
            firstAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (std::this_thread::get_id() != host.id()) firedOnHost = false;
            ++fires;
            fired.signal();
        });
    });
    TimerHandle cancelled = queue.after(0.15, [&] { ++fires; });
    ASSERT_TRUE(fired.wait(10.0));
    EXPECT_GE(firstAfter.load(), 0.05);
    cancelled.cancel();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fires.load(), 1);
    EXPECT_TRUE(firedOnHost.load());
    EXPECT_EQ(host.queueWakeUps() - before, 1u) << "a cancelled deadline woke the host";
}

// A cancel on the host outside a run of the queue sets the kernel timer at once; one made by
// work the queue runs is left to the end of that run. Neither cancelled deadline wakes the host.
TEST(HostedWorkQueueTest, ACancelOnTheHostRearmsAtOnceOrAtTheEndOfTheRunItIsIn) {
    HostedWorkQueue queue("test.hosted.cancel");
    ASSERT_TRUE(queue.expectHost());
    Host host(queue);
    std::atomic<int> fires{0};
    std::this_thread::sleep_for(20ms);
    std::uint64_t before = host.queueWakeUps();
    TimerHandle outside;
    host.event([&] { outside = queue.after(0.08, [&] { ++fires; }); });
    host.event([&] { outside.cancel(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fires.load(), 0);
    EXPECT_EQ(host.queueWakeUps(), before) << "a deadline cancelled in the host's own event woke it";

    Semaphore ran;
    queue.async([&] {
        auto inside = queue.after(0.08, [&] { ++fires; });
        inside.cancel();
        ran.signal();
    });
    ASSERT_TRUE(ran.wait(10.0));
    before = host.queueWakeUps();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fires.load(), 0);
    EXPECT_EQ(host.queueWakeUps(), before) << "a deadline cancelled inside a run woke the host";
    host.event([&] { outside = queue.after(0.08, [&] { ++fires; }); });
    host.event([&] { outside.cancel(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fires.load(), 0);
    EXPECT_EQ(host.queueWakeUps(), before) << "after a run, a cancel in the host's own event still rearms";
}

// When the host ends, what waits and what comes runs on the queue's own thread: a deadline set
// before the end still fires, later work runs, and drain() returns.
TEST(HostedWorkQueueTest, WhenTheHostEndsTheQueueGoesOnOnAThreadOfItsOwn) {
    HostedWorkQueue queue("test.hosted");
    ASSERT_TRUE(queue.expectHost());
    std::thread::id hostId;
    std::atomic<int> fires{0};
    Semaphore fired;
    std::thread::id firedOn;
    // Who runs it, as each thread asks: promised, hosted, then its own thread.
    EXPECT_FALSE(queue.isHostHere());
    EXPECT_FALSE(queue.isCurrent());
    {
        Host host(queue);
        hostId = host.id();
        bool hostHere = false, hostCurrent = false;
        host.event([&] {
            hostHere = queue.isHostHere();
            hostCurrent = queue.isCurrent();
        });
        EXPECT_TRUE(hostHere);
        EXPECT_TRUE(hostCurrent);
        EXPECT_FALSE(queue.isHostHere()) << "not on the row's thread";
        queue.after(0.1, [&] {
            firedOn = std::this_thread::get_id();
            ++fires;
            fired.signal();
        });
        host.stop();
    }
    ASSERT_TRUE(fired.wait(10.0));
    EXPECT_EQ(fires.load(), 1);
    EXPECT_NE(firedOn, hostId);
    std::thread::id ranOn;
    bool current = false, hosted = true;
    queue.async([&] {
        ranOn = std::this_thread::get_id();
        current = queue.isCurrent();
        hosted = queue.isHostHere();
    });
    queue.drain();
    EXPECT_EQ(ranOn, firedOn) << "one thread of its own";
    EXPECT_TRUE(current);
    EXPECT_FALSE(hosted) << "its own thread is no host";
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_FALSE(queue.expectHost()) << "its own thread runs it now";
}
