#include "Platform/Host/Clock.hpp"

#include <ctime>
#include <vector>

namespace morvane::platform {
namespace {

double readSeconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The installed clock, its lock and the retired clocks are never destroyed: threads of queues
// that live to process end still read the clock while static destructors run.
std::mutex& installMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<Clock>& installedClock() {
    static auto* c = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *c;
}

// Hot readers take the raw pointer; an installed clock is kept alive by `retired` so that a reader
// racing an install never touches a freed object.
std::atomic<Clock*> currentClock{nullptr};

} // namespace

double SystemClock::uptime() const { return readSeconds(CLOCK_MONOTONIC); }
double SystemClock::continuous() const { return readSeconds(CLOCK_BOOTTIME); }
std::uint64_t SystemClock::rawUptimeNanoseconds() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}
double SystemClock::wall() const { return readSeconds(CLOCK_REALTIME); }

VirtualClock::VirtualClock(double startUptime, double startWall)
    : uptime_(startUptime), wallOffset_(startWall - startUptime) {}

double VirtualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}
double VirtualClock::continuous() const {
    std::lock_guard lock(mutex_);
    return uptime_ + sleptTotal_;
}
std::uint64_t VirtualClock::rawUptimeNanoseconds() const {
    return static_cast<std::uint64_t>(uptime() * 1e9);
}
double VirtualClock::wall() const {
    std::lock_guard lock(mutex_);
    return uptime_ + sleptTotal_ + wallOffset_;
}
void VirtualClock::advance(double seconds) {
    if (seconds <= 0) return;
    std::lock_guard lock(mutex_);
    uptime_ += seconds;
}
void VirtualClock::setWall(double wallSeconds) {
    std::lock_guard lock(mutex_);
    wallOffset_ = wallSeconds - uptime_ - sleptTotal_;
}
void VirtualClock::sleep(double seconds) {
    if (seconds <= 0) return;
    std::lock_guard lock(mutex_);
    sleptTotal_ += seconds;
}

Clock& clock() {
    Clock* c = currentClock.load(std::memory_order_acquire);
    if (c) return *c;
    std::lock_guard lock(installMutex());
    c = installedClock().get();
    currentClock.store(c, std::memory_order_release);
    return *c;
}

std::shared_ptr<Clock> sharedClock() {
    std::lock_guard lock(installMutex());
    return installedClock();
}

void installClock(std::shared_ptr<Clock> newClock) {
    if (!newClock) newClock = std::make_shared<SystemClock>();
    static auto* retired = new std::vector<std::shared_ptr<Clock>>;
    std::lock_guard lock(installMutex());
    retired->push_back(installedClock());
    installedClock() = std::move(newClock);
    currentClock.store(installedClock().get(), std::memory_order_release);
}

} // namespace morvane::platform
