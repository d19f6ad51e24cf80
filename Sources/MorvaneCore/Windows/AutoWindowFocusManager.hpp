#pragma once

#include "MorvaneCore/Windows/FocusNativeObservation.hpp"
#include "MorvaneCore/Windows/FocusRecoveryCoordinator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace morvane {

// The process-wide entry of automatic window focus: after a window closes or minimizes, or an
// application quits, a short series of attempts moves focus to a sensible window when the front
// application is left without one.
class AutoWindowFocusManager {
public:
    static AutoWindowFocusManager& shared();
    explicit AutoWindowFocusManager(FocusRecoveryEnvironment io);
    ~AutoWindowFocusManager();

    static const std::vector<double>& standardDelays() { return FocusRecoveryCoordinator::eventDelays(); }

    // Never blocks; any thread.
    void scheduleFocusNext(std::optional<std::uint32_t> excludingWindowId, std::optional<platform::ProcessID> excludingPid,
                           const std::vector<double>& delays = standardDelays());
    void scheduleCheckFloatingFocus(const std::vector<double>& delays);
    void scheduleCheckFloatingFocus(double delay) { scheduleCheckFloatingFocus(std::vector<double>{delay}); }
    void cancelPendingRecovery();
    bool isRunning() const;

    void start() { startAutoFocusRecovery(); }
    void startAutoFocusRecovery();
    void stop();
    // Main thread.
    void startMRUObservation();
    void stopMRUObservation();

    // Whether the front application has no window on screen; false off the main thread.
    bool isFocusFloating() const;
    // The result is handed to `completion` on the main thread.
    void isFocusFloatingAsync(std::function<void(bool)> completion) const;
    // The window recovery would choose now, without activating it. Blocks up to 1.5 s.
    std::optional<std::pair<platform::ProcessID, std::uint32_t>> findTopmostValidWindow(
        std::optional<std::uint32_t> excludingWindowId, std::optional<platform::ProcessID> excludingPid) const;

    FocusRecoveryCoordinator& coordinator() { return *coordinator_; }

    // The program's own windows that hold no focus a person goes back to (main thread), such as
    // the card shown in a small window where there is no tray: on the screen, they still leave
    // the program without a window, so the focus a closed window of its left floating moves on.
    static void setWindowsHoldingNoFocus(std::function<std::set<std::uint32_t>()> windows);
    static std::set<std::uint32_t> windowsHoldingNoFocus();

private:
    const FocusRecoveryEnvironment io_;
    const std::shared_ptr<FocusRecoveryCoordinator> coordinator_;
    std::shared_ptr<FocusNativeObservation> mruObservation_;
};

} // namespace morvane
