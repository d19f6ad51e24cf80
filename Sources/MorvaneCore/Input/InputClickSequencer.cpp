/*
 * Runs jobs one after another: `enqueue` queues a job, `drain` starts it when none is active, and
 * the job's `done` or its time limit leads to `complete`, which frees the slot and drains again. A
 * random token ties each completion to its job, so a late or repeated one changes nothing. The
 * state has no lock, so a completion from another thread is first moved to the home thread.
 */
#include "MorvaneCore/Input/InputClickSequencer.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/ClickHandBackThread.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane {

InputClickSequencer& InputClickSequencer::shared() {
    // The pointer is never freed, so the instance stays valid while statics are destroyed at exit.
    static auto* instance = new std::shared_ptr<InputClickSequencer>(make(
        16, 2.5,
        [](double seconds, std::function<void()> block) { return ClickHandBackThread::shared().after(seconds, std::move(block)); },
        Home{.isCurrent = [] { return ClickHandBackThread::shared().isCurrent(); },
             .async = [](std::function<void()> work) { ClickHandBackThread::shared().async(std::move(work)); }}));
    return **instance;
}

std::shared_ptr<InputClickSequencer> InputClickSequencer::make(std::size_t capacity, std::optional<double> activeTimeout,
                                                               ScheduleTimeout scheduleTimeout, Home home) {
    if (!scheduleTimeout) {
        scheduleTimeout = [](double seconds, std::function<void()> block) {
            return platform::MainLoop::shared().after(std::max(0.0, seconds), std::move(block));
        };
    }
    if (!home.isCurrent || !home.async) home = {.isCurrent = [] { return platform::MainLoop::isMainThread(); }, .async = performOnMainRunLoop};
    return std::make_shared<InputClickSequencer>(capacity, activeTimeout, std::move(scheduleTimeout), std::move(home));
}

InputClickSequencer::InputClickSequencer(std::size_t capacity, std::optional<double> activeTimeout, ScheduleTimeout scheduleTimeout,
                                         Home home)
    : capacity_(capacity), activeTimeout_(activeTimeout), scheduleTimeout_(std::move(scheduleTimeout)), home_(std::move(home)) {}

InputClickSequencer::~InputClickSequencer() { activeTimeoutTimer_.cancel(); }

bool InputClickSequencer::enqueue(Job job) {
    // The active job is not counted: with a capacity of 16, one running and 16 waiting make 17
    // accepted.
    if (waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(job));
    drain();
    return true;
}

void InputClickSequencer::drain() {
    // A job that calls `done` inside `run` comes back here through `complete`. The inner call
    // returns and the outer loop takes the next job, so the stack does not grow with the queue.
    if (draining_) return;
    draining_ = true;
    std::weak_ptr<InputClickSequencer> weak = weak_from_this();
    while (!active_ && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        const UUID token = UUID::random();
        // Set before `run`, because a `done` called inside it must find its own token here, or the
        // slot would stay taken.
        active_ = token;
        // The home is the sequencer's own: a completion that outlives the sequencer has nothing
        // to finish, so it need not carry a copy of it.
        job.run([weak, token] {
            const auto self = weak.lock();
            if (!self) return;
            if (self->home_.isCurrent()) {
                self->complete(token, false);
            } else {
                self->home_.async([weak, token] {
                    if (auto alive = weak.lock()) alive->complete(token, false);
                });
            }
        });
        // The job is already over, so it gets no timer.
        if (active_ != token) continue;
        if (!activeTimeout_) continue;
        activeTimeoutTimer_.cancel();
        activeTimeoutTimer_ = scheduleTimeout_(*activeTimeout_, [weak, token] {
            if (auto self = weak.lock()) self->complete(token, true);
        });
    }
    draining_ = false;
}

void InputClickSequencer::complete(const UUID& token, bool timedOut) {
    if (active_ != token) return;
    activeTimeoutTimer_.cancel();
    activeTimeoutTimer_ = {};
    active_.reset();
    if (timedOut) {
        FenroLog::warning("ClickReplay", "点击序列化队列单个补发任务超时，强制释放以防后续右键死锁");
        if (onTimeout) onTimeout();
    }
    drain();
}

} // namespace morvane
