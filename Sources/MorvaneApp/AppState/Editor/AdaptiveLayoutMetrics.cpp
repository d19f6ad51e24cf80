/*
 * Works out the editor's canvas, content and scroll heights from the available screen height, with
 * separate rules for the action-only, locked and full layouts.
 */
#include "MorvaneApp/AppState/Editor/AdaptiveLayoutMetrics.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
void useCompactSizes(AdaptiveLayoutMetrics& m) {
    m.fieldHeight = 26;
    m.quickButtonHeight = 24;
    m.quickRowGap = 4;
    m.categoryHeight = 24;
    m.detailsHeight = 104;
    m.errorHeight = 32;
}
} // namespace

AdaptiveLayoutMetrics AdaptiveLayoutMetrics::make(bool actionOnly, bool isActionLocked, bool showsAutoEnableHint,
                                                  double availableScreenHeight) {
    // A height that is not finite or is at most 260 gives the default budget of 583. Otherwise
    // 1000 gives 772, while 300 gives 72, which the next line raises to 200.
    double budget = std::isfinite(availableScreenHeight) && availableScreenHeight > 260 ? availableScreenHeight - 228 : 583;
    budget = std::max(budget, 200.0);
    AdaptiveLayoutMetrics m;
    if (actionOnly) {
        m.contentHeight = 280;
        m.canvasHeight = 130;
        m.usesScrollContainer = budget < 280;
        m.scrollContainerHeight = std::min(budget, 280.0);
        return m;
    }
    if (isActionLocked) {
        const double base = showsAutoEnableHint ? 294 : 272;
        // With base 272 and budget 400 the canvas is 128; below budget 362 it stays at 90 and the
        // content has to scroll.
        const double canvas = std::clamp(std::min(budget, 619.0) - base, 90.0, 180.0);
        m.contentHeight = base + canvas;
        m.canvasHeight = std::floor(canvas);
        m.isCompact = canvas < 112;
        m.usesScrollContainer = m.contentHeight > budget;
        m.scrollContainerHeight = m.usesScrollContainer ? budget : m.contentHeight;
        return m;
    }
    if (budget >= 580) {
        // Both rules meet at budget 619, since 619 - 454 = 165. Content never exceeds the budget
        // here, so no scrolling is needed.
        const double canvas = budget >= 619 ? 165 : std::clamp(budget - 454, 126.0, 180.0);
        m.canvasHeight = std::floor(canvas);
        m.contentHeight = 454 + m.canvasHeight;
        m.scrollContainerHeight = m.contentHeight;
        return m;
    }
    const double canvas = budget - 392;
    // Budget 500 gives canvas 108 and fits exactly; budget 400 gives 90, so the content of 482
    // scrolls within 400.
    m.canvasHeight = canvas < 90 ? 90 : std::floor(std::min(canvas, 130.0));
    m.contentHeight = m.canvasHeight + 392;
    m.isCompact = true;
    useCompactSizes(m);
    m.usesScrollContainer = m.contentHeight > budget;
    m.scrollContainerHeight = std::min(budget, m.contentHeight);
    return m;
}

double expandedCanvasPanelHeight(double availableScreenHeight) {
    if (!std::isfinite(availableScreenHeight) || availableScreenHeight <= 320) return 460;
    // Example: 550 gives 410, and from 600 up the panel stays at 460.
    return std::clamp(availableScreenHeight - 140, 340.0, 460.0);
}

} // namespace morvane::app
