#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace morvane {

// The last title read through accessibility for each browser window, served at once to the tap
// side and refreshed in the background, at most one read per window every 0.45 s and never two
// at once. The tap side never waits for accessibility.
class BrowserWindowTitleCache : public std::enable_shared_from_this<BrowserWindowTitleCache> {
public:
    struct CacheKey {
        std::int32_t pid = 0;
        // The window number; 0 means the application's focused window.
        std::uint32_t windowID = 0;
        bool operator==(const CacheKey&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const CacheKey& key) const noexcept {
            return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(key.pid)) << 32) | key.windowID);
        }
    };
    struct Entry {
        std::optional<std::string> title;
        double updatedAt = 0;
    };

    static constexpr double throttleInterval = 0.45;
    static constexpr double entryTTL = 2.0;
    static constexpr std::size_t pruneAbove = 24;
    static constexpr double pruneAge = 30.0;

    struct Operations {
        std::function<double()> now;
        std::function<bool()> isAccessibilityGranted;
        std::function<void(std::function<void()>)> enqueue;
        std::function<std::optional<std::string>(const CacheKey&)> fetchAXTitle;
    };

    static BrowserWindowTitleCache& shared();
    static std::shared_ptr<BrowserWindowTitleCache> create(Operations operations);

    // Any thread; never blocks on accessibility.
    std::optional<std::string> title(const CacheKey& key);
    void refresh(const CacheKey& key);
    // On the enqueue queue.
    void completeRefresh(const CacheKey& key);
    // The titles and refresh times go (keystrokes that usually change the windows on screen).
    void invalidateAll();

    std::size_t storedCountForTesting() const;

private:
    explicit BrowserWindowTitleCache(Operations operations) : ops_(std::move(operations)) {}

    Operations ops_;
    mutable std::mutex lock_;
    std::unordered_map<CacheKey, Entry, KeyHash> axTitleByKey_;
    std::unordered_set<CacheKey, KeyHash> inFlightKeys_;
    std::unordered_map<CacheKey, double, KeyHash> lastRefreshStartedByKey_;
};

} // namespace morvane
