#pragma once

#include <functional>
#include <limits>
#include <mutex>

namespace morvane {

// A cached answer of the post-event permission: an allowed answer is reused for 3 s, a refused
// one for 0.5 s.
class PostEventAccessGate {
public:
    static PostEventAccessGate& shared();
    PostEventAccessGate(std::function<double()> now, std::function<bool()> queryLive);

    bool isAllowed();
    // Asks now and stores the answer.
    bool refresh();
    // Stores an answer obtained elsewhere (the loopback report asks the system afresh).
    void store(bool allowed, double at);

    static constexpr double positiveTTL = 3.0;
    static constexpr double negativeTTL = 0.5;

private:
    std::mutex lock_;
    bool cachedAllowed_ = true;
    double lastCheckedAt_ = -std::numeric_limits<double>::infinity();
    const std::function<double()> now_;
    const std::function<bool()> queryLive_;
};

} // namespace morvane
