#pragma once

#include <functional>
#include <mutex>

namespace morvane {

// A release that may be asked for more than once (by a time-out and by the click's own path) but
// must happen once. Shared by the closures of one delivered click; `fire` is thread-safe.
class InputReleaseOnce {
public:
    // Runs `release` and then `completion` the first time only.
    void fire(const std::function<void()>& release, const std::function<void()>& completion);
    bool used() const;

private:
    mutable std::mutex lock_;
    bool used_ = false;
};

} // namespace morvane
