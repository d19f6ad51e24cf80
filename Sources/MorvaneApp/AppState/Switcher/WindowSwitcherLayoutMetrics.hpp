#pragma once

#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

enum class SwitcherScrollerStyle { legacy, overlay };

// The switcher panel's size and the frames of its body, item area and detail pane for one screen,
// layout and item count. Lengths in points; rectangles in the panel's content coordinates with
// the origin at the bottom-left corner.
struct WindowSwitcherLayoutMetrics {
    double outerMargin = 18;
    double headerHeight = 38;
    double filterBarHeight = 0;
    double filterGap = 0;
    double footerHeight = 52;
    double splitGap = 14;
    platform::Size panelSize;
    platform::Rect bodyRect;
    bool showsDetailPane = false;
    platform::Rect contentScrollRect;
    platform::Rect detailPaneRect;
    std::int64_t cardColumns = 1;
    platform::Size cardSize;
    double cardHorizontalGap = 10;
    double cardVerticalGap = 10;
    double rowHeight = 52;
    double rowGap = 5;
    double listContentHeight = 0;
    bool operator==(const WindowSwitcherLayoutMetrics&) const = default;

    // Pure: the same inputs always give the same metrics. `footerHeight` is the footer's measured
    // height (its divider to the panel's bottom edge), never less than the 52 of one hint line:
    // the panel grows by what it needs beyond that, the body keeps its room.
    static WindowSwitcherLayoutMetrics compute(const platform::Rect& visibleFrame, WindowSwitcherLayoutStyle layoutStyle,
                                               std::int64_t itemCount, bool showThumbnails, bool showsAppFilterBar,
                                               bool showsStateContainer, SwitcherScrollerStyle scrollerStyle,
                                               double legacyScrollerWidth, double footerHeight = 52);
    // The footer's hints (" · " between them) packed into lines no wider than `width` as
    // `measure` gives a line's width; a hint is never split, one wider than the line stands alone.
    static std::vector<std::string> footerHintLines(const std::string& hints, double width,
                                                    const std::function<double(const std::string&)>& measure);
    // The screen (bottom-left coordinates) a point belongs to: the one containing it (left and
    // bottom edges included), else the nearest within 2 points; none otherwise.
    static std::optional<std::size_t> screenIndex(platform::Point point, const std::vector<platform::Rect>& frames);
    // The state view's buttons (their titles' widths, left to right) in a view `viewWidth` wide:
    // as they are while the row fits 8 inside each side, else scaled down together, each kept at
    // least 60 wide.
    static std::vector<double> stateButtonWidths(std::vector<double> widths, double viewWidth);
    // Where a panel of that size opens on a visible frame (bottom-left coordinates): near the
    // pointer (the pointer at 62 % of its height) or a little above the middle, 12 points inside.
    static platform::Rect initialPanelFrame(platform::Size panelSize, const platform::Rect& visibleFrame, platform::Point mouseLocation,
                                            bool anchorNearCursor);
    // A panel of that size from that origin, kept 12 points inside the visible frame on whole
    // points (bottom-left coordinates).
    static platform::Rect clampedPanelFrame(platform::Size panelSize, const platform::Rect& visibleFrame, platform::Point origin);
};

// The header row's frames, left to right, in the header's own coordinates (x from its left edge;
// the row is as high as the header). Widths are whole points.
struct WindowSwitcherHeaderLayout {
    struct Span {
        double x = 0, width = 0;
        double maxX() const { return x + width; }
        bool operator==(const Span&) const = default;
    };
    // The header's width: the panel's less both margins, at least 120.
    double width = 0;
    Span title, badge, count, spinner;
    // The scope badge shows cut short (elided to its width) or not at all (width 0).
    bool badgeTruncated = false;
    bool badgeHidden = false;
    // Empty (width 0) where the pill is hidden or has too little room.
    Span searchPill;
    bool operator==(const WindowSwitcherHeaderLayout&) const = default;

    struct Input {
        double panelWidth = 0, margin = 18;
        // The texts' measured widths; an empty count text has none.
        double titleWidth = 0, badgeWidth = 0;
        std::optional<double> countWidth;
        bool spinnerVisible = false;
        bool searchPillVisible = false;
        // The pill's own preferred width, and the least that shows its placeholder whole in this
        // desktop's fonts (0 when it shows a query).
        double searchPillPreferredWidth = 0, searchPillLeastWidth = 0;
    };
    // Pure. The count sits at the right end with the spinner left of it; the title at the left,
    // the badge after it where it fits, and the search pill right-aligned in what is left.
    static WindowSwitcherHeaderLayout compute(const Input& input);
};

} // namespace morvane::app
