#include "MorvaneCore/Input/CoResidentMouseFilterCache.hpp"

#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/GlobalPool.hpp"

#include <cmath>

namespace morvane {

CoResidentMouseFilterCache& CoResidentMouseFilterCache::shared() {
    // The answer goes stale every few seconds while clicks are handed back, and a pool worker that
    // ended in between would be started again (from the main loop, as the tap thread starts none)
    // for each refresh: its own worker waits longer than the answer stays fresh, so that a
    // person's clicking keeps one thread rather than making and ending one every few seconds.
    static_assert(refreshWorkerIdleSeconds > ttl);
    static auto* refreshes = new platform::GlobalPool("fenro.utility", 1, refreshWorkerIdleSeconds);
    static auto* instance = new std::shared_ptr<CoResidentMouseFilterCache>(make(
        [] { return platform::clock().uptime(); },
        [] { return GestureConflictDetector::hasActiveExternalMouseFilterTap(); },
        [](std::function<void()> work) { refreshes->async(std::move(work)); }));
    return **instance;
}

std::shared_ptr<CoResidentMouseFilterCache> CoResidentMouseFilterCache::make(
    std::function<double()> now, std::function<bool()> queryLive, std::function<void(std::function<void()>)> enqueueBackground) {
    return std::make_shared<CoResidentMouseFilterCache>(std::move(now), std::move(queryLive), std::move(enqueueBackground));
}

CoResidentMouseFilterCache::CoResidentMouseFilterCache(std::function<double()> now, std::function<bool()> queryLive,
                                                       std::function<void(std::function<void()>)> enqueueBackground)
    : now_(std::move(now)), queryLive_(std::move(queryLive)), enqueueBackground_(std::move(enqueueBackground)) {}

bool CoResidentMouseFilterCache::isActive() {
    const double t = now_();
    bool result = false;
    {
        std::lock_guard guard(lock_);
        result = hasActiveFilter_;
        const bool fresh = std::isfinite(lastRefreshedAt_) && t >= lastRefreshedAt_ && t - lastRefreshedAt_ < ttl;
        if (fresh || refreshInFlight_) return result;
        refreshInFlight_ = true;
    }
    std::weak_ptr<CoResidentMouseFilterCache> weak = weak_from_this();
    enqueueBackground_([weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    return result;
}

bool CoResidentMouseFilterCache::refresh() {
    const bool answer = queryLive_();
    const double t = now_();
    std::lock_guard guard(lock_);
    hasActiveFilter_ = answer;
    lastRefreshedAt_ = t;
    refreshInFlight_ = false;
    return answer;
}

} // namespace morvane
