#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

struct CachedProcessSnapshot;

namespace platform {
struct RunningApplication;
}

// The applications the user activated, most recent first, so that "previous application" knows
// where to go back to. One per process; it learns from the workspace's activation and termination
// notices and from the components that activate applications themselves.
class AppSwitchHistory : public std::enable_shared_from_this<AppSwitchHistory> {
public:
    static constexpr std::size_t capacity = 32;

    static AppSwitchHistory& shared();
    static std::shared_ptr<AppSwitchHistory> make();

    // Idempotent; nothing in a test process.
    void startObserving();
    // Any thread. Off the main loop the answer comes from the snapshot cache, or the report is
    // repeated on the main loop when the cache cannot tell yet.
    void recordActive(platform::ProcessID pid, bool allowAccessoryWindowOwner);
    void remove(platform::ProcessID pid);
    std::vector<platform::ProcessID> recentPIDs() const;

    // The rules for an application that may appear in the history and be switched to.
    static bool isSwitchable(const platform::RunningApplication& application, bool allowAccessoryWindowOwner);
    static bool isSwitchable(const CachedProcessSnapshot& snapshot, bool allowAccessoryWindowOwner);
    static bool isExcludedBundleIdentifier(std::string_view bundleIdentifier);

private:
    void record(platform::ProcessID pid);

    mutable std::mutex lock_;
    std::vector<platform::ProcessID> mruPIDs_;
    platform::ObserverID observer_ = 0;
    bool started_ = false;
};

} // namespace morvane
