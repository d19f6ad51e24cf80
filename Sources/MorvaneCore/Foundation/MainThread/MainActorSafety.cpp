#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"

#include <mutex>

namespace morvane {

void MainActorSafety::install() {
    // The main loop keeps its own thread mark; nothing else needs creating, but the entry point stays
    // so that start-up code can settle the main thread's role before other threads ask.
    static std::once_flag once;
    std::call_once(once, [] { (void)platform::MainLoop::isMainThread(); });
}

bool MainActorSafety::isExecutingOnMainQueueExecutor() {
    install();
    return platform::MainLoop::isMainThread();
}

void MainActorSafety::perform(std::function<void()> work) {
    if (!work) return;
    if (isExecutingOnMainQueueExecutor()) {
        work();
        return;
    }
    platform::MainLoop::shared().post(std::move(work));
}

} // namespace morvane
