/*
 * Works out, from numbers alone, where the switcher panel and its parts go, keeping no state
 * between calls and drawing nothing. The main computation turns a visible frame, a layout style
 * and an item count into the panel size and its inner frames. The other functions lay out the
 * header row, pack footer hints into lines, shrink the state buttons and place the panel on a
 * screen. Text sizes come in already measured or through a measuring function. Panel and screen
 * rectangles count y upward, so the footer's height is part of the body's starting offset.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherLayoutMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace morvane::app {

namespace {

double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// k cards need k widths and k - 1 gaps of 10, so adding one gap to the width lets a plain division
// count them: 1124 points with 192-point cards give 1134 / 202 = 5.6, hence 5. An empty list still
// yields one column, because the caller divides by the result to get its rows.
std::int64_t columnsFitting(double width, double cardWidth, std::int64_t limit, std::int64_t n) {
    const auto fit = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor((std::max(width, cardWidth) + 10) / (cardWidth + 10))), 1);
    return std::min({fit, limit, std::max<std::int64_t>(n, 1)});
}

} // namespace

WindowSwitcherLayoutMetrics WindowSwitcherLayoutMetrics::compute(const platform::Rect& visibleFrame, WindowSwitcherLayoutStyle style,
                                                                 std::int64_t n, bool showThumbnails, bool showsAppFilterBar,
                                                                 bool showsStateContainer, SwitcherScrollerStyle scrollerStyle,
                                                                 double legacyScrollerWidth, double footerHeight) {
    WindowSwitcherLayoutMetrics m;
    // Above the body 12, below it 8 and the footer.
    m.footerHeight = std::isfinite(footerHeight) ? std::max(std::ceil(footerHeight), 52.0) : 52.0;
    const double below = 8 + m.footerHeight;
    const double chrome = 12 + below;
    // What a footer of more than one hint line adds to the fixed heights below.
    const double grown = m.footerHeight - 52;
    n = std::max<std::int64_t>(n, 0);
    const double ws = std::max(visibleFrame.size.width, 360.0);
    const double hs = std::max(visibleFrame.size.height, 260.0);
    const double margin = ws < 760 ? 14 : 18;
    m.outerMargin = margin;
    const double a = showsAppFilterBar ? 32 : 0;
    const double g = showsAppFilterBar ? 6 : 0;
    m.filterBarHeight = a;
    m.filterGap = g;
    const double tc = 38 + a + g;

    const double vInset = clampTo(std::floor(0.055 * hs), 24, 64);
    double hMax = hs - 2 * vInset;
    // The smallest height accepted above, 260, leaves 260 - 48 = 212 after the insets, so the
    // floor of 220 takes over there. A height of 900 leaves 802 and is cut to 740.
    hMax = hMax >= 220 ? std::floor(std::min(hMax, 740.0)) : 220;
    const double hInset = clampTo(std::floor(0.035 * ws), 20, 48);
    double wMax = ws - 2 * hInset;
    wMax = wMax >= 320 ? std::floor(std::min(wMax, 1160.0)) : 320;
    // Tallest body that fits once header, filter bar and footer are taken out: 740 - 38 - 72 = 630
    // without a filter bar and with a one-line footer.
    const double bMax = std::max(hMax - tc - chrome, 80.0);

    double scroller = 12;
    if (scrollerStyle == SwitcherScrollerStyle::legacy) {
        const double c = std::ceil(legacyScrollerWidth);
        scroller = c >= 15 ? c + 4 : 19;
    }
    // One to three items get larger cards.
    const bool wide = n >= 1 && n <= 3 && !showsStateContainer;
    const double cardW = showThumbnails ? (wide ? 216 : 192) : (wide ? 196 : 168);
    const double cardH = showThumbnails ? 166 : 128;
    m.cardSize = {cardW, cardH};

    double panelW = 0, panelH = 0, content = 0;
    double listWidth = 0, detailWidth = 0;
    if (showsStateContainer) {
        panelW = std::floor(std::min(wMax, 560.0));
        panelH = std::min(258 + a + g + grown, hMax);
    } else if (style == WindowSwitcherLayoutStyle::compactList) {
        const double p = std::min(clampTo(std::floor(0.44 * ws), 560, 760), wMax);
        panelW = std::floor(p);
        // The gap count is held at 0 so that an empty list doesn't get a negative height. Ten rows
        // give 480 + 36 = 516.
        content = 48.0 * n + 4.0 * std::max<std::int64_t>(n - 1, 0);
        panelH = std::min(std::max(tc + chrome + content, 186.0 + grown), hMax);
        m.rowHeight = 48;
        m.rowGap = 4;
    } else if (style == WindowSwitcherLayoutStyle::autoSmart) {
        panelW = std::floor(std::min(clampTo(std::floor(0.58 * ws), 760, 1120), wMax));
        const double inner = std::max(panelW - 2 * margin, 120.0);
        m.showsDetailPane = n > 0 && inner >= 560;
        if (m.showsDetailPane) {
            const double d = inner - 14;
            // The list takes at most 54 % of the width left after the 14-point split, and the
            // detail pane gets the rest. A panel 835 wide with margins of 18 has 785 to share: 423
            // for the list, 362 for the pane.
            listWidth = std::min(std::max(d - std::min(std::floor(0.44 * d), 260.0), 240.0), std::floor(0.54 * d));
            detailWidth = d - listWidth;
        }
        // 52 and 5 must match the default rowHeight and rowGap, which this branch leaves
        // untouched.
        content = 52.0 * n + 5.0 * std::max<std::int64_t>(n - 1, 0);
        const double half = 0.48 * hs;
        const double cap = half < 310 ? 310 : half >= 540 ? 540 : std::floor(half);
        // The list may grow the body up to the cap and scrolls beyond it. A short list still gets
        // 310 beside a detail pane, or 180 alone, unless the screen offers less.
        const double body = std::max(std::min(content, cap), std::min(bMax, m.showsDetailPane ? 310.0 : 180.0));
        panelH = std::min(tc + chrome + body, hMax);
    } else {
        const std::int64_t limit = ws >= 2200 ? 6 : 5;
        const double avail = wMax - 2 * margin;
        auto columns = columnsFitting(avail, cardW, limit, n);
        // Rounds up, so 11 cards in 5 columns take 3 rows. No items still count as one row, which
        // keeps the panel a card high.
        auto rowsFor = [&](std::int64_t k) { return std::max<std::int64_t>((n + k - 1) / k, 1); };
        auto rows = rowsFor(columns);
        content = rows * cardH + (rows - 1) * 10.0;
        double allowance = 0;
        // The scroller's width is reserved only once the cards are known to overflow. Losing that
        // width can only lower the column count and add rows, so the content still overflows and
        // no third pass is needed.
        if (content > bMax + 0.5) {
            columns = columnsFitting(avail - scroller, cardW, limit, n);
            rows = rowsFor(columns);
            content = rows * cardH + (rows - 1) * 10.0;
            allowance = scroller;
        }
        m.cardColumns = columns;
        const double needed = 2 * margin + columns * cardW + (columns - 1) * 10.0 + allowance;
        panelW = std::floor(std::min(std::max(std::min(wMax, 560.0), needed), wMax));
        panelH = std::min(tc + chrome + content, hMax);
    }
    panelH = std::floor(panelH);
    m.panelSize = {panelW, panelH};
    m.listContentHeight = showsStateContainer ? 0 : content;
    // Uses the panel height already rounded down, so body and panel agree.
    m.bodyRect = {{margin, below}, {std::max(panelW - 2 * margin, 40.0), std::max(std::floor(panelH - (tc + chrome)), 40.0)}};
    m.contentScrollRect = m.bodyRect;
    if (m.showsDetailPane) {
        m.contentScrollRect.size.width = listWidth;
        m.detailPaneRect = {{margin + listWidth + 14, below}, {detailWidth, m.bodyRect.size.height}};
    }
    return m;
}

std::vector<std::string> WindowSwitcherLayoutMetrics::footerHintLines(const std::string& hints, double width,
                                                                      const std::function<double(const std::string&)>& measure) {
    static constexpr std::string_view separator = " \u00b7 ";
    std::vector<std::string> lines;
    std::string line;
    // The bound includes the end of the text, so empty input and a trailing separator still go
    // through the loop once more.
    for (std::size_t at = 0; at <= hints.size();) {
        const std::size_t next = hints.find(separator, at);
        const std::string hint = hints.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (line.empty()) {
            line = hint;
        } else if (std::string joined = line + std::string(separator) + hint; measure(joined) <= width) {
            line = std::move(joined);
        } else {
            lines.push_back(std::move(line));
            line = hint;
        }
        if (next == std::string::npos) break;
        at = next + separator.size();
    }
    // Empty hints give one empty line, so the result is never an empty vector.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

std::optional<std::size_t> WindowSwitcherLayoutMetrics::screenIndex(platform::Point p, const std::vector<platform::Rect>& frames) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].contains(p)) return i;
    }
    // Catches points in no frame, such as one exactly on the right or top edge, which contains
    // excludes. Its distance is 0 there. On a tie the earlier frame stays.
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The grown frame contains its points as a frame does: left and bottom edges, not right and top.
        if (!frames[i].grown(2).contains(p)) continue;
        const double dx = p.x < frames[i].minX() ? frames[i].minX() - p.x : p.x > frames[i].maxX() ? p.x - frames[i].maxX() : 0;
        const double dy = p.y < frames[i].minY() ? frames[i].minY() - p.y : p.y > frames[i].maxY() ? p.y - frames[i].maxY() : 0;
        const double distance = std::hypot(dx, dy);
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    return best;
}

std::vector<double> WindowSwitcherLayoutMetrics::stateButtonWidths(std::vector<double> widths, double viewWidth) {
    if (widths.empty()) return widths;
    double sum = 0;
    for (const double w : widths) sum += w;
    const double spacing = 10.0 * double(widths.size() - 1);
    const double room = std::max(viewWidth - 16, 80.0);
    if (sum + spacing <= room || sum <= 0) return widths;
    // Only the titles shrink, not the gaps of 10. Widths 200, 200 and 100 in a 400-point view have
    // 384 of room, so the scale is 364 / 500 and they become 145, 145 and 72. The minimum of 60 is
    // applied afterwards and can make the row wider than the room.
    const double scale = sum < 1 ? room - spacing : (room - spacing) / sum;
    for (double& w : widths) w = std::max(std::floor(w * scale), 60.0);
    return widths;
}

WindowSwitcherHeaderLayout WindowSwitcherHeaderLayout::compute(const Input& in) {
    WindowSwitcherHeaderLayout l;
    const double H = std::max(std::floor(in.panelWidth - 2 * in.margin), 120.0);
    l.width = H;
    l.title = {0, std::min({std::floor(0.44 * H), 220.0, std::ceil(in.titleWidth) + 6})};
    const double C = in.countWidth ? std::max(std::ceil(*in.countWidth) + 8, 52.0) : 0;
    l.count = {H - C, C};
    const double E = C > 0 ? l.count.x - 6 : H;
    l.spinner = {E - 16, 16};
    // Right limit for badge and pill, 10 points left of the spinner, else of the count, else of
    // the header's end.
    const double R = (in.spinnerVisible ? l.spinner.x : C > 0 ? l.count.x : H) - 10;
    const double b = std::ceil(in.badgeWidth) + 8;
    const double A = in.searchPillVisible ? std::clamp(in.searchPillPreferredWidth, 140.0, 184.0) : 0;
    // Room for the badge after setting aside a modest pill width. The badge is shown whole, cut
    // short only when there is no pill, or hidden, so a visible pill never sits beside a truncated
    // badge.
    const double F = R - (l.title.maxX() + 8) - A - (in.searchPillVisible ? 10 : 0);
    if (F >= b) {
        l.badge = {l.title.maxX() + 8, b};
    } else if (!in.searchPillVisible && F >= 56) {
        l.badge = {l.title.maxX() + 8, std::floor(F)};
        l.badgeTruncated = true;
    } else {
        l.badge = {l.title.maxX(), 0};
        l.badgeHidden = true;
    }
    if (in.searchPillVisible) {
        // A hidden badge gives its place to the pill, which then starts from the title. Where the
        // badge is shown, at least 140 remain here, so the pill can drop out only when the badge
        // is hidden.
        const double G = R - ((l.badgeHidden ? l.title : l.badge).maxX() + 10);
        if (G >= 96) {
            // Never narrower than its placeholder where the room allows it.
            const double g = std::min({std::max({in.searchPillPreferredWidth, 196.0, in.searchPillLeastWidth}), G});
            l.searchPill = {std::floor(R - g), std::floor(g)};
        }
    }
    return l;
}

platform::Rect WindowSwitcherLayoutMetrics::initialPanelFrame(platform::Size panelSize, const platform::Rect& v, platform::Point mouse,
                                                              bool anchorNearCursor) {
    // Shrinks the panel to leave 12 points on both sides, though not below 120.
    const double w = std::floor(std::min(panelSize.width, std::max(v.size.width - 24, 120.0)));
    const double h = std::floor(std::min(panelSize.height, std::max(v.size.height - 24, 120.0)));
    double x, y;
    if (anchorNearCursor) {
        x = mouse.x - w / 2;
        y = mouse.y - 0.62 * h;
    } else {
        x = v.minX() + v.size.width / 2 - w / 2;
        // Adding 4 % of the height moves the panel up, as y grows upward. A 628-high panel on a
        // 900-high frame starting at 0 opens at 450 - 314 + 36 = 172.
        y = v.minY() + v.size.height / 2 - h / 2 + 0.04 * v.size.height;
    }
    return clampedPanelFrame({w, h}, v, {x, y});
}

platform::Rect WindowSwitcherLayoutMetrics::clampedPanelFrame(platform::Size size, const platform::Rect& v, platform::Point origin) {
    // When the bounds cross, the left and bottom margins win.
    const double x = std::floor(std::max(v.minX() + 12, std::min(origin.x, v.maxX() - size.width - 12)));
    const double y = std::floor(std::max(v.minY() + 12, std::min(origin.y, v.maxY() - size.height - 12)));
    return {{x, y}, size};
}

} // namespace morvane::app
