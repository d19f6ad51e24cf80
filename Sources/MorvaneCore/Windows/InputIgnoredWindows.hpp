#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace morvane {

namespace platform {
struct Services;
}

// The own windows that ignore mouse events, looked through when a target window is raised.
class InputIgnoredWindows {
public:
    static InputIgnoredWindows& shared();
    // Main thread: the own windows whose ignores-mouse-events is set, numbers 1..2^32-1.
    void refresh();
    std::vector<std::uint32_t> ids() const;
    // The own windows that ignore mouse events now, read from the window server (any thread).
    static std::set<std::uint32_t> liveIDs();

private:
    static std::set<std::uint32_t> walk(const platform::Services& services);

    mutable std::mutex lock_;
    std::vector<std::uint32_t> ids_;
};

} // namespace morvane
