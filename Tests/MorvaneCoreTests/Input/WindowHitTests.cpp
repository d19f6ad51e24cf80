/*
 * Checks the rules that decide what lies under a point: the search through window rows, the
 * recognition of shell programs by identifier, and the bands that docks and top panels leave on a
 * display. All of these take their rows, displays and bundle lookups as arguments, so each case is
 * plain numbers with no desktop behind it. Frames hold their left and top edges but not their
 * right and bottom ones, and several cases sit exactly on such an edge. The last tests cover how a
 * point is written as text.
 */
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"

#include "WindowRows.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowRow;

using testing::windowRow;

const FocusRecoveryProcess front{70, 1.7e9};

// A miss and an invalid query both come out as nullopt here, so a test that expects no hit has to
// check isInvalid() as well.
std::optional<std::uint32_t> hitID(const WindowHitResult& result) {
    if (const auto* w = result.window()) return w->id;
    return std::nullopt;
}

TEST(WindowHitTest, PointAndFrontProcessTable) {
    // The rows are in front-to-back order, and the first match wins. Rows 2 and 3 overlap from
    // (150, 150) to (200, 200), which the edge cases below make use of.
    const std::vector<WindowRow> rows{
        windowRow(1, 70, {{0, 0}, {100, 20}}, 25),     // a menu-bar window of the front process
        windowRow(2, 71, {{100, 100}, {100, 100}}),    // front window of another process
        windowRow(3, 70, {{150, 150}, {200, 200}}),    // the front process's standard window
        windowRow(4, 70, {{400, 400}, {50, 50}}, std::nullopt),
    };
    struct Case {
        const char* name;
        Point point;
        bool byFront;
        std::optional<std::uint32_t> expected;
    };
    // At (200, 160) row 2 ends, as its right edge is not part of it, and row 3 behind it takes the
    // hit. At (120, 200) row 3 is no help, since it starts at x 150, so a second pass with grown
    // frames finds row 2. That growth reaches 1.5 pt but not 2.5. A search by front process
    // ignores the point, which is why NAN is valid there.
    const std::vector<Case> cases{
        {"exact", {120, 120}, false, 2},
        {"right edge misses the first pass, hits the window behind", {200, 160}, false, 3},
        {"bottom edge with nothing behind: grown pass", {120, 200}, false, 2},
        {"1.5 pt outside", {98.5, 120}, false, 2},
        {"2.5 pt outside", {97.5, 120}, false, std::nullopt},
        {"by front process skips the menu-bar window and rows without a layer", {NAN, NAN}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = windowHit(&rows, c.point, c.byFront, front);
        EXPECT_FALSE(result.isInvalid());
        EXPECT_EQ(hitID(result), c.expected);
    }
}

TEST(WindowHitTest, InvalidQueries) {
    const std::vector<WindowRow> one{windowRow(1, 70, {{0, 0}, {10, 10}})};
    EXPECT_TRUE(windowHit(nullptr, {1, 1}, false, front).isInvalid());
    EXPECT_TRUE(windowHit(&one, {NAN, 1}, false, front).isInvalid());
    EXPECT_TRUE(windowHit(&one, {1, 1}, false, {0, 1.7e9}).isInvalid());
    // The front process is checked even when the search goes by point: its pid must not be 0 and
    // its launch time must be finite and above zero.
    for (double launched : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(windowHit(&one, {1, 1}, false, {70, launched}).isInvalid());
    }
    // The filler rows lie at (500, 500), away from the point, so the hit has to come from the last
    // row. One row more and the whole query is refused, although a matching row is within the
    // first 10,000.
    std::vector<WindowRow> many(10'000, windowRow(9, 71, {{500, 500}, {1, 1}}));
    many.back() = windowRow(5, 71, {{0, 0}, {10, 10}});
    EXPECT_EQ(hitID(windowHit(&many, {1, 1}, false, front)), 5u) << "10,000 rows are searched";
    many.push_back(windowRow(6, 71, {{0, 0}, {10, 10}}));
    EXPECT_TRUE(windowHit(&many, {1, 1}, false, front).isInvalid()) << "10,001 rows are refused";
}

TEST(SystemShellChromeTest, IdentifiersAndPrefixes) {
    EXPECT_TRUE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>("  COM.APPLE.DOCK\n")));
    // A longer identifier counts when a dot follows the known one, so com.apple.dock.extra is a
    // shell and com.apple.dockx is not. Case and surrounding space are ignored.
    EXPECT_FALSE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>("com.apple.dockx")));
    EXPECT_TRUE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>("com.apple.dock.extra")));
    EXPECT_TRUE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>("com.apple.spotlight.helper")));
    EXPECT_FALSE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>("   ")));
    EXPECT_FALSE(SystemShellChrome::isSystemShellChrome(std::optional<std::string>()));
    // Each thread keeps its last answer: asked again, after another identifier, and of one that
    // differs only in case or space, every answer is the identifier's own.
    const std::vector<std::pair<std::string, bool>> asks{
        {"org.example.Editor", false}, {"org.example.Editor", false}, {"plasmashell", true},        {"plasmashell", true},
        {"org.example.Editor", false}, {"PlasmaShell ", true},        {"plasmashell.x", false},     {"", false},
        {"com.apple.dock.x", true},    {"com.apple.dock", true},      {"com.apple.dockx", false},   {"com.apple.dock.x", true},
        {"org.example.dock", false}};
    // The order of the asks is part of the test, as neighbours differ by little while their
    // answers change. Both overloads are asked in turn, so each identifier is also repeated at
    // once.
    for (const auto& [identifier, chrome] : asks) {
        EXPECT_EQ(SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(identifier)), chrome) << identifier;
        EXPECT_EQ(SystemShellChrome::isSystemShellChrome(std::optional<std::string>(identifier)), chrome) << identifier;
    }
    EXPECT_FALSE(SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>())) << "none, after a shell";
}

TEST(SystemShellChromeTest, DockStripAndMenuBar) {
    const Rect frame{{0, 0}, {1440, 900}};
    // A pair holds the full frame and the usable area inside it. Here the usable area ends at 25 +
    // 805 = 830, which leaves y 830 to 900 as the dock's strip; the left dock takes x 0 to 70 in
    // the same way, and a hidden dock leaves nothing.
    const DisplayFramePair bottomDock{frame, {{0, 25}, {1440, 805}}};
    const DisplayFramePair leftDock{frame, {{70, 25}, {1370, 875}}};
    const DisplayFramePair hiddenDock{frame, {{0, 25}, {1440, 875}}};
    EXPECT_TRUE(SystemShellChrome::isPointInVisibleDockStrip({700, 880}, {bottomDock}));
    EXPECT_FALSE(SystemShellChrome::isPointInVisibleDockStrip({700, 500}, {bottomDock}));
    EXPECT_FALSE(SystemShellChrome::isPointInVisibleDockStrip({10, 10}, {leftDock})) << "menu bar strip";
    EXPECT_TRUE(SystemShellChrome::isPointInVisibleDockStrip({10, 400}, {leftDock}));
    EXPECT_FALSE(SystemShellChrome::isPointInVisibleDockStrip({700, 899}, {hiddenDock}));
    EXPECT_TRUE(SystemShellChrome::isPointInVisibleDockStrip({700, 900.5}, {bottomDock})) << "2 pt margin";
    // Which display answers among several: the first usable one holding the point, an unusable
    // one never, and one holding it only within the margin only when none holds it outright.
    const DisplayFramePair unusable{frame, {{0, 0}, {0, 0}}};
    const DisplayFramePair below{{{0, 900}, {1440, 900}}, {{0, 900}, {1440, 900}}};
    // This strip is y 1700 to 1800, while the display in the line above has none. At (700, 1801)
    // both displays hold the point by the margin alone, so their order decides. At (700, 900.5)
    // the lower display holds it outright and answers no, although the upper one's dock is within
    // the margin.
    const DisplayFramePair belowDock{{{0, 900}, {1440, 900}}, {{0, 900}, {1440, 800}}};
    struct Case {
        const char* what;
        Point point;
        std::vector<DisplayFramePair> displays;
        bool inStrip;
    };
    for (const auto& c : {Case{"an unusable display is passed over", {700, 880}, {unusable, bottomDock}, true},
                          Case{"the first holding the point answers", {700, 880}, {hiddenDock, bottomDock}, false},
                          Case{"the one holding it outright beats the margin", {700, 900.5}, {bottomDock, below}, false},
                          Case{"the margin only when none holds it", {700, 1801}, {below, belowDock}, false},
                          Case{"the margin's first display", {700, 1801}, {belowDock, below}, true},
                          Case{"no display", {700, 880}, {}, false}}) {
        EXPECT_EQ(SystemShellChrome::isPointInVisibleDockStrip(c.point, c.displays), c.inStrip) << c.what;
    }
    EXPECT_TRUE(isPointInMenuBarBand({700, 10}, {frame}));
    EXPECT_FALSE(isPointInMenuBarBand({700, 40}, {frame}));
    // A point off every display is still judged by its height here, unlike in
    // isPointInMenuBarStrip.
    EXPECT_TRUE(isPointInMenuBarBand({5000, 0}, {frame}));
    EXPECT_FALSE(isPointInMenuBarBand({5000, 50}, {frame}));
    EXPECT_FALSE(isPointInMenuBarBand({NAN, 0}, {frame}));
}

// The desktop's top band is its top panel's strut: a 27 px panel gives a 27 px band, and a
// desktop with its only panel at the bottom has none (a maximised window's title bar is there).
TEST(SystemShellChromeTest, TheTopBandIsTheTopPanelsStrut) {
    const Rect frame{{0, 0}, {1280, 800}};
    const DisplayFramePair topPanel{frame, {{0, 27}, {1280, 773}}};
    const DisplayFramePair bottomPanelOnly{frame, {{0, 0}, {1280, 760}}};
    // The band is as high as the gap between the top of the frame and the top of the usable area,
    // here 40 for x 1280 to 2304. At y 39 the point is inside; the first display, with no gap, has
    // no band.
    const DisplayFramePair secondTopPanel{{{1280, 0}, {1024, 768}}, {{1280, 40}, {1024, 728}}};
    EXPECT_TRUE(isPointInMenuBarStrip({700, 10}, {topPanel}));
    EXPECT_TRUE(isPointInMenuBarStrip({700, 26.9}, {topPanel}));
    EXPECT_FALSE(isPointInMenuBarStrip({700, 27}, {topPanel}));
    EXPECT_FALSE(isPointInMenuBarStrip({700, 10}, {bottomPanelOnly}));
    EXPECT_FALSE(isPointInMenuBarStrip({700, 37}, {bottomPanelOnly})) << "no fixed 38 px band";
    EXPECT_TRUE(isPointInMenuBarStrip({1500, 39}, {bottomPanelOnly, secondTopPanel})) << "the panel of the display under the point";
    EXPECT_FALSE(isPointInMenuBarStrip({700, 10}, {bottomPanelOnly, secondTopPanel}));
    EXPECT_FALSE(isPointInMenuBarStrip({5000, 0}, {topPanel})) << "off every display";
    EXPECT_FALSE(isPointInMenuBarStrip({NAN, 0}, {topPanel}));
}

TEST(SystemShellChromeTest, TheDockCountsUnlessANonShellWindowFloatsAboveIt) {
    const DisplayFramePair display{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 805}}};
    const auto bundles = [](platform::ProcessID pid) -> std::optional<std::string> {
        if (pid == 1) return "com.apple.notificationcenterui";
        if (pid == 2) return "com.example.video";
        return std::nullopt;
    };
    // The surface always covers the point, so the answer turns on its owner and layer alone. It
    // hides the dock when it is above the dock's level and its bundle is not a shell's.
    auto surface = [](platform::ProcessID pid, int layer) {
        return CachedInputWindows::Surface{{.id = 9, .pid = pid, .frame = {{0, 800}, {1440, 100}}}, layer};
    };
    EXPECT_TRUE(isPointOnVisibleDock({700, 880}, {display}, {}, bundles));
    EXPECT_TRUE(isPointOnVisibleDock({700, 880}, {display}, {surface(1, 1000)}, bundles)) << "a notification banner";
    EXPECT_FALSE(isPointOnVisibleDock({700, 880}, {display}, {surface(2, 1000)}, bundles)) << "a floating video window";
    EXPECT_TRUE(isPointOnVisibleDock({700, 880}, {display}, {surface(2, 3)}, bundles)) << "floating below the dock level";
}

TEST(SystemShellChromeTest, PointsAreWrittenInTheirShortestExactForm) {
    EXPECT_EQ(describePoint({12, 0.1}), "(12.0, 0.1)");
    EXPECT_EQ(describePoint({-3.25, 1e-7}), "(-3.25, 1e-07)");
    // Whole values, written without the shortest-form search, read as that search writes them.
    EXPECT_EQ(describePoint({400, -1920}), "(400.0, -1920.0)");
    EXPECT_EQ(describePoint({0.0, -0.0}), "(0.0, -0.0)");
    EXPECT_EQ(describePoint({999999999999999.0, 1e15}), "(999999999999999.0, 1000000000000000.0)");
    EXPECT_EQ(describePoint({-1e16, 123456.5}), "(-1e+16, 123456.5)");
    EXPECT_EQ(describePoint({std::numeric_limits<double>::infinity(), std::nan("")}), "(inf, nan)");
}

// The digits written by hand for whole values against the general shortest-form writer, over the
// edges of the shortcut (sign, zero, the powers of ten round 1e15, the long long range) and values
// beside them that must take the general path.
TEST(SystemShellChromeTest, WholeValuesReadAsTheShortestFormWritesThem) {
    // The general writer gives 1 for 1.0, so the .0 is added here. Text with an exponent, such as
    // 1e+16, is left as it is, and the finite check keeps the ending off inf and nan.
    auto shortest = [](double value) {
        std::string text = fmt::format("{}", value);
        if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
        return text;
    };
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, 9.0, 10.0, -10.0, 99.0, 100.0, 1919.0, -1920.0, 65535.0,
                               2147483647.0, -2147483648.0, 4294967296.0, 1e14, -1e14, 999999999999999.0,
                               -999999999999999.0, 1e15, -1e15, 1e15 + 2, 1e16, -1e16, 9.007199254740992e15,
                               0.5, -0.5, 1e-7, 400.25, -3.75, 1919.5, 999999999999999.5, 5e-324,
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::nan("")};
    // The powers of 7 run up to 7^17, about 2.3e14, and bring whole values of many lengths. An
    // added 0.125 is still exact at that size, so the third value of each round is never whole and
    // has to take the general path.
    for (double step = 1; step < 1e15; step *= 7) {
        values.push_back(std::floor(step));
        values.push_back(-std::floor(step) - 1);
        values.push_back(step + 0.125);
    }
    for (int i = -3000; i <= 3000; ++i) values.push_back(i);
    for (double value : values) {
        // The negative goes in as the second coordinate, so each value is tried with both signs,
        // zero included.
        EXPECT_EQ(describePoint({value, -value}), "(" + shortest(value) + ", " + shortest(-value) + ")") << value;
    }
}

} // namespace
} // namespace morvane
