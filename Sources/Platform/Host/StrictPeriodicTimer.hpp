#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace morvane::platform {

// One thread that runs one repeating job at a strict period. Deadlines are absolute (start plus n
// periods), so the schedule does not drift; a deadline missed while the job ran is skipped, not
// made up. For output that must keep a steady cadence (smooth scrolling at 120 Hz), where the
// shared timer thread's relative rescheduling drifts by milliseconds under load.
class StrictPeriodicTimer {
public:
    explicit StrictPeriodicTimer(std::string label);
    ~StrictPeriodicTimer();
    StrictPeriodicTimer(const StrictPeriodicTimer&) = delete;
    StrictPeriodicTimer& operator=(const StrictPeriodicTimer&) = delete;

    // Runs `job` now and then every `periodSeconds` on this timer's thread, replacing any job
    // armed before. Answers a token for cancel(). Thread-safe; never waits for the job.
    std::uint64_t arm(double periodSeconds, std::function<void()> job);
    // Stops the job armed under `token` (nothing when another arm replaced it). Thread-safe and
    // callable from inside the job; a run already started finishes.
    void cancel(std::uint64_t token);
    bool isArmed() const;

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> job_;
    std::chrono::steady_clock::duration period_{};
    std::chrono::steady_clock::time_point next_{};
    std::uint64_t token_ = 0;
    bool armed_ = false;
    bool stopping_ = false;
    std::string label_;
    std::thread thread_;
};

} // namespace morvane::platform
