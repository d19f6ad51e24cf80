#pragma once

#include "Platform/Host/Executor.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace morvane::platform {

// One worker thread (a pool of one) that runs work in submission order. The thread is named after the label's
// last 15 bytes (Linux's limit), so "<prefix>.logger" reads as such in a debugger.
class SerialQueue final : public Executor {
public:
    using Work = std::function<void()>;

    explicit SerialQueue(std::string label);
    // With a worker that ends once it has waited `idleSeconds` for more work.
    SerialQueue(std::string label, double idleSeconds);
    ~SerialQueue() override; // runs what is queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return worker_.label(); }

    void async(Work work);
    void execute(Work work) override { async(std::move(work)); }
    // Runs `work` on the queue and waits for it. Called on the queue itself it runs inline, so a
    // nested sync cannot deadlock.
    void sync(const Work& work);
    // Thread-safe. Runs `work` on this queue once, `delay` seconds from now on the installed clock.
    TimerHandle after(double delaySeconds, Work work);
    // Thread-safe. Runs `work` on this queue every `interval` seconds until cancelled or until the
    // queue is destroyed. A firing that falls due while the previous one still waits is skipped.
    TimerHandle every(double intervalSeconds, Work work);
    // Waits until everything submitted before this call has run.
    void drain();
    bool isCurrent() const;
    // Whether its worker thread is alive now (tests, diagnostics): 0 or 1.
    std::size_t liveThreadCount() const { return worker_.liveThreadCount(); }

private:
    // What the timer thread holds of this queue: cleared when the queue goes, so a late firing
    // finds no queue instead of a destroyed one.
    struct TimerLink {
        std::mutex mutex;
        SerialQueue* queue = nullptr;
    };
    std::shared_ptr<TimerLink> timerLink_;
    // Declared last, so it drains and joins while the link still exists for work that schedules.
    GlobalPool worker_;
};

} // namespace morvane::platform
