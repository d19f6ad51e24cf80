/*
 * Checks the parts of the switcher panel that can be worked out without drawing: sizes and places,
 * the header row, button widths, texts and badges, and the rules for clicks and hovering. The
 * layout tests pass plain numbers to static functions and compare exact results. The panel tests
 * give items and a state to a small subclass with a fixed row grid, then send it pointer moves or
 * button presses and read its texts or recorded callbacks. beginPresentation starts afresh,
 * whereas update continues the same presentation, and several results depend on that difference.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherCursorGuard.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherHUDWindow.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherLayoutMetrics.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using Style = WindowSwitcherLayoutStyle;
using M = WindowSwitcherLayoutMetrics;
using platform::Rect;

// One call of compute and what it must return. The fields from frame to legacyWidth follow the
// order of its arguments; the rest are compared with EXPECT_EQ, so the results have to be exact
// and not merely close.
struct MetricsCase {
    const char* name;
    Rect frame;
    Style style;
    int items;
    bool thumbnails, filterBar, stateView;
    SwitcherScrollerStyle scroller;
    double legacyWidth;
    platform::Size panel;
    std::int64_t columns;
    double cardWidth;
    // Height of all rows together, which may exceed the visible body: 40 cards in 5 columns make 8
    // rows, and 8 * 166 plus 7 gaps of 10 is 1398.
    double content;
};

TEST(SwitcherLayoutMetrics, WorkedPanels) {
    const Rect screen{{0, 0}, {1440, 875}};
    const auto overlay = SwitcherScrollerStyle::overlay;
    // The limits show at the ends of the table. Two cards would need less than 560 but get it, a
    // 700 wide screen leaves 652 for the split panel, and a 100 by 100 screen still gets 320 by
    // 220, more than it can hold. With no items there is still one column.
    const MetricsCase cases[] = {
        {"12 cards with the strip", screen, Style::cards, 12, true, true, false, overlay, 0, {1036, 666}, 5, 192, 518},
        {"2 cards never narrower than 560", screen, Style::cards, 2, true, false, false, overlay, 0, {560, 276}, 2, 216, 166},
        {"12 rows split", screen, Style::autoSmart, 12, true, true, false, overlay, 0, {835, 568}, 1, 192, 679},
        {"12 compact rows", screen, Style::compactList, 12, true, false, false, overlay, 0, {633, 730}, 1, 192, 620},
        {"40 cards scroll", {{0, 0}, {1280, 775}}, Style::cards, 40, true, true, false, SwitcherScrollerStyle::legacy, 15, {1055, 691}, 5, 192, 1398},
        {"small screen split", {{0, 0}, {700, 500}}, Style::autoSmart, 5, false, false, false, overlay, 0, {652, 420}, 1, 168, 280},
        {"state view", screen, Style::cards, 12, true, false, true, overlay, 0, {560, 258}, 1, 192, 0},
        {"tiny screen", {{0, 0}, {100, 100}}, Style::cards, 0, false, false, false, overlay, 0, {320, 220}, 1, 168, 128},
    };
    for (const auto& c : cases) {
        const auto m = M::compute(c.frame, c.style, c.items, c.thumbnails, c.filterBar, c.stateView, c.scroller, c.legacyWidth);
        EXPECT_EQ(m.panelSize, c.panel) << c.name;
        EXPECT_EQ(m.cardColumns, c.columns) << c.name;
        EXPECT_EQ(m.cardSize.width, c.cardWidth) << c.name;
        EXPECT_EQ(m.listContentHeight, c.content) << c.name;
    }
    const auto cards = M::compute(screen, Style::cards, 12, true, true, false, overlay, 0);
    // Five cards of 192 with four gaps of 10 make the width of 1000, and three rows of 166 with
    // two gaps of 10 make 518. The y of 60 is the footer's 52 plus 8, since y grows upward from
    // the bottom of the panel.
    EXPECT_EQ(cards.bodyRect, (Rect{{18, 60}, {1000, 518}}));
    EXPECT_EQ(cards.cardSize, (platform::Size{192, 166}));
    const auto split = M::compute(screen, Style::autoSmart, 12, true, true, false, overlay, 0);
    EXPECT_TRUE(split.showsDetailPane);
    // The list is 420 high although its 12 rows need 679, so it scrolls. List and detail pane
    // stand 14 apart: 18 + 423 + 14 = 455, and 455 + 362 leaves the margin of 18 at the right of
    // 835.
    EXPECT_EQ(split.contentScrollRect, (Rect{{18, 60}, {423, 420}}));
    EXPECT_EQ(split.detailPaneRect, (Rect{{455, 60}, {362, 420}}));
    const auto narrow = M::compute({{0, 0}, {700, 500}}, Style::autoSmart, 5, false, false, false, overlay, 0);
    // The margin shrinks to 14 on a narrow screen. 329 and 281 plus the gap of 14 fill the 624
    // left of the panel's 652.
    EXPECT_EQ(narrow.outerMargin, 14);
    EXPECT_EQ(narrow.contentScrollRect.size.width, 329);
    EXPECT_EQ(narrow.detailPaneRect.size.width, 281);
    EXPECT_EQ(M::compute(screen, Style::compactList, 12, false, false, false, overlay, 0).rowHeight, 48);
    // Without items there is no selected window to describe, so the split style goes without its
    // detail pane.
    EXPECT_FALSE(M::compute(screen, Style::autoSmart, 0, false, false, false, overlay, 0).showsDetailPane);
}

TEST(SwitcherLayoutMetrics, ATallerFooterGrowsThePanelAndKeepsTheBody) {
    const Rect screen{{0, 0}, {1440, 875}};
    const auto overlay = SwitcherScrollerStyle::overlay;
    struct Case {
        const char* name;
        Rect frame;
        Style style;
        int items;
        bool stateView;
    };
    const Case cases[] = {{"8 compact rows", screen, Style::compactList, 8, false},
                          {"1 compact row at the minimum height", screen, Style::compactList, 1, false},
                          {"12 cards", screen, Style::cards, 12, false},
                          {"5 rows split", screen, Style::autoSmart, 5, false},
                          {"state view", screen, Style::cards, 4, true}};
    for (const Case& c : cases) {
        const auto one = M::compute(c.frame, c.style, c.items, true, false, c.stateView, overlay, 0);
        // Two further footer lines of 15 on top of the 52 for one line, which makes 82. The panel
        // has to grow by exactly those 30 while its width and body stay the same.
        const auto three = M::compute(c.frame, c.style, c.items, true, false, c.stateView, overlay, 0, 52 + 2 * 15);
        EXPECT_EQ(one.footerHeight, 52) << c.name;
        EXPECT_EQ(three.footerHeight, 82) << c.name;
        EXPECT_EQ(three.panelSize.width, one.panelSize.width) << c.name;
        EXPECT_EQ(three.panelSize.height, one.panelSize.height + 30) << c.name;
        EXPECT_EQ(three.bodyRect.size, one.bodyRect.size) << c.name;
        // The body sits 8 above the footer's divider.
        EXPECT_EQ(three.bodyRect.origin.y, 8 + 82) << c.name;
    }
    // Never shorter than one line's 52; on a short screen the body gives the room up.
    EXPECT_EQ(M::compute(screen, Style::compactList, 8, false, false, false, overlay, 0, 20).footerHeight, 52);
    const Rect small{{0, 0}, {700, 400}};
    // 40 rows already fill a screen 400 high, so the panel cannot grow. The extra 30 of the footer
    // come out of the body, and the panel's height is the same with either footer.
    const auto cut = M::compute(small, Style::compactList, 40, false, false, false, overlay, 0, 82);
    EXPECT_EQ(cut.panelSize.height, M::compute(small, Style::compactList, 40, false, false, false, overlay, 0).panelSize.height);
    EXPECT_EQ(cut.bodyRect.size.height + 30, M::compute(small, Style::compactList, 40, false, false, false, overlay, 0).bodyRect.size.height);
}

TEST(SwitcherLayoutMetrics, FooterHintsWrapBetweenHintsOnly) {
    // Every character 6 wide.
    const auto measure = [](const std::string& s) {
        double n = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and count nothing, so the middle
        // dot, two bytes long, is 6 wide like a letter.
        for (unsigned char ch : s) n += (ch & 0xC0) != 0x80 ? 6 : 0;
        return n;
    };
    const std::string hints = "Release Ctrl switch \u00b7 Ctrl+W close \u00b7 Ctrl+M min \u00b7 Esc";
    struct Case {
        double width;
        std::vector<std::string> lines;
    };
    // "Release Ctrl switch" is 19 characters, the separator 3 and "Ctrl+W close" 12, together 34.
    // A width of 6 * 34 just holds both hints and 6 * 33 pushes the second one down. The separator
    // at a break is dropped, so no line begins or ends with a dot.
    const Case cases[] = {
        {1000, {hints}},
        {6 * 34, {"Release Ctrl switch \u00b7 Ctrl+W close", "Ctrl+M min \u00b7 Esc"}},
        {6 * 33, {"Release Ctrl switch", "Ctrl+W close \u00b7 Ctrl+M min \u00b7 Esc"}},
        // Narrower than one hint: it stands alone (and is elided when drawn).
        {30, {"Release Ctrl switch", "Ctrl+W close", "Ctrl+M min", "Esc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(M::footerHintLines(hints, c.width, measure), c.lines) << c.width;
    // Empty hints give one empty line and not an empty list, so a caller counting lines gets at
    // least one.
    EXPECT_EQ(M::footerHintLines("", 100, measure), std::vector<std::string>{""});
}

TEST(SwitcherLayoutMetrics, PlacementAndScreenLookup) {
    const Rect visible{{0, 0}, {1440, 900}};
    // Centred on a pointer at 100, a panel 640 wide would start at -220, so both origins are held
    // at the margin of 12.
    EXPECT_EQ(M::initialPanelFrame({640, 220}, visible, {100, 100}, true), (Rect{{12, 12}, {640, 220}}));
    // Without the pointer the panel is centred across, (1440 - 640) / 2 = 400, and stands 36 above
    // the middle, 340 + 36 = 376.
    EXPECT_EQ(M::initialPanelFrame({640, 220}, visible, {100, 100}, false), (Rect{{400, 376}, {640, 220}}));
    // Margins of 12 on a 140 wide screen would leave 116, but the width is not taken below 120.
    EXPECT_EQ(M::initialPanelFrame({640, 220}, {{0, 0}, {140, 900}}, {0, 0}, false).size.width, 120);
    // The right-hand screen comes first in the list, so index 0 and index 1 cannot be mixed up
    // with the order from left to right.
    const std::vector<Rect> screens{{{1440, 0}, {1440, 900}}, {{0, 0}, {1440, 900}}};
    EXPECT_EQ(M::screenIndex({1440, 300}, screens), 0u) << "a shared edge belongs to the screen on the right";
    EXPECT_EQ(M::screenIndex({-1.5, 300}, screens), 1u) << "just outside: the nearest";
    EXPECT_EQ(M::screenIndex({-3, 300}, screens), std::nullopt);
    // A coordinate that is not a number belongs to no screen, not to the nearest one.
    EXPECT_EQ(M::screenIndex({NAN, 3}, screens), std::nullopt);
    // Grown by 2, a frame still holds its left and bottom edges and not its right and top ones.
    EXPECT_EQ(M::screenIndex({-2, 300}, screens), 1u);
    // The screen ends at x = 2880, and 2882 lies exactly on its grown right edge, which no longer
    // belongs to it. On the left, -2 still does.
    EXPECT_EQ(M::screenIndex({2882, 300}, screens), std::nullopt);
    EXPECT_EQ(M::screenIndex({300, -2}, screens), 1u);
    EXPECT_EQ(M::screenIndex({300, 902}, screens), std::nullopt);
    // A panel kept where it stands lands on whole points, down and to the left.
    EXPECT_EQ(M::clampedPanelFrame({641, 221}, visible, {100.5, 100.5}), (Rect{{100, 100}, {641, 221}}));
    // Clamped on both axes: x rises to the margin of 12, and y falls to 900 - 221 - 12 = 667.
    EXPECT_EQ(M::clampedPanelFrame({641, 221}, visible, {-40, 2000}), (Rect{{12, 667}, {641, 221}}));
}

// The header row: the count at the right end, the spinner before it, the title at the left, the
// scope badge after the title where it fits (cut short only while the search pill is hidden) and
// the pill right-aligned in what is left, never under 196 unless the room says so.
TEST(SwitcherLayoutMetrics, TheHeaderRow) {
    using L = WindowSwitcherHeaderLayout;
    using S = L::Span;
    // A span is a start and a width, measured from the left end of the row. The row is 36 narrower
    // than the panel, so a panel of 835 has its right end at 799.
    struct Case {
        const char* name;
        L::Input in;
        S title, badge, count, spinner, pill;
        bool truncated, hidden;
    };
    // In the first case the count is widened to 52 and starts at 799 - 52 = 747, the spinner's
    // place begins 22 before it, and the pill ends 10 before the count: 747 - 10 - 196 = 541, as
    // 196 beats the preferred 170. In the fourth case the pill starts at 262 and leaves 56 after
    // the title, too little for a badge of 108, so the badge is hidden and not cut.
    const Case cases[] = {
        {"everything fits", {.panelWidth = 835, .titleWidth = 120, .badgeWidth = 70, .countWidth = 30, .searchPillVisible = true,
                             .searchPillPreferredWidth = 170},
         {0, 126}, {134, 78}, {747, 52}, {725, 16}, {541, 196}, false, false},
        {"loading without a count", {.panelWidth = 835, .titleWidth = 120, .badgeWidth = 70, .spinnerVisible = true},
         {0, 126}, {134, 78}, {799, 0}, {783, 16}, {0, 0}, false, false},
        {"the badge cut short", {.panelWidth = 320, .titleWidth = 200, .badgeWidth = 100, .countWidth = 30},
         {0, 124}, {132, 90}, {232, 52}, {210, 16}, {0, 0}, true, false},
        {"the badge gives way to the pill", {.panelWidth = 560, .titleWidth = 200, .badgeWidth = 100, .countWidth = 30,
                                             .searchPillVisible = true, .searchPillPreferredWidth = 200},
         {0, 206}, {206, 0}, {472, 52}, {450, 16}, {262, 200}, false, true},
        {"no room for the pill", {.panelWidth = 400, .titleWidth = 200, .badgeWidth = 100, .countWidth = 120,
                                  .searchPillVisible = true, .searchPillPreferredWidth = 150},
         {0, 160}, {160, 0}, {236, 128}, {214, 16}, {0, 0}, false, true},
        {"a placeholder wider than 196", {.panelWidth = 835, .titleWidth = 120, .badgeWidth = 70, .countWidth = 30,
                                          .searchPillVisible = true, .searchPillPreferredWidth = 150, .searchPillLeastWidth = 210},
         {0, 126}, {134, 78}, {747, 52}, {725, 16}, {527, 210}, false, false},
    };
    for (const auto& c : cases) {
        const auto l = L::compute(c.in);
        EXPECT_EQ(l.title, c.title) << c.name;
        EXPECT_EQ(l.badge, c.badge) << c.name;
        EXPECT_EQ(l.count, c.count) << c.name;
        EXPECT_EQ(l.spinner, c.spinner) << c.name;
        EXPECT_EQ(l.searchPill, c.pill) << c.name;
        EXPECT_EQ(l.badgeTruncated, c.truncated) << c.name;
        EXPECT_EQ(l.badgeHidden, c.hidden) << c.name;
    }
}

// The state view's buttons keep their widths while the row fits 8 inside each side; otherwise
// they shrink together, none under 60.
TEST(SwitcherLayoutMetrics, StateButtonsShrinkTogether) {
    struct Case {
        std::vector<double> widths;
        double viewWidth;
        std::vector<double> expected;
    };
    // The widths add up to 310. Two gaps of 10 and 8 at each side make 346, the narrowest view
    // that changes nothing. At 300 there are 264 left for the buttons, so each is scaled by 264 /
    // 310 and rounded down: 100 becomes 85, 120 becomes 102 and 90 becomes 76. At 60 the least
    // width wins, although the row then overflows.
    const Case cases[] = {
        {{100, 120, 90}, 400, {100, 120, 90}},
        {{100, 120, 90}, 346, {100, 120, 90}},
        {{100, 120, 90}, 300, {85, 102, 76}},
        {{100, 120, 90}, 60, {60, 60, 60}},
        {{}, 100, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(M::stateButtonWidths(c.widths, c.viewWidth), c.expected) << c.viewWidth;
}

TEST(SwitcherPanelInput, ARowCommitsOnAReleaseInsideOrWithinSixPointsOfThePress) {
    using W = WindowSwitcherHUDWindow;
    const platform::Point press{100, 100};
    // A release inside the row commits even without any points. The distance from the press
    // matters only for a release outside, where 6 points still count and 7 do not.
    EXPECT_TRUE(W::shouldCommitItemClick(true, std::nullopt, std::nullopt));
    EXPECT_TRUE(W::shouldCommitItemClick(false, press, platform::Point{105, 100})) << "5 points outside";
    EXPECT_TRUE(W::shouldCommitItemClick(false, press, platform::Point{106, 100}));
    EXPECT_FALSE(W::shouldCommitItemClick(false, press, platform::Point{107, 100})) << "7 points away";
    EXPECT_FALSE(W::shouldCommitItemClick(false, std::nullopt, platform::Point{100, 100}));
    // An infinite coordinate gives no usable distance, so the click is refused.
    EXPECT_FALSE(W::shouldCommitItemClick(false, press, platform::Point{INFINITY, 100}));
    // Window 0 means the application has no window, so a middle click on that row has nothing to
    // close.
    const WindowSwitcherItem window{.windowID = 5, .pid = 9}, windowless{.windowID = 0, .pid = 9};
    EXPECT_TRUE(W::middleClickCloses(window, true, true));
    EXPECT_FALSE(W::middleClickCloses(window, true, false)) << "released outside";
    EXPECT_FALSE(W::middleClickCloses(window, false, true)) << "no middle press first";
    EXPECT_FALSE(W::middleClickCloses(windowless, true, true)) << "an application without windows";
}

// A panel whose rows are 50 points tall from y = 0, inside a list 300 points wide.
class GridPanel : public WindowSwitcherHUDWindow {
protected:
    // Replaces the real layout with fixed rows, so a point in a test maps to a row by plain
    // arithmetic. Three answers are possible: outside the list, inside it but on no row, and on a
    // row.
    Hit viewHitTest(platform::Point p) const override {
        if (p.x < 0 || p.x > 300 || p.y < 0) return {};
        // The cast cuts toward zero, so a y of -10 would count as row 0 if negative values had not
        // been turned away above.
        const auto row = static_cast<std::int64_t>(p.y / 50);
        const double inRow = p.y - row * 50;
        // The top and bottom 2 points of a row belong to the list but to no row: y = 101 is 1
        // point into row 2 and gives no index.
        if (row >= static_cast<std::int64_t>(items().size()) || inRow < 2 || inRow > 48) return {.insideList = true};
        return {.insideList = true, .index = row};
    }
};

// Processes alternate between 10, Terminal, and 11, Editor, so rows 1 and 3 share a process. Tests
// that mark or filter a whole application rely on that.
std::vector<WindowSwitcherItem> rows(int n) {
    std::vector<WindowSwitcherItem> out;
    for (int i = 0; i < n; ++i) {
        out.push_back({.windowID = static_cast<platform::WindowID>(100 + i), .pid = 10 + i % 2, .appName = i % 2 ? "Editor" : "Terminal",
                       .title = "Window " + std::to_string(i)});
    }
    return out;
}

TEST(SwitcherPanel, AFreshPanelAndItsTexts) {
    GridPanel panel;
    EXPECT_EQ(panel.selectedIndex(), -1);
    EXPECT_TRUE(panel.hudState().is(WindowSwitcherHUDState::Kind::normal));
    EXPECT_EQ(panel.primaryModifierSymbol(), "Alt");
    EXPECT_EQ(panel.activeHoverDeadzone(), 6);
    EXPECT_FALSE(panel.allowsKeyForSearchInput());
    WindowSwitcherConfig config;
    // Switched off so that the number of rows cannot change the layout while the texts and the
    // search pill are checked.
    config.autoSmartSplitForManyWindows = false;
    panel.beginPresentation({.config = config, .items = rows(5), .selectedIndex = 0, .searchQuery = "win", .totalUnfilteredCount = 20});
    // The total appears only while a query narrows the list. Without a query the same numbers,
    // below, give the plain window count, and no items give no text at all.
    EXPECT_EQ(panel.countText(), "5 / 20");
    panel.beginPresentation({.config = config, .items = rows(5), .selectedIndex = 0, .totalUnfilteredCount = 20});
    EXPECT_EQ(panel.countText(), L10n::tr("switcher.hud.window_count", 5));
    panel.beginPresentation({.config = config});
    EXPECT_EQ(panel.countText(), "");
    // The search pill: hidden for three cards without search, shown in the split layout.
    panel.beginPresentation({.config = config, .items = rows(3), .selectedIndex = 0});
    EXPECT_FALSE(panel.isSearchPillVisible());
    config.layoutStyle = Style::autoSmart;
    panel.beginPresentation({.config = config, .items = rows(3), .selectedIndex = 0});
    EXPECT_TRUE(panel.isSearchPillVisible());
    panel.beginPresentation({.config = config, .items = rows(3), .selectedIndex = 0,
                             .state = WindowSwitcherHUDState::error("t", "d", false), .searchQuery = "x"});
    EXPECT_FALSE(panel.isSearchPillVisible()) << "an error hides it even with a query";
    // Nine windows promote the cards to the split layout; the session keeps it while fewer remain.
    WindowSwitcherConfig split;
    // A new presentation decides by its own count: 12 rows split, 8 stay cards. Within a
    // presentation 9 rows promote the layout, and a drop to 7 keeps it so that the panel does not
    // jump, until an update with reposition decides again.
    panel.beginPresentation({.config = split, .items = rows(12), .selectedIndex = 0});
    EXPECT_EQ(panel.layoutStyle(), Style::autoSmart);
    panel.beginPresentation({.config = split, .items = rows(8), .selectedIndex = 0});
    EXPECT_EQ(panel.layoutStyle(), Style::cards);
    panel.update({.config = split, .items = rows(9), .selectedIndex = 0});
    panel.update({.config = split, .items = rows(7), .selectedIndex = 0});
    EXPECT_EQ(panel.layoutStyle(), Style::autoSmart);
    panel.update({.config = split, .items = rows(7), .selectedIndex = 0, .reposition = true});
    EXPECT_EQ(panel.layoutStyle(), Style::cards);
    // A pending quit given by window number marks every row of that process.
    panel.updateSelection(0, 101, std::nullopt, std::nullopt, false);
    EXPECT_EQ(panel.pendingQuitPID(), 11);
    EXPECT_TRUE(panel.rowFlags()[3].isPendingQuitWarning);
    EXPECT_FALSE(panel.rowFlags()[2].isPendingQuitWarning);
    EXPECT_EQ(WindowSwitcherHUDWindow::stateBadgeSuffix({}), "");
    EXPECT_EQ(WindowSwitcherHUDWindow::stateBadgeSuffix({.isMinimized = true, .isHidden = true}),
              " · " + L10n::tr("switcher.badge.minimized") + " / " + L10n::tr("switcher.badge.hidden"));
}

// The held key reads as this desktop names it, as everywhere else in the interface: Alt, Ctrl,
// Super, never the other system's glyphs.
TEST(SwitcherPanel, TheHeldKeyIsNamedAsThisDesktopNamesIt) {
    // Looks for the option, command and control signs, given as code points.
    const auto noGlyph = [](const std::string& text) {
        for (const char* glyph : {"\u2325", "\u2318", "\u2303"}) {
            if (text.find(glyph) != std::string::npos) return false;
        }
        return true;
    };
    // The configured names do not match the keys one to one: option is shown as Alt, command as
    // Ctrl and control as Super.
    for (const auto& [modifier, name] : {std::pair{WindowSwitcherPrimaryModifier::option, "Alt"}, std::pair{WindowSwitcherPrimaryModifier::command, "Ctrl"},
                                         std::pair{WindowSwitcherPrimaryModifier::control, "Super"}}) {
        SCOPED_TRACE(name);
        GridPanel panel;
        WindowSwitcherConfig config;
        config.layoutStyle = Style::compactList;
        config.primaryModifier = modifier;
        panel.beginPresentation({.config = config, .items = rows(10), .selectedIndex = 0});
        EXPECT_EQ(panel.primaryModifierSymbol(), name);
        // Badges count from 1 while rows count from 0, so row 8 ends the digits with 9. The tenth
        // row exists here but gets no badge.
        EXPECT_EQ(panel.quickShortcutBadge(0), std::string(name) + "+1");
        EXPECT_EQ(panel.quickShortcutBadge(8), std::string(name) + "+9");
        EXPECT_EQ(panel.quickShortcutBadge(9), std::nullopt);
        EXPECT_NE(panel.footerHints().find(std::string(name) + "+W"), std::string::npos) << panel.footerHints();
        EXPECT_TRUE(noGlyph(panel.footerHints())) << panel.footerHints();
        // A pending quit for window 100 puts the warning on the status line, which must name the
        // held key together with Q.
        panel.updateSelection(0, 100, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(noGlyph(panel.statusLine().first)) << panel.statusLine().first;
        EXPECT_NE(panel.statusLine().first.find(std::string(name) + "+Q"), std::string::npos) << panel.statusLine().first;
    }
}

TEST(SwitcherPanel, IconCacheKeysTellAReusedProcessIdApart) {
    WindowSwitcherItem editor{.pid = 42, .bundleIdentifier = "org.example.editor", .appName = "Editor"};
    WindowSwitcherItem tool{.pid = 42, .appName = "tool"};
    struct Case {
        const WindowSwitcherItem* item;
        std::optional<double> launchDate;
        std::string key;
    };
    // The bundle identifier alone decides when there is one, so the launch date is left out of the
    // first key. The third date is half a millisecond before the reference, and cutting -0.5
    // toward zero gives 0, not -1. Without a date that part of the key disappears.
    const Case cases[] = {
        {&editor, 1e9, "bundle:org.example.editor"},
        // 1 January 2001 plus 1.2345 s: whole milliseconds, truncated.
        {&tool, 978307201.2345, "pid:42:1234:tool"},
        {&tool, 978307199.9995, "pid:42:0:tool"},
        {&tool, std::nullopt, "pid:42:tool"},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowSwitcherHUDWindow::iconCacheKey(*c.item, c.launchDate), c.key);
    EXPECT_NE(WindowSwitcherHUDWindow::iconCacheKey(tool, 1.7e9), WindowSwitcherHUDWindow::iconCacheKey(tool, 1.7e9 + 5))
        << "the same process id launched again is another program";
}

TEST(SwitcherPanel, HoverNeedsSixPointsAfterAPresentationAndTenAfterAStep) {
    GridPanel panel;
    std::vector<std::int64_t> hovers;
    panel.callbacks.onHoverIndex = [&](std::int64_t i) { hovers.push_back(i); };
    // The pointer starts at y = 10 and moves 55 points, well past the 6 that unlock hovering, to
    // reach row 1 at once.
    panel.beginPresentation({.mouseLocation = {10, 10}, .items = rows(4), .selectedIndex = 0});
    panel.processMouseMoved({10, 65});
    EXPECT_EQ(hovers, std::vector<std::int64_t>{1});
    hovers.clear();
    // Presenting again locks hovering anew from the pointer's present place, y = 60. Moving to 65
    // is 5 points and stays silent, while 66 is exactly 6 and counts.
    panel.beginPresentation({.mouseLocation = {10, 60}, .items = rows(4), .selectedIndex = 0});
    panel.processMouseMoved({10, 65});
    EXPECT_TRUE(hovers.empty()) << "5 points: still locked";
    panel.processMouseMoved({10, 66});
    EXPECT_EQ(hovers, std::vector<std::int64_t>{1});
    panel.processMouseMoved({12, 70});
    EXPECT_EQ(hovers.size(), 1u) << "the same row again";
    panel.processMouseMoved({12, 20});
    EXPECT_EQ(hovers.size(), 1u) << "the selected row";
    panel.processMouseMoved({12, 101}) ;
    EXPECT_EQ(hovers.size(), 1u) << "the 2-point band of a row hits nothing";
    panel.processMouseMoved({12, 103});
    EXPECT_EQ(hovers.back(), 2);
    // After a step by key the wider distance of 10 counts from the given point, so a hand resting
    // on the mouse does not take the selection back. 112 is 9 away, 160 is 57.
    panel.lockHoverAfterNonPointerNavigation(platform::Point{12, 103});
    panel.processMouseMoved({12, 112});
    EXPECT_EQ(hovers.size(), 2u) << "9 points after a step";
    panel.processMouseMoved({12, 160});
    EXPECT_EQ(hovers.back(), 3);
}

TEST(SwitcherPanel, EscapeAndTheStateButtonsReachTheirCallbacks) {
    GridPanel panel;
    std::vector<std::string> calls;
    panel.callbacks.onClearSearchRequested = [&] { calls.push_back("clear"); };
    panel.callbacks.onDismissRequested = [&] { calls.push_back("dismiss"); };
    panel.callbacks.onRetryRequested = [&] { calls.push_back("retry"); };
    panel.callbacks.onOpenAccessibilityRequested = [&] { calls.push_back("accessibility"); };
    panel.callbacks.onSelectAppFilter = [&](std::optional<std::string> id) { calls.push_back("filter:" + id.value_or("all")); };
    // Escape without a query dismisses the panel; with a query, as in the next presentation, it
    // clears the search first.
    panel.beginPresentation({.items = rows(2), .selectedIndex = 0});
    panel.escapePressed();
    panel.beginPresentation({.items = rows(2), .selectedIndex = 0, .searchQuery = "a"});
    panel.escapePressed();
    // The second button closes the panel here, but opens the accessibility settings once the error
    // carries the shortcut. While loading, a press on the first button must call nothing, so five
    // calls are recorded before the filter is used.
    panel.update({.items = {}, .state = WindowSwitcherHUDState::error("t", "d", false)});
    panel.statePrimaryClicked();
    panel.stateSecondaryClicked();
    panel.update({.items = {}, .state = WindowSwitcherHUDState::error("t", "d", true)});
    panel.stateSecondaryClicked();
    panel.update({.items = {}, .state = WindowSwitcherHUDState::loading()});
    panel.statePrimaryClicked();
    panel.update({.items = rows(4), .state = WindowSwitcherHUDState::normal(), .selectedAppFilterID = std::string("editor")});
    // Inside an event the pill's callback waits for the dispatch to end.
    panel.dispatchWindowEvent([&] {
        // "editor" is already the selected filter, so clicking its pill switches back to all
        // applications. The call is recorded only after the dispatch returns, hence still five
        // inside it.
        panel.appFilterClicked(std::string("editor"));
        EXPECT_EQ(calls.size(), 5u) << "deferred";
    });
    panel.appFilterClicked(std::string("terminal"));
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss", "clear", "retry", "dismiss", "accessibility", "filter:all", "filter:terminal"}));
}

TEST(SwitcherPanel, TheStateViewsButtonsReadAsTheirStatesNeedThem) {
    GridPanel panel;
    struct Case {
        WindowSwitcherHUDState state;
        std::string query, primary, secondary, close;
    };
    // Close moves between places: it is the third button when the settings shortcut takes the
    // second, the second for a plain error, and the only one for an empty list without a query.
    // Loading offers no buttons, yet the view itself is visible.
    const std::vector<Case> cases{
        {WindowSwitcherHUDState::error("t", "d", true), "", "Retry", "Accessibility Settings", "Close"},
        {WindowSwitcherHUDState::error("t", "d", false), "", "Retry", "Close", ""},
        {WindowSwitcherHUDState::empty("t", "d"), "zz", "Clear Filter", "", ""},
        {WindowSwitcherHUDState::empty("t", "d"), "", "Close", "", ""},
        {WindowSwitcherHUDState::loading(), "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary + "/" + c.secondary);
        // Called on one panel for all cases, so each update must also remove the buttons left by
        // the case before.
        panel.update({.items = {}, .state = c.state, .searchQuery = c.query});
        const auto view = panel.stateView();
        EXPECT_TRUE(view.visible);
        EXPECT_EQ(view.primaryButton.value_or(""), c.primary);
        EXPECT_EQ(view.secondaryButton.value_or(""), c.secondary);
        EXPECT_EQ(view.closeButton.value_or(""), c.close);
    }
}

TEST(SwitcherPanel, TheDetailPanesMetaLineListsTheSizeAndEachStateWord) {
    struct Case {
        WindowSwitcherItem item;
        std::string line;
    };
    // The origin is 0 because the line shows width and height but not the position.
    const auto framed = [](double w, double h) {
        WindowSwitcherItem item;
        item.frame = {{0, 0}, {w, h}};
        return item;
    };
    auto minimizedHidden = framed(800, 600);
    minimizedHidden.isMinimized = minimizedHidden.isHidden = true;
    auto unsizedFullscreen = framed(0, 600);
    unsizedFullscreen.isFullscreen = true;
    // 1280.6 is cut to 1280, not rounded to 1281. A width of 0 drops the size altogether, even
    // with a height of 600, and the line then starts with the state word and no separator.
    const std::vector<Case> cases{
        {framed(1280.6, 720), "1280\u00d7720"},
        {minimizedHidden, "800\u00d7600 · " + L10n::tr("switcher.badge.minimized") + " · " + L10n::tr("switcher.badge.hidden")},
        {unsizedFullscreen, L10n::tr("switcher.badge.fullscreen")},
        {framed(0, 0), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowSwitcherHUDWindow::detailMetaLine(c.item), c.line);
}

TEST(SwitcherCursorGuard, TheInertFormKeepsOnlyTheSessionFlag) {
    // The live environment yields a guard that runs no watchdog, even while a session is active.
    WindowSwitcherCursorGuard guard(WindowSwitcherCursorEnvironment::live());
    // Ending without a session is allowed and still raises the revision to 1.
    guard.endSession();
    EXPECT_EQ(guard.sessionRevision(), 1u);
    guard.beginSession();
    EXPECT_TRUE(guard.isSessionActive());
    EXPECT_FALSE(guard.hasWatchdog());
    EXPECT_EQ(guard.lastAssertedSeed(), 1);
    guard.endSession();
    EXPECT_FALSE(guard.isSessionActive());
    // The seed exists only during a session: 1 after it begins, and none again after it ends.
    EXPECT_EQ(guard.lastAssertedSeed(), std::nullopt);
}

} // namespace
} // namespace morvane::app
