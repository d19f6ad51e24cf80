#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace morvane {

// Whether another process holds an active mouse-filter tap on the trigger button, as last known.
// Never waits for the live question: a stale answer starts one background refresh.
class CoResidentMouseFilterCache : public std::enable_shared_from_this<CoResidentMouseFilterCache> {
public:
    static CoResidentMouseFilterCache& shared();
    static std::shared_ptr<CoResidentMouseFilterCache> make(std::function<double()> now, std::function<bool()> queryLive,
                                                            std::function<void(std::function<void()>)> enqueueBackground);

    bool isActive();
    // Asks now (synchronously) and stores the answer.
    bool refresh();

    static constexpr double ttl = 3.0;

    CoResidentMouseFilterCache(std::function<double()> now, std::function<bool()> queryLive,
                               std::function<void(std::function<void()>)> enqueueBackground);

private:
    std::mutex lock_;
    bool hasActiveFilter_ = false;
    double lastRefreshedAt_ = -std::numeric_limits<double>::infinity();
    bool refreshInFlight_ = false;
    const std::function<double()> now_;
    const std::function<bool()> queryLive_;
    const std::function<void(std::function<void()>)> enqueueBackground_;
};

} // namespace morvane
