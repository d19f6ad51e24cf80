#pragma once

#include "Platform/Host/MainLoop.hpp"

#include <QObject>
#include <QTimer>

#include <atomic>

namespace morvane::app {

// Drives our MainLoop from Qt's event loop: posted work runs through a queued invocation, timers
// through one precise QTimer armed for the earliest deadline. Installing it makes the main loop's
// work interleave with Qt's events on the main thread, modal dialogs included.
class QtMainLoopDriver final : public QObject, public platform::MainLoop::Driver {
public:
    explicit QtMainLoopDriver(platform::MainLoop& loop = platform::MainLoop::shared());
    ~QtMainLoopDriver() override;

    // Thread-safe (the loop calls them from any thread).
    void wake() override;
    void timersChanged(std::optional<double> nextDeadline) override;

private:
    void drain();
    void rearm();

    platform::MainLoop& loop_;
    QTimer timer_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> rearmPending_{false};
};

} // namespace morvane::app
