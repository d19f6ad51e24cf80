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
    // Where a panel of that size opens on a visible frame (bottom-left coordinates): near the
    // pointer (the pointer at 62 % of its height) or a little above the middle, 12 points inside.
    static platform::Rect initialPanelFrame(platform::Size panelSize, const platform::Rect& visibleFrame, platform::Point mouseLocation,
                                            bool anchorNearCursor);
};

} // namespace morvane::app
