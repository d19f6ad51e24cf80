#pragma once

#include "Platform/Host/MainLoop.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

struct _GSource;

namespace morvane::app {

// Drives our MainLoop from Qt's event loop: posted work runs when a wake-up descriptor turns
// readable, timers when the earliest deadline comes. Installing it makes the main loop's work
// interleave with Qt's events on the main thread, modal dialogs included.
//
// Under Qt's GLib dispatcher (the usual one) the descriptor and the deadline are one GLib source
// of the main context: a wake-up runs the loop's work straight from the dispatch, without a Qt
// event, a timer's re-registration or the application's event filters on the way (the trail's
// frames wake the main thread sixty times a second). Under any other dispatcher a socket notifier
// and one precise QTimer do the same.
//
// Other threads (the event tap's among them) only write to the descriptor: waking the main thread
// never enters Qt, takes none of its locks and allocates nothing.
class QtMainLoopDriver final : public QObject, public platform::MainLoop::Driver {
public:
    enum class Route {
        // A GLib source when Qt's loop is GLib's, else Qt's notifier and timer.
        glibWhereQtRunsIt,
        // Qt's notifier and timer whatever the dispatcher (tests of that route).
        qtEvents,
    };
    explicit QtMainLoopDriver(platform::MainLoop& loop = platform::MainLoop::shared(), Route route = Route::glibWhereQtRunsIt);
    ~QtMainLoopDriver() override;

    // Thread-safe (the loop calls them from any thread).
    void wake() override;
    void timersChanged(std::optional<double> nextDeadline) override;

    // Whether the loop's work comes through a GLib source (else through Qt's notifier and timer).
    bool drivesThroughGlib() const { return source_ != nullptr; }

    struct Source;

private:
    // GLib's dispatch of the source (its signature, without GLib's header here).
    static int dispatch(_GSource* source, int (*)(void*), void*);

    void signal();
    void woken();
    void drain();
    void rearm();

    platform::MainLoop& loop_;
    QTimer timer_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    Source* source_ = nullptr;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> rearmPending_{false};
    // Main thread only: set while the loop's work runs from a dispatch, which arms the deadline
    // again afterwards, so a timer that work adds or cancels needs no wake-up of its own.
    bool dispatching_ = false;
    std::thread::id mainThread_ = std::this_thread::get_id();
    // The deadline the timer (or source) is armed for: armed again only when it changes.
    double armedFor_ = 0;
    bool armed_ = false;
};

} // namespace morvane::app
