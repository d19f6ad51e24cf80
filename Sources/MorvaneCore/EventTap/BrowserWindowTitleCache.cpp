/*
 * Answers title requests from a map under a mutex and leaves the slow read to a queue. A title
 * call copies the stored entry and, when it is absent or old, goes through refresh, which marks
 * the key as in flight and enqueues completeRefresh; that stores the result and clears the mark.
 * Clock, permission check, queue and read come in as Operations, and shared supplies the live
 * ones.
 */
#include "MorvaneCore/EventTap/BrowserWindowTitleCache.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"

#include <iterator>

namespace morvane {

BrowserWindowTitleCache& BrowserWindowTitleCache::shared() {
    static auto* instance = new std::shared_ptr<BrowserWindowTitleCache>(create(Operations{
        .now = [] { return platform::clock().uptime(); },
        .isAccessibilityGranted =
            [] {
                const auto services = platform::services();
                return services->permissions && services->permissions->isGranted(platform::PermissionKind::accessibility);
            },
        .enqueue =
            [](std::function<void()> work) {
                static auto* queue = new platform::SerialQueue("com.morvane.fenro.input-inspection.titles");
                queue->async(std::move(work));
            },
        // Window titles through accessibility arrive with the window access of this desktop;
        // until then no title can be read.
        .fetchAXTitle = [](const CacheKey&) -> std::optional<std::string> { return std::nullopt; },
    }));
    return **instance;
}

std::shared_ptr<BrowserWindowTitleCache> BrowserWindowTitleCache::create(Operations operations) {
    // The constructor is private, so make_shared cannot reach it; refresh needs shared ownership
    // for weak_from_this.
    return std::shared_ptr<BrowserWindowTitleCache>(new BrowserWindowTitleCache(std::move(operations)));
}

std::optional<std::string> BrowserWindowTitleCache::title(const CacheKey& key) {
    if (key.pid <= 0) return std::nullopt;
    const double now = ops_.now();
    // Copied out so that the lock is free again before refresh takes it; one thread must not lock
    // a std::mutex twice.
    std::optional<Entry> entry;
    {
        std::lock_guard guard(lock_);
        if (auto it = axTitleByKey_.find(key); it != axTitleByKey_.end()) entry = it->second;
    }
    if (!entry) {
        refresh(key);
        return std::nullopt;
    }
    const double age = now - entry->updatedAt;
    // An entry 0.3 s old returns here; one 0.6 s old is returned below, after a refresh is
    // requested. A negative age counts as old.
    if (age >= 0 && age <= entryTTL && age < throttleInterval) return entry->title;
    // A stale title is served until the background read replaces it.
    refresh(key);
    return entry->title;
}

void BrowserWindowTitleCache::refresh(const CacheKey& key) {
    if (key.pid <= 0) return;
    const double now = ops_.now();
    {
        std::lock_guard guard(lock_);
        if (inFlightKeys_.contains(key)) return;
        // With a start at 10.0, a call at 10.3 is held back and one at 10.5 goes through.
        if (auto it = lastRefreshStartedByKey_.find(key);
            it != lastRefreshStartedByKey_.end() && it->second <= now && now - it->second < throttleInterval) {
            return;
        }
        inFlightKeys_.insert(key);
        lastRefreshStartedByKey_[key] = now;
    }
    std::weak_ptr<BrowserWindowTitleCache> weak = weak_from_this();
    ops_.enqueue([weak, key] {
        if (auto self = weak.lock()) self->completeRefresh(key);
    });
}

void BrowserWindowTitleCache::completeRefresh(const CacheKey& key) {
    if (ops_.isAccessibilityGranted()) {
        auto fetched = ops_.fetchAXTitle(key);
        const double now = ops_.now();
        std::lock_guard guard(lock_);
        // A read that found no title is stored too, so it counts as an entry.
        axTitleByKey_[key] = Entry{std::move(fetched), now};
        if (axTitleByKey_.size() > pruneAbove) {
            std::erase_if(axTitleByKey_, [now](const auto& item) { return item.second.updatedAt < now - pruneAge; });
            std::erase_if(lastRefreshStartedByKey_, [now](const auto& item) { return item.second < now - pruneAge; });
        }
    }
    // Reached without the permission as well; otherwise the key would stay in flight and refresh
    // would turn it away from then on.
    std::lock_guard guard(lock_);
    inFlightKeys_.erase(key);
}

void BrowserWindowTitleCache::invalidateAll() {
    std::lock_guard guard(lock_);
    axTitleByKey_.clear();
    lastRefreshStartedByKey_.clear();
}

std::size_t BrowserWindowTitleCache::storedCountForTesting() const {
    std::lock_guard guard(lock_);
    return axTitleByKey_.size();
}

} // namespace morvane
