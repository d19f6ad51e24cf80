/*
 * A yes from shouldShowPrompt is not recorded as a showing: until markShown is called, later calls
 * on that day can answer yes again.
 */
#include "MorvaneCore/Learning/DesktopSuggestionThrottle.hpp"

#include "MorvaneCore/Learning/LocalDay.hpp"

namespace morvane {

bool DesktopSuggestionThrottle::shouldShowPrompt(bool isTrackingGesture, bool isIgnoredApp, double now) {
    if (isTrackingGesture || isIgnoredApp) return false;
    std::lock_guard guard(lock_);
    const double today = LocalDay::startOfDay(now);
    if (!lastShownDayStart_) return !shownInCurrentSession_;
    // Strictly later, so a clock set back to an earlier day also gives no.
    if (today > *lastShownDayStart_) {
        shownInCurrentSession_ = false;
        return true;
    }
    return false;
}

void DesktopSuggestionThrottle::markShown(double now) {
    std::lock_guard guard(lock_);
    shownInCurrentSession_ = true;
    lastShownDayStart_ = LocalDay::startOfDay(now);
}

} // namespace morvane
