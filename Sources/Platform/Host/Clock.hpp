#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace morvane::platform {

// The time sources the system reads. Every service that measures time takes it from the installed
// clock so that tests can run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since boot, not counting sleep (CLOCK_MONOTONIC).
    virtual double uptime() const = 0;
    // Seconds since boot, counting sleep (CLOCK_BOOTTIME).
    virtual double continuous() const = 0;
    // Nanoseconds since boot, not counting sleep; the raw form of uptime().
    virtual std::uint64_t rawUptimeNanoseconds() const = 0;
    // Seconds since 1970-01-01 UTC.
    virtual double wall() const = 0;
    // True when time only moves when a test advances it.
    virtual bool isVirtual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double uptime() const override;
    double continuous() const override;
    std::uint64_t rawUptimeNanoseconds() const override;
    double wall() const override;
};

// A clock that stands still until advanced. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double startUptime = 1000.0, double startWall = 1.8e9);
    double uptime() const override;
    double continuous() const override;
    std::uint64_t rawUptimeNanoseconds() const override;
    double wall() const override;
    bool isVirtual() const override { return true; }

    void advance(double seconds);
    // Moves only the wall clock (a user changing the date); uptime is unaffected.
    void setWall(double wallSeconds);
    // Simulates a sleep of the machine: continuous time and wall time move, uptime does not.
    void sleep(double seconds);

private:
    mutable std::mutex mutex_;
    double uptime_;
    double sleptTotal_ = 0;
    double wallOffset_;
};

// The process-wide clock. The system clock unless a test or the virtual desktop installs another.
Clock& clock();
std::shared_ptr<Clock> sharedClock();
void installClock(std::shared_ptr<Clock> clock);

} // namespace morvane::platform
