#pragma once

#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::platform {
class SerialQueue;
}

namespace morvane {

// The windows and applications most recently used, most recent first, so the switcher can list
// windows in that order. Learns from workspace activations and terminations, an accessibility
// observer on the active application, the focus observation, the switcher's own activations and
// the settings window. Any thread; the lock is never held across a call out.
class WindowMRUTracker : public std::enable_shared_from_this<WindowMRUTracker> {
public:
    using IgnoredAppChecker =
        std::function<bool(const std::optional<std::string>& bundleIdentifier, const std::optional<std::string>& localizedName,
                           const std::optional<std::string>& executableName)>;

    static constexpr std::int64_t defaultMaxWindowRecords = 128;
    static constexpr std::int64_t defaultMaxAppRecords = 64;
    // An application whose accessibility call timed out gets no accessibility work for this long.
    static constexpr double axTimeoutBackoff = 30;

    static WindowMRUTracker& shared();
    static std::shared_ptr<WindowMRUTracker> make(platform::ProcessID ownPID, std::int64_t maxWindowRecords = defaultMaxWindowRecords,
                                                  std::int64_t maxAppRecords = defaultMaxAppRecords);
    ~WindowMRUTracker();

    void recordAppActivated(platform::ProcessID pid);
    void recordFocused(platform::ProcessID pid, platform::WindowID windowID);
    void recordIntraAppWindowFocused(platform::ProcessID pid, platform::WindowID windowID) { recordFocused(pid, windowID); }
    // The only path that records the program's own window.
    void recordSettingsWindowFocused(platform::WindowID windowID);
    void removeWindow(platform::ProcessID pid, platform::WindowID windowID);
    // Also forgets the process's cached cross-space windows.
    void removeApp(platform::ProcessID pid);
    std::vector<WindowMRURecord> snapshotRecords() const;
    std::vector<platform::ProcessID> snapshotAppOrder() const;
    std::optional<std::int64_t> windowRank(platform::ProcessID pid, platform::WindowID windowID) const;
    std::optional<std::int64_t> appRank(platform::ProcessID pid) const;
    void reset();

    void startObserving();
    void stopObserving();

    bool shouldTrack(platform::ProcessID pid, const std::optional<std::string>& bundleIdentifier,
                     const std::optional<std::string>& localizedName, const std::optional<std::string>& executableName);
    void noteAXTimeout(platform::ProcessID pid, double seconds);
    std::uint64_t activationEpoch() const;
    platform::ProcessID ownPID() const { return ownPID_; }

    // Replaceable before observing starts.
    IgnoredAppChecker ignoredAppChecker;
    std::function<double()> now;
    // Whether the process is a self-check host (observes nothing then); replaceable for tests.
    std::function<bool()> isSelfCheckHost;

private:
    WindowMRUTracker(platform::ProcessID ownPID, std::int64_t maxWindowRecords, std::int64_t maxAppRecords);

    void recordWindowLocked(platform::ProcessID pid, platform::WindowID windowID);
    void promoteAppLocked(platform::ProcessID pid);
    void pruneExpiredBackoffsLocked(double at);
    void handleWorkspaceActivation(const platform::RunningApplication& application);
    void handleWorkspaceTermination(platform::ProcessID pid);
    void queryFocusedWindow(platform::ProcessID pid, std::uint64_t epoch);
    void attachAXObserver(platform::ProcessID pid);
    void detachAXObserver();
    void createAXObserver(platform::ProcessID pid, std::uint64_t generation);
    void handleAXNotification(platform::ProcessID pid, std::uint64_t generation, const platform::AccessibilityElement& element);
    bool isObserverCurrentLocked(std::uint64_t generation) const { return observing_ && observerGeneration_ == generation; }

    mutable std::mutex lock_;
    std::int64_t maxWindowRecords_;
    std::int64_t maxAppRecords_;
    platform::ProcessID ownPID_;
    std::vector<WindowMRURecord> windowRecords_;
    std::vector<platform::ProcessID> appOrder_;
    std::uint64_t workspaceActivationEpoch_ = 0;
    std::uint64_t observerGeneration_ = 0;
    std::unordered_map<platform::ProcessID, double> axTimeoutBackoffUntil_;
    bool observing_ = false;
    std::optional<platform::ObserverID> workspaceToken_;
    std::shared_ptr<platform::AccessibilityObserver> activeAXObserver_;
    std::optional<platform::AccessibilityElement> activeAXAppElement_;
    platform::ProcessID activeAXObservedPID_ = 0;
    std::unique_ptr<platform::SerialQueue> queryQueue_;
    std::unique_ptr<platform::SerialQueue> observerQueue_;
};

} // namespace morvane
