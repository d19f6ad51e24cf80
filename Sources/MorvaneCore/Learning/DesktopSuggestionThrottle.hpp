#pragma once

#include <mutex>
#include <optional>

namespace morvane {

// Keeps the desktop discovery prompt rare: at most once a local calendar day while the process
// runs, never while a gesture is drawn and never over an application excluded from gestures.
// Nothing is stored. Thread-safe.
class DesktopSuggestionThrottle {
public:
    // `now` is wall-clock seconds.
    bool shouldShowPrompt(bool isTrackingGesture, bool isIgnoredApp, double now);
    void markShown(double now);

private:
    std::mutex lock_;
    std::optional<double> lastShownDayStart_;
    bool shownInCurrentSession_ = false;
};

} // namespace morvane
