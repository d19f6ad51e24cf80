#include "MorvaneApp/QtMainLoopDriver.hpp"

#include "MorvaneApp/UI/Common/ToolkitRootNotices.hpp"
#include "Platform/Host/Clock.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace morvane::app {

QtMainLoopDriver::QtMainLoopDriver(platform::MainLoop& loop) : loop_(loop) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { woken(); });
    }
    if (kernelTimer_) {
        timerNotifier_ = std::make_unique<QSocketNotifier>(kernelTimer_.fd(), QSocketNotifier::Read);
        QObject::connect(timerNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            kernelTimer_.consume();
            {
                std::lock_guard lock(armLock_);
                kernelArmedFor_.reset();
            }
            drain();
        });
    }
    loop_.setDriver(this);
    // Work queued before Qt's loop existed runs as soon as it spins.
    wake();
    timersChanged(loop_.nextTimerDeadline());
}

QtMainLoopDriver::~QtMainLoopDriver() {
    loop_.setDriver(nullptr);
    notifier_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    timerNotifier_.reset();
}

void QtMainLoopDriver::signal() {
    // An eventfd write never blocks (the counter saturates far beyond any backlog) and is a single
    // system call: safe on the tap thread, whatever the main thread is doing.
    if (wakeFd_ < 0) {
        // No descriptor to be had (the process ran out of them): a queued call does the same.
        QMetaObject::invokeMethod(this, [this] { woken(); }, Qt::QueuedConnection);
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void QtMainLoopDriver::wake() {
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    signal();
}

void QtMainLoopDriver::timersChanged(std::optional<double>) {
    // Work of the loop itself (a frame arming its next timer) is followed by rearm(): waking the
    // thread that is running it would only wake it once more for nothing.
    if (std::this_thread::get_id() == mainThread_ && dispatching_) return;
    if (kernelTimer_) {
        // Under the loop's driver lock: the cancelled timers are left for the main thread to drop.
        armKernelTimer(false);
        return;
    }
    if (rearmPending_.exchange(true, std::memory_order_acq_rel)) return;
    signal();
}

void QtMainLoopDriver::woken() {
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
    }
    // Each flag is cleared before its work, so that a request arriving meanwhile signals again.
    if (wakePending_.exchange(false, std::memory_order_acq_rel)) {
        // The turn's work may show or activate a window: it waits for Qt to hold the newest time.
        // A turn held back once runs when resumed, whatever changed meanwhile: root notices that
        // never stop coming cannot hold the loop's work back for good.
        if (!std::exchange(resuming_, false) && ToolkitRootNotices::catchUp([this] { resumeDeferredTurn(); })) {
            rearmPending_.store(false, std::memory_order_release);
            rearm();
            return;
        }
        const bool outer = std::exchange(dispatching_, true);
        loop_.runPending();
        dispatching_ = outer;
    }
    rearmPending_.store(false, std::memory_order_release);
    rearm();
}

void QtMainLoopDriver::resumeDeferredTurn() {
    // Already on the main thread, inside Qt's loop: the turn runs here rather than through the
    // descriptor, which would wake the thread once more.
    wakePending_.store(true, std::memory_order_release);
    resuming_ = true;
    woken();
}

void QtMainLoopDriver::drain() {
    wakePending_.store(false, std::memory_order_release);
    if (ToolkitRootNotices::catchUp([this] { resumeDeferredTurn(); })) {
        rearm();
        return;
    }
    const bool outer = std::exchange(dispatching_, true);
    loop_.runPending();
    dispatching_ = outer;
    rearm();
}

void QtMainLoopDriver::armKernelTimer(bool onMainThread) {
    std::lock_guard lock(armLock_);
    const auto deadline = onMainThread ? loop_.nextTimerDeadline() : loop_.liveTimerDeadline();
    if (deadline == kernelArmedFor_) return;
    kernelArmedFor_ = deadline;
    kernelTimer_.setFor(deadline);
}

void QtMainLoopDriver::rearm() {
    if (kernelTimer_) {
        armKernelTimer(true);
        return;
    }
    const auto deadline = loop_.nextTimerDeadline();
    if (!deadline) {
        timer_.stop();
        return;
    }
    // Still armed for the same deadline (work came and went without a new timer): left running.
    if (timer_.isActive() && *deadline == armedFor_) return;
    armedFor_ = *deadline;
    const double delay = std::max(0.0, *deadline - platform::clock().uptime());
    // Round up so that the timer never fires just before the deadline and spins.
    const auto milliseconds = static_cast<int>(std::min(std::ceil(delay * 1000.0), 2'000'000'000.0));
    timer_.start(milliseconds);
}

} // namespace morvane::app
