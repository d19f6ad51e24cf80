#include "MorvaneCore/Input/CoResidentMouseFilterCache.hpp"

#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <cmath>

namespace morvane {

CoResidentMouseFilterCache& CoResidentMouseFilterCache::shared() {
    // The answer goes stale every few seconds while clicks are handed back: at a person's pace
    // every click finds it stale. The refresh is a look at the session's tap list (tens of
    // microseconds, the process directory only when another program has a tap): it runs where the
    // window server's notices are read, which the click handed back wakes anyway (the window
    // manager restacks at its press), so that clicking neither keeps a thread waiting for the
    // next refresh, nor makes and ends one, nor wakes the main thread, which a click handed back
    // does not wake otherwise. Where no such thread runs, the main loop does it.
    static auto* instance = new std::shared_ptr<CoResidentMouseFilterCache>(make(
        [] { return platform::clock().uptime(); },
        [] { return GestureConflictDetector::hasActiveExternalMouseFilterTap(); },
        [](std::function<void()> work) {
            const auto services = platform::services();
            if (services && services->windowServer && services->windowServer->offerToNoticeReader(std::move(work))) return;
            platform::MainLoop::shared().post(std::move(work));
        }));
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
