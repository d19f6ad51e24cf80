#pragma once

namespace morvane::app {

// The rule editor's sizes, chosen once from the screen height left for the dialog so that it fits
// on small screens: smaller rows, a smaller canvas, and a scrolling form as the last resort.
struct AdaptiveLayoutMetrics {
    bool isCompact = false;
    bool usesScrollContainer = false;
    double scrollContainerHeight = 0;
    double contentHeight = 0;
    double canvasHeight = 0;
    double fieldHeight = 28;
    double quickButtonHeight = 26;
    double quickRowGap = 6;
    double categoryHeight = 26;
    double detailsHeight = 116;
    double errorHeight = 36;

    // A height of 260 or less, or one that is not finite, counts as unknown (room for the full form).
    static AdaptiveLayoutMetrics make(bool actionOnly, bool isActionLocked, bool showsAutoEnableHint, double availableScreenHeight);

    // The gaps and fixed heights that follow `isCompact` alone.
    double smallGap() const { return isCompact ? 2 : 4; }
    double sectionGap() const { return isCompact ? 3 : 6; }
    double captionHeight() const { return isCompact ? 15 : 16; }
    double rowHeight() const { return isCompact ? 26 : 28; }
    double strokeCardBaseHeight() const { return isCompact ? 56 : 66; }

    bool operator==(const AdaptiveLayoutMetrics&) const = default;
};

// The enlarged drawing pad's height for the screen height left (460 when unknown).
double expandedCanvasPanelHeight(double availableScreenHeight);

} // namespace morvane::app
