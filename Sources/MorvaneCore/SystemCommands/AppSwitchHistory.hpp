#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// The applications the user switched between, most recent first: what "switch to the previous
// application" goes back to. Callable from any thread.
class AppSwitchHistory {
public:
    static constexpr std::size_t maximumEntries = 64;

    static AppSwitchHistory& shared();

    // Records the frontmost application and follows activations and terminations. Nothing in a
    // test process or when it already observes.
    void startObserving();
    // Moves the pid to the front, unless it is below 1, this process, or an application that may
    // not be switched to (terminated, or neither regular nor, when `allowAccessoryWindowOwner`, an
    // accessory application).
    void recordActive(platform::ProcessID pid, bool allowAccessoryWindowOwner);
    std::vector<platform::ProcessID> recent() const;
    void resetForTesting();

private:
    void note(platform::ProcessID pid);
    void remove(platform::ProcessID pid);

    mutable std::mutex lock_;
    std::vector<platform::ProcessID> order_;
    bool observing_ = false;
    std::optional<platform::ObserverID> observer_;
};

} // namespace morvane
