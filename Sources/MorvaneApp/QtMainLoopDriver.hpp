#pragma once

#include "Platform/Host/KernelTimer.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace morvane::app {

// Drives our MainLoop from Qt's event loop: posted work runs when a wake-up descriptor turns
// readable, timers when a kernel timer armed for the earliest deadline does. Installing it makes
// the main loop's work interleave with Qt's events on the main thread, modal dialogs included.
//
// Other threads (the event tap's among them) only write to the descriptor or set the kernel timer:
// waking the main thread never enters Qt, takes none of its locks and allocates nothing, and a
// timer added or cancelled elsewhere moves the main thread's next wake-up without waking it.
// (Without a kernel timer to be had, one precise QTimer, which only the main thread can set.)
class QtMainLoopDriver final : public QObject, public platform::MainLoop::Driver {
public:
    explicit QtMainLoopDriver(platform::MainLoop& loop = platform::MainLoop::shared());
    ~QtMainLoopDriver() override;

    // Thread-safe (the loop calls them from any thread).
    void wake() override;
    void timersChanged(std::optional<double> nextDeadline) override;

private:
    void signal();
    void woken();
    void drain();
    // The turn a catch-up of Qt's time held back, run once Qt has it.
    void resumeDeferredTurn();
    void rearm();
    // Sets the kernel timer for the loop's first live deadline (the main thread's own rearm()
    // also drops the cancelled ones before it); serialised, so the last to set read the newest.
    void armKernelTimer(bool onMainThread);

    platform::MainLoop& loop_;
    QTimer timer_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    platform::KernelTimer kernelTimer_;
    std::unique_ptr<QSocketNotifier> timerNotifier_;
    std::mutex armLock_;
    // What the kernel timer is set for (under armLock_): set again only when it changes.
    std::optional<double> kernelArmedFor_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> rearmPending_{false};
    // Main thread only: set while the loop's work runs from drain() or woken(), which arm the
    // timer again afterwards, so a timer that work adds or cancels needs no wake-up of its own.
    bool dispatching_ = false;
    // Main thread only: set while a turn that waited for Qt's time runs.
    bool resuming_ = false;
    std::thread::id mainThread_ = std::this_thread::get_id();
    // The deadline the timer is armed for: armed again only when it changes.
    double armedFor_ = 0;
};

} // namespace morvane::app
