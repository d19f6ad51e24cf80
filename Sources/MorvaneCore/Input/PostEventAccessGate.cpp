/*
 * Remembers whether events may be posted, so that frequent callers need not query the permission
 * each time. isAllowed returns the stored answer while it is young enough and otherwise calls
 * refresh, which asks and passes the result to store. Answer and time are written together under
 * one lock, which is not held during the query.
 */
#include "MorvaneCore/Input/PostEventAccessGate.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"

#include <cmath>

namespace morvane {

PostEventAccessGate& PostEventAccessGate::shared() {
    static auto* instance = new PostEventAccessGate([] { return platform::clock().uptime(); },
                                                    [] {
                                                        const auto services = platform::services();
                                                        // Without a permission service the answer is a
                                                        // refusal.
                                                        return services->permissions &&
                                                               services->permissions->isGranted(platform::PermissionKind::postEvent);
                                                    });
    return *instance;
}

PostEventAccessGate::PostEventAccessGate(std::function<double()> now, std::function<bool()> queryLive)
    : now_(std::move(now)), queryLive_(std::move(queryLive)) {}

bool PostEventAccessGate::isAllowed() {
    const double t = now_();
    bool cached = false;
    double last = 0;
    {
        std::lock_guard guard(lock_);
        cached = cachedAllowed_;
        last = lastCheckedAt_;
    }
    const double span = cached ? positiveTTL : negativeTTL;
    // The initial time is not finite, so the first call asks, although cachedAllowed_ starts out
    // true. At an age of 2 s an allowed answer is reused and a refused one asked again; a clock
    // that went backwards also leads to a new query.
    if (std::isfinite(last) && t >= last && t - last < span) return cached;
    return refresh();
}

bool PostEventAccessGate::refresh() {
    const bool allowed = queryLive_();
    store(allowed, now_());
    return allowed;
}

void PostEventAccessGate::store(bool allowed, double at) {
    std::lock_guard guard(lock_);
    cachedAllowed_ = allowed;
    lastCheckedAt_ = at;
}

} // namespace morvane
