#pragma once

#include "Platform/Host/MainLoop.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace morvane::app {

// Drives our MainLoop from Qt's event loop: posted work runs when a wake-up descriptor turns
// readable, timers through one precise QTimer armed for the earliest deadline. Installing it makes
// the main loop's work interleave with Qt's events on the main thread, modal dialogs included.
//
// Other threads (the event tap's among them) only write to the descriptor: waking the main thread
// never enters Qt, takes none of its locks and allocates nothing.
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
    void rearm();

    platform::MainLoop& loop_;
    QTimer timer_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> rearmPending_{false};
    // Main thread only: set while the loop's work runs from drain() or woken(), which arm the
    // timer again afterwards, so a timer that work adds or cancels needs no wake-up of its own.
    bool dispatching_ = false;
    std::thread::id mainThread_ = std::this_thread::get_id();
    // The deadline the timer is armed for: armed again only when it changes.
    double armedFor_ = 0;
};

} // namespace morvane::app
