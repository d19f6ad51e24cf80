#include "MorvaneApp/QtMainLoopDriver.hpp"

#include "Platform/Host/Clock.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace morvane::app {

QtMainLoopDriver::QtMainLoopDriver(platform::MainLoop& loop) : loop_(loop) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    loop_.setDriver(this);
    // Work queued before Qt's loop existed runs as soon as it spins.
    wake();
    timersChanged(loop_.nextTimerDeadline());
}

QtMainLoopDriver::~QtMainLoopDriver() { loop_.setDriver(nullptr); }

void QtMainLoopDriver::wake() {
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void QtMainLoopDriver::timersChanged(std::optional<double>) {
    if (rearmPending_.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rearmPending_.store(false, std::memory_order_release);
            rearm();
        },
        Qt::QueuedConnection);
}

void QtMainLoopDriver::drain() {
    wakePending_.store(false, std::memory_order_release);
    loop_.runPending();
    rearm();
}

void QtMainLoopDriver::rearm() {
    const auto deadline = loop_.nextTimerDeadline();
    if (!deadline) {
        timer_.stop();
        return;
    }
    const double delay = std::max(0.0, *deadline - platform::clock().uptime());
    // Round up so that the timer never fires just before the deadline and spins.
    const auto milliseconds = static_cast<int>(std::min(std::ceil(delay * 1000.0), 2'000'000'000.0));
    timer_.start(milliseconds);
}

} // namespace morvane::app
