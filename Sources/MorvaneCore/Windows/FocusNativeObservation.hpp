#pragma once

#include "MorvaneCore/Windows/FocusActivation.hpp"
#include "MorvaneCore/Windows/FocusRecoveryValues.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/ObserverID.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

using FocusObservationFlag = FocusActiveFlag;

// Watches applications being activated, deactivated and terminated, and the focused window of the
// front process, and reports them as focus recovery events on the main thread. Accessibility
// registration runs on the focus observation queue, so a slow application never blocks the main
// thread.
class FocusNativeObservation : public std::enable_shared_from_this<FocusNativeObservation> {
public:
    using Handler = std::function<void(FocusRecoveryEvent)>;

    static std::shared_ptr<FocusNativeObservation> create(Handler event);
    // Main thread; nothing off it or in a test process (`isTestProcess` is the live answer unless
    // a caller knows better, as on the virtual desktop).
    void start();
    void start(bool isTestProcess);
    void stop();

    // The accessibility observation of one front process.
    class Entry : public std::enable_shared_from_this<Entry> {
    public:
        Entry(FocusRecoveryProcess process, std::shared_ptr<FocusObservationFlag> parent, Handler event, double deadline);
        void start();
        void stop();
        bool isCurrent() const;

    private:
        void attach();
        bool subscribe(const std::shared_ptr<platform::AccessibilityObserver>& observer);
        void watchFocusedWindow(const std::shared_ptr<platform::AccessibilityObserver>& observer);
        void adopt(std::shared_ptr<platform::AccessibilityObserver> observer, bool subscribed);
        void notified(const platform::AccessibilityElement& element, const std::string& name);
        void handleMiniaturized(const platform::AccessibilityElement& element);

        const FocusRecoveryProcess process_;
        const std::shared_ptr<FocusObservationFlag> parent_;
        const std::shared_ptr<FocusObservationFlag> flag_ = std::make_shared<FocusObservationFlag>();
        const Handler event_;
        const double deadline_;
        // Main thread only.
        std::shared_ptr<platform::AccessibilityObserver> observer_;
        std::optional<WindowFocusTimer> retry_;
        std::shared_ptr<FocusReadCoalescer> focusedRead_;
    };

private:
    explicit FocusNativeObservation(Handler event) : event_(std::move(event)) {}
    void refreshEntry();
    void handleWorkspace(const platform::WorkspaceNotification& notification);

    const Handler event_;
    const std::shared_ptr<FocusObservationFlag> flag_ = std::make_shared<FocusObservationFlag>();
    std::vector<platform::ObserverID> workspace_;
    std::shared_ptr<Entry> entry_;
};

} // namespace morvane
