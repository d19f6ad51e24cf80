#pragma once

#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace morvane {

// The applications and windows most recently used, most recent first, kept current by the focus
// observation. Callers hold `lock` around the note operations.
class WindowMRUTracker {
public:
    static constexpr std::size_t maxAppRecords = 64;
    static constexpr std::size_t maxWindowRecords = 128;

    static WindowMRUTracker& shared();

    std::mutex lock;
    platform::ProcessID ownPID = 0;
    std::uint64_t workspaceActivationEpoch = 0;
    std::vector<platform::ProcessID> appOrder;
    std::vector<std::pair<platform::ProcessID, platform::WindowID>> windowRecords;

    // With `lock` held.
    void noteActivatedApp(platform::ProcessID pid);
    // With `lock` held; also notes the application.
    void noteFocusedWindow(platform::ProcessID pid, platform::WindowID window);
    // Takes `lock` itself.
    void removeApp(platform::ProcessID pid);
};

} // namespace morvane
