/*
 * Passes work to the main loop and blocks the calling thread until it has run or the time is up.
 * Caller and posted task share one heap-held exchange whose phase leaves waiting only once: the
 * task moves it to running, or a caller out of time moves it to abandoned and the task returns
 * without working.
 */
#include "Platform/Host/MainThreadQuery.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <atomic>

namespace morvane::platform::detail {
namespace {

struct Exchange {
    enum class Phase { waiting, running, abandoned };
    std::atomic<Phase> phase{Phase::waiting};
    Semaphore finished;
};

} // namespace

bool runOnMainWaiting(double timeoutSeconds, std::function<void()> work) {
    // Waiting here would block the very loop that has to run the work.
    if (MainLoop::isMainThread()) {
        work();
        return true;
    }
    auto exchange = std::make_shared<Exchange>();
    MainLoop::shared().post([exchange, work = std::move(work)] {
        auto expected = Exchange::Phase::waiting;
        if (!exchange->phase.compare_exchange_strong(expected, Exchange::Phase::running)) return;
        work();
        exchange->finished.signal();
    });
    if (exchange->finished.wait(timeoutSeconds)) return true;
    // Too late: unless it is running already, the work is dropped.
    auto expected = Exchange::Phase::waiting;
    exchange->phase.compare_exchange_strong(expected, Exchange::Phase::abandoned);
    return false;
}

} // namespace morvane::platform::detail
