#pragma once

#include "Platform/Host/MainLoop.hpp"

#include <functional>
#include <utility>

namespace morvane {

// Runs work on the main loop: at once when the caller is already running there, else queued
// behind the loop's other work. Never waits for the main thread.
class MainActorSafety {
public:
    MainActorSafety() = delete;

    // Marks the main loop's thread once; every operation below does this itself.
    static void install();

    // True on the main loop's thread. Serial queues and the pool run their work on threads of their
    // own (never inline on the main thread), so the thread alone decides.
    static bool isExecutingOnMainQueueExecutor();

    // Runs `work` before returning when on the main loop; otherwise posts it and returns at once.
    static void perform(std::function<void()> work);

    // `body()` evaluated at once when on the main loop, else `fallback()` on the calling thread.
    template <typename Body, typename Fallback>
    static auto evaluateOrFallback(Body&& body, Fallback&& fallback) -> decltype(body()) {
        if (isExecutingOnMainQueueExecutor()) return std::forward<Body>(body)();
        return std::forward<Fallback>(fallback)();
    }
};

} // namespace morvane
