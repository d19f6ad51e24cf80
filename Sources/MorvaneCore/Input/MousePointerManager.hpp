#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Input/PointerBaselineStore.hpp"
#include "MorvaneCore/Input/PointerHIDSpeedController.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace morvane {

// Makes external mice (and only those) move the pointer at the user's chosen speed by writing a
// scaled acceleration to each, remembering each device's own value (its baseline) and putting it
// back when listening stops, when the context is excluded, on sleep, on relaunch, before an update
// and at quit. When no device could be changed, mouse-moved deltas are scaled in the tap instead.
class MousePointerManager : public std::enable_shared_from_this<MousePointerManager> {
public:
    static constexpr std::int64_t defaultMacOSMouseAccelerationFixed = 45056;
    static constexpr std::int64_t minEffectiveBaseAccelerationFixed = 8192;
    static constexpr std::int64_t maxMouseAccelerationFixed = 262144;

    using IsExternalMouse = std::function<bool(const platform::InputEvent&)>;
    using Now = std::function<double()>;

    struct Options {
        IsExternalMouse isExternalMouse;
        // Empty: the live controller (and only then a hot-plug monitor).
        std::shared_ptr<PointerHIDSpeedControlling> hidController;
        bool runHIDInline = false;
        Now now;
        // Empty: 0 when HID work runs inline, else 2 seconds.
        std::optional<double> emptyDeviceRetryInterval;
        // Where baselines are kept while a device carries a changed value; none keeps nothing.
        std::shared_ptr<PointerBaselineStore> baselineStore;
    };

    static MousePointerManager& shared();
    static std::shared_ptr<MousePointerManager> make(Options options);
    explicit MousePointerManager(Options options);
    ~MousePointerManager();

    void syncRuntimePointerSpeed(const GeneralSettings& settings, bool isListeningActive, bool isIgnoredInCurrentContext,
                                 bool forceReapply = false);
    // The software fallback for mouse-moved events; true when it changed the event.
    bool normalize(platform::InputEvent& event, const GeneralSettings& settings);
    void restoreSystemPointerSpeedAsync();
    // Returns once the baselines are back, or after a bounded wait when the HID queue is stuck.
    void restoreSystemPointerSpeedSynchronously();
    void invalidateDeviceIdentity();
    // Mice were attached or removed.
    void handlePointerTopologyChange();
    // Puts back the baselines a run that ended without restoring them left in the store; answers
    // how many devices were written.
    std::size_t restorePersistedBaselines();

    static std::int64_t targetAccelerationFixed(std::int64_t baseline, double multiplier);
    static double effectiveMultiplier(const GeneralSettings& settings, bool isListeningActive, bool isIgnoredInCurrentContext);
    static int quantize(double multiplier);
    static bool isDeviceIdentificationAvailable();

    // State, for tests and diagnostics.
    int lastAppliedQuantizedMultiplier() const;
    bool hasActiveHIDOverrides() const;
    bool needsTopologyRefresh() const;
    std::map<std::uint64_t, std::int64_t> baselineAccelerations() const;

    // How long the synchronous restore waits for a busy HID queue.
    static constexpr double synchronousRestoreTimeoutSeconds = 2.0;

private:
    void runHID(std::function<void(MousePointerManager&)> work);
    void applyQuantizedMultiplier(int q);
    void restoreBaselineAccelerations();
    void persistBaselines();

    const bool usesLiveController_;
    const IsExternalMouse isExternalMouse_;
    const std::shared_ptr<PointerHIDSpeedControlling> hidController_;
    const bool runHIDInline_;
    const Now now_;
    const double emptyDeviceRetryInterval_;
    const std::shared_ptr<PointerBaselineStore> baselineStore_;

    mutable std::mutex stateLock_;
    int lastAppliedQuantizedMultiplier_ = 1000;
    bool needsTopologyRefresh_ = false;
    bool hasActiveHIDOverrides_ = false;
    bool hidApplyInFlight_ = false;
    double emptyProbeCooldownUntil_;

    // Taken before stateLock_, never while waiting for it.
    mutable std::mutex hidApplyLock_;
    std::map<std::uint64_t, std::int64_t> baselineAccelerations_;
    std::shared_ptr<PointerHIDHotPlugMonitor> hotPlugMonitor_;
};

} // namespace morvane
