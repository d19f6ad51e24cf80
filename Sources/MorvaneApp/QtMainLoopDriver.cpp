#include "MorvaneApp/QtMainLoopDriver.hpp"

#include "Platform/Host/Clock.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace morvane::app {

// The GLib source: the wake-up descriptor and a ready time for the earliest deadline.
struct QtMainLoopDriver::Source {
    GSource base;
    QtMainLoopDriver* owner;
    gpointer tag;
};

namespace {

// Whether Qt's loop on this thread is GLib's main context (not so with QT_NO_GLIB, nor off the
// application's thread).
bool qtRunsTheGlibMainContext() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) return false;
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QtMainLoopDriver::QtMainLoopDriver(platform::MainLoop& loop, Route route) : loop_(loop) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0 && route == Route::glibWhereQtRunsIt && qtRunsTheGlibMainContext()) {
        static GSourceFuncs funcs = {
            nullptr, // prepare: the ready time and the descriptor say when it is ready
            nullptr, // check: likewise
            &QtMainLoopDriver::dispatch,
            nullptr, // finalize
            nullptr,
            nullptr,
        };
        source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
        source_->owner = this;
        source_->tag = g_source_add_unix_fd(&source_->base, wakeFd_, G_IO_IN);
        g_source_set_name(&source_->base, "fenro main loop");
        // Work that runs a nested loop (a modal dialog) still sees the loop's later work run.
        g_source_set_can_recurse(&source_->base, TRUE);
        g_source_attach(&source_->base, g_main_context_default());
    } else {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
        if (wakeFd_ >= 0) {
            notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { woken(); });
        }
    }
    loop_.setDriver(this);
    // Work queued before Qt's loop existed runs as soon as it spins.
    wake();
    timersChanged(loop_.nextTimerDeadline());
}

QtMainLoopDriver::~QtMainLoopDriver() {
    loop_.setDriver(nullptr);
    if (source_) {
        g_source_destroy(&source_->base);
        g_source_unref(&source_->base);
        source_ = nullptr;
    }
    notifier_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int QtMainLoopDriver::dispatch(GSource* base, GSourceFunc, gpointer) {
    auto* source = reinterpret_cast<Source*>(base);
    QtMainLoopDriver& self = *source->owner;
    // Ready either way: the descriptor was written, or the deadline came. The deadline is armed
    // afresh after the work (a past one left set would keep the source ready).
    self.armed_ = false;
    if ((g_source_query_unix_fd(base, source->tag) & G_IO_IN) != 0) {
        self.woken();
    } else {
        self.drain();
    }
    return G_SOURCE_CONTINUE;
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
        const bool outer = std::exchange(dispatching_, true);
        loop_.runPending();
        dispatching_ = outer;
    }
    rearmPending_.store(false, std::memory_order_release);
    rearm();
}

void QtMainLoopDriver::drain() {
    wakePending_.store(false, std::memory_order_release);
    const bool outer = std::exchange(dispatching_, true);
    loop_.runPending();
    dispatching_ = outer;
    rearm();
}

void QtMainLoopDriver::rearm() {
    const auto deadline = loop_.nextTimerDeadline();
    if (source_) {
        if (!deadline) {
            g_source_set_ready_time(&source_->base, -1);
            armed_ = false;
            return;
        }
        if (armed_ && *deadline == armedFor_) return;
        armed_ = true;
        armedFor_ = *deadline;
        // On GLib's monotonic clock; GLib rounds its wait up to the millisecond, so the dispatch
        // never comes before the deadline and spins.
        const double delay = std::max(0.0, *deadline - platform::clock().uptime());
        const auto micros = static_cast<gint64>(std::min(std::ceil(delay * 1e6), 9.0e15));
        g_source_set_ready_time(&source_->base, g_get_monotonic_time() + micros);
        return;
    }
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
