#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

// Runs replayed-click jobs strictly one at a time, in order, on its home thread (the shared one's
// is the click hand-back thread; one made without a home lives on the main thread). A job that
// has not completed within `activeTimeout` is released by force with a warning and the next one
// starts; its late completion is then ignored. At most `capacity` jobs wait. Home thread only, no
// lock; completions may be called from any thread and take effect on the home thread.
class InputClickSequencer : public std::enable_shared_from_this<InputClickSequencer> {
public:
    using Done = std::function<void()>;
    struct Job {
        // Starts the job's work and arranges for `done` to be called once it is over.
        std::function<void(Done done)> run;
    };
    using ScheduleTimeout = std::function<platform::TimerHandle(double seconds, std::function<void()>)>;
    // Where the sequencer runs: whether the calling thread is it, and how work gets there.
    struct Home {
        std::function<bool()> isCurrent;
        std::function<void(std::function<void()>)> async;
    };

    static InputClickSequencer& shared();
    // Without a home: the main loop. Without a scheduler: the home's timers for the shared one,
    // the main loop's otherwise.
    static std::shared_ptr<InputClickSequencer> make(std::size_t capacity = 16, std::optional<double> activeTimeout = 2.5,
                                                     ScheduleTimeout scheduleTimeout = {}, Home home = {});

    // False (nothing queued) when `capacity` jobs already wait. Home thread.
    bool enqueue(Job job);

    bool isBusy() const { return active_.has_value(); }
    // `enqueue` would refuse a job now. Home thread.
    bool isFull() const { return waiting_.size() >= capacity_; }
    std::size_t waitingCount() const { return waiting_.size(); }
    // Called after a forced release.
    std::function<void()> onTimeout;

    InputClickSequencer(std::size_t capacity, std::optional<double> activeTimeout, ScheduleTimeout scheduleTimeout, Home home);
    ~InputClickSequencer();

private:
    void drain();
    void complete(const UUID& token, bool timedOut);

    std::deque<Job> waiting_;
    std::optional<UUID> active_;
    platform::TimerHandle activeTimeoutTimer_;
    bool draining_ = false;
    const std::size_t capacity_;
    const std::optional<double> activeTimeout_;
    const ScheduleTimeout scheduleTimeout_;
    const Home home_;
};

} // namespace morvane
