/*
 * Checks how the list of on-screen windows is corrected when the topmost row under the pointer is
 * not the window that really receives the click. Most cases feed hand-made rows and a fake hit
 * source to resolveHit, then compare the returned rows and sometimes how often the source was
 * asked. Others cover the steps around it: reading rows from a virtual desktop, reusing a cached
 * main-thread hit, and parsing rows into windows. The fixture's virtual desktop has to be
 * installed before anything reads the platform, and is replaced again after each test.
 */
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "MorvaneCoreTests/Input/WindowRows.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane {
namespace {

using platform::Rect;
using platform::WindowRow;
using testing::windowRow;
using PWI = PointerWindowIdentity;

// Levels of the virtual window server: dock 20, main menu 24, pop-up menu 101.
class ResolveHitTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop->install();
    }
    // Reverses SetUp: an empty platform replaces the virtual desktop while the base fixture is
    // still standing.
    void TearDown() override {
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    // The returned source answers with a fixed identity and counts its calls in asked, which lets
    // a test prove that the source was not consulted. It captures the fixture by pointer, so it
    // must not outlive the test.
    PWI::HitSource counting(std::optional<PointerWindowIdentity> identity) {
        return [this, identity] {
            ++asked;
            return identity;
        };
    }
    // The default point (300, 300) lies inside both normal and below, so a case that omits it
    // always has a standard window under the pointer.
    std::optional<std::vector<WindowRow>> resolve(const std::vector<WindowRow>& rows, const PWI::HitSource& source,
                                                  platform::Point point = {300, 300}, std::set<platform::WindowID> confirmed = {},
                                                  std::set<platform::ProcessID> passThrough = {}) {
        return PWI::resolveHit(rows, displays, passThrough, confirmed, point, source);
    }

    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    std::vector<Rect> displays{{{0, 0}, {1000, 800}}};
    int asked = 0;
    const WindowRow normal = windowRow(1, 10, {{100, 100}, {600, 500}});
    const WindowRow below = windowRow(2, 11, {{0, 0}, {900, 700}});
};

TEST_F(ResolveHitTest, LookThroughCases) {
    // Nothing under the point, and a standard window on top: the hit source is never asked.
    EXPECT_EQ(resolve({}, counting(PointerWindowIdentity{1, 10})), std::vector<WindowRow>{});
    // normal ends at (700, 600) and below at (900, 700), so (950, 790) misses both and the list
    // comes back untouched, not emptied.
    EXPECT_EQ(resolve({normal, below}, counting(PointerWindowIdentity{2, 11}), {950, 790}), (std::vector{normal, below}));
    EXPECT_EQ(resolve({normal, below}, counting(PointerWindowIdentity{2, 11})), (std::vector{normal, below}));
    EXPECT_EQ(asked, 0);

    // A menu-bar-level window whose hit is the window below it is removed.
    const WindowRow menu = windowRow(3, 12, {{0, 90}, {1000, 30}}, 24);
    // The menu strip covers y 90 to 120 and normal begins at y 100, so (300, 110) is in both. The
    // hit names window 1, which shows that the strip lets the click through.
    EXPECT_EQ(resolve({menu, normal, below}, counting(PointerWindowIdentity{1, 10}), {300, 110}), (std::vector{normal, below}));
    EXPECT_EQ(asked, 1);
    // The hit is the top window itself, or unusable: unchanged (the scan stops at the menu bar).
    EXPECT_EQ(resolve({menu, normal}, counting(PointerWindowIdentity{3, 12}), {300, 110}), (std::vector{menu, normal}));
    // Window number 0 identifies no window, so this answer is treated like no hit.
    EXPECT_EQ(resolve({menu, normal}, counting(PointerWindowIdentity{0, 10}), {300, 110}), (std::vector{menu, normal}));

    // Candidates: 2 points to the left of a frame counts, 2.01 does not, 2 to the right does not.
    EXPECT_EQ(resolve({menu, normal}, counting(PointerWindowIdentity{1, 10}), {98, 110}), (std::vector{normal}));
    // normal spans x 100 to 700. With the margin, 98 is still inside and 97.99 is not, while 702
    // on the far side is already out. Once normal is no candidate, a hit naming it cannot remove
    // the menu.
    EXPECT_EQ(resolve({menu, normal}, counting(PointerWindowIdentity{1, 10}), {97.99, 110}), (std::vector{menu, normal}));
    EXPECT_EQ(resolve({menu, normal}, counting(PointerWindowIdentity{1, 10}), {702, 110}), (std::vector{menu, normal}));
    // Earlier cases have already raised the counter, so only its change matters here. At y 500 the
    // pointer is well below the menu strip and normal is on top.
    const int before = asked;
    EXPECT_EQ(resolve({menu, normal}, counting(std::nullopt), {300, 500}), (std::vector{menu, normal})); // only the window
    EXPECT_EQ(asked, before);
}

TEST_F(ResolveHitTest, ScanWithoutAnIdentitySkipsLargePassThroughWindows) {
    // Width and height are varied one at a time from a 300 by 60 strip that stays. Widening it to
    // 400 or raising it to 100 is each enough to have it skipped.
    const auto strip = [](double w, double h) { return windowRow(5, 20, {{250, 280}, {w, h}}, 3, "NotchNook"); };
    EXPECT_EQ(resolve({strip(300, 60), normal}, counting(std::nullopt)), (std::vector{strip(300, 60), normal}));
    EXPECT_EQ(resolve({strip(400, 60), normal}, counting(std::nullopt)), (std::vector{normal}));
    EXPECT_EQ(resolve({strip(300, 100), normal}, counting(std::nullopt)), (std::vector{normal}));
    // A confirmed window is skipped whatever its size.
    const WindowRow small = windowRow(6, 21, {{250, 280}, {100, 40}}, 3);
    // Window 6 is smaller than the strip that stayed above, so only its place in the confirmed set
    // removes it.
    EXPECT_EQ(resolve({small, normal}, counting(std::nullopt), {300, 300}, {6}), (std::vector{normal}));
    EXPECT_EQ(resolve({small, normal}, counting(std::nullopt)), (std::vector{small, normal})); // layer 3, not confirmed: no hit
}

TEST_F(ResolveHitTest, DisplayWideOverlaysAndTheCoverRule) {
    // 95 % of the display counts as covering, 94.9 % does not.
    EXPECT_TRUE(PWI::coversDisplayAtPoint(displays, {{0, 0}, {1000, 760}}, {10, 10}));
    // 1000 by 759.2 is 759,200 of the display's 800,000 square points, which is 94.9 %.
    EXPECT_FALSE(PWI::coversDisplayAtPoint(displays, {{0, 0}, {1000, 759.2}}, {10, 10}));
    EXPECT_FALSE(PWI::coversDisplayAtPoint(displays, {{0, 0}, {1000, 800}}, {1003, 10})); // outside the grown display

    const WindowRow shade = windowRow(7, 30, {{0, 0}, {1000, 800}}, 5);
    // A covering overlay without a hit gives no list at all, which differs from an empty list: the
    // window under the pointer is unknown. With a hit on window 1 the overlay is simply removed.
    EXPECT_EQ(resolve({shade, normal}, counting(std::nullopt)), std::nullopt);
    EXPECT_EQ(resolve({shade, normal}, counting(PointerWindowIdentity{1, 10})), (std::vector{normal}));
    // Far above the pop-up menu level: asked, but it is no covering overlay and stays.
    const WindowRow high = windowRow(8, 31, {{0, 0}, {1000, 800}}, 200);
    EXPECT_EQ(resolve({high, normal}, counting(std::nullopt)), (std::vector{high, normal}));
}

TEST_F(ResolveHitTest, OnScreenRowsDropServerTinyAndDockWindows) {
    desktop->addDisplay({.bounds = {{0, 0}, {1000, 800}}});
    const auto dock = desktop->addApplication({.bundleIdentifier = "com.apple.dock", .name = "Dock"});
    const auto app = desktop->addApplication({.bundleIdentifier = "com.example.app", .name = "App"});
    const auto wide = desktop->addWindow({.ownerPid = dock, .frame = {{0, 0}, {1000, 800}}, .layer = 20});
    const auto sliver = desktop->addWindow({.ownerPid = app, .frame = {{0, 0}, {3.9, 500}}});
    const auto square = desktop->addWindow({.ownerPid = app, .frame = {{10, 10}, {4, 4}}});
    // The rows come from the installed virtual desktop. Counting single ids keeps the checks
    // independent of the order and of other rows.
    const auto rows = PWI::onScreenRows();
    ASSERT_TRUE(rows);
    std::vector<platform::WindowID> ids;
    for (const auto& row : *rows) ids.push_back(*WindowRowRead::windowNumber(row));
    EXPECT_EQ(std::ranges::count(ids, wide), 0);
    EXPECT_EQ(std::ranges::count(ids, sliver), 0);
    EXPECT_EQ(std::ranges::count(ids, square), 1);
}

TEST_F(ResolveHitTest, CachedMainThreadHitIsUsedOnlyFreshNearAndWhenTheListDisagrees) {
    const WindowRow menu = windowRow(3, 12, {{0, 90}, {1000, 30}}, 24);
    const std::vector<WindowRow> rows{menu, normal};
    // The cached hit carries a point, a window number and a time but no process. The process 10 in
    // the expected identity comes from the row numbered 1.
    const PWI::AppKitHit hit{{300, 110}, 1, 10.0, false};
    EXPECT_EQ(PWI::appKitHitFromCache(hit, rows, {300, 110}, 10.1), (PointerWindowIdentity{1, 10}));
    // An age of 0.1 is accepted and 0.26 is refused, so the limit lies between them.
    EXPECT_EQ(PWI::appKitHitFromCache(hit, rows, {300, 110}, 10.26), std::nullopt); // too old
    EXPECT_EQ(PWI::appKitHitFromCache(hit, rows, {300, 110}, 9.9), std::nullopt);   // from the future
    EXPECT_EQ(PWI::appKitHitFromCache(hit, rows, {330, 110}, 10.1), std::nullopt);  // 30 points away
    auto top = hit;
    top.windowNumber = 3; // the list's top window already: nothing to add
    EXPECT_EQ(PWI::appKitHitFromCache(top, rows, {300, 110}, 10.1), std::nullopt);
    auto empty = hit;
    empty.empty = true;
    EXPECT_EQ(PWI::appKitHitFromCache(empty, rows, {300, 110}, 10.1), std::nullopt);
    // In a test process no main-thread hit test is requested.
    PWI::requestAppKitHitTest({300, 110});
    // Zero pieces of work run by the loop shows that the request queued nothing.
    EXPECT_EQ(loop().runUntilIdle(), 0u);
}

// The answers from a list parsed once are the answers from its rows: rows that do not read as a
// window, the own process's rows, confirmed look-through windows and the 2-point margin alike.
TEST_F(ResolveHitTest, ParsedListAnswersAsItsRows) {
    using platform::WindowRowValue;
    auto faint = windowRow(3, 12, {{200, 200}, {100, 100}});
    faint[platform::WindowRowKey::alpha] = WindowRowValue::number(0.0);
    // One row for each way the two paths could drift apart: a row of process 500, the id the
    // virtual desktop was created with, a fully transparent one, and a small window lying over
    // normal.
    const std::vector<WindowRow> rows{windowRow(4, 500, {{250, 250}, {100, 100}}), faint, normal, windowRow(5, 13, {{290, 290}, {20, 20}}), below};
    std::vector<ParsedWindowRow> parsed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The index into rows is stored because parsing drops the transparent row, so positions in
        // the two lists differ: the entries point to rows 0, 2, 3 and 4. Process 0 is passed as
        // the own one, which keeps the row of process 500 in the parsed list.
        if (auto window = WindowServerWindow::fromRow(rows[i], {}, 0)) parsed.push_back({i, *window, WindowRowRead::layer(rows[i])});
    }
    ASSERT_EQ(parsed.size(), 4u);
    // (99, 99) is within normal's margin and (97, 300) is outside it, (950, 750) misses every
    // window, and the NaN point must fail the same comparisons on both paths.
    const std::vector<platform::Point> points{{300, 300}, {99, 99}, {97, 300}, {950, 750}, {260, 260}, {std::nan(""), 1}};
    for (const std::set<platform::WindowID>& confirmed : {std::set<platform::WindowID>{}, std::set<platform::WindowID>{1, 5}}) {
        for (const auto point : points) {
            EXPECT_EQ(PWI::interactiveRows(rows, parsed, displays, {}, confirmed, std::nullopt, true, point),
                      PWI::interactiveRows(rows, displays, {}, confirmed, std::nullopt, true, point))
                << point.x << "," << point.y;
            EXPECT_EQ(PWI::resolveHit(rows, parsed, displays, {}, confirmed, true, point), PWI::resolveHit(rows, displays, {}, confirmed, true, point))
                << point.x << "," << point.y;
        }
    }
}

TEST(WindowServerWindowTest, RowsAndFramePredicates) {
    using platform::WindowRowValue;
    namespace Key = platform::WindowRowKey;
    const auto parse = [](WindowRow row) { return WindowServerWindow::fromRow(row, {}, 500); };
    auto row = windowRow(9, 10, {{0, 0}, {100, 100}});
    EXPECT_TRUE(parse(row));
    for (const double alpha : {0.01, 1.01}) {
        auto r = row;
        r[Key::alpha] = WindowRowValue::number(alpha);
        EXPECT_FALSE(parse(r)) << alpha;
    }
    auto negative = row;
    negative[Key::layer] = WindowRowValue::number(-1);
    EXPECT_FALSE(parse(negative));
    // Negative zero compares equal to zero, so it must not be refused as a negative layer.
    negative[Key::layer] = WindowRowValue::number(-0.0);
    EXPECT_TRUE(parse(negative));
    EXPECT_FALSE(parse(windowRow(0, 10, {{0, 0}, {100, 100}})));
    EXPECT_FALSE(WindowServerWindow::fromRow(windowRow(9, 500, {{0, 0}, {100, 100}}), {9}, 500));
    // A difference of exactly 6 points still counts as equal, and 6.01 does not. A NaN coordinate
    // must make the frames unequal, which a test written as "difference greater than 6" would
    // miss, since comparisons with NaN are false.
    EXPECT_TRUE(framesNearlyEqual({{0, 0}, {100, 100}}, {{6, 0}, {100, 100}}));
    EXPECT_FALSE(framesNearlyEqual({{0, 0}, {100, 100}}, {{6.01, 0}, {100, 100}}));
    EXPECT_FALSE(framesNearlyEqual({{0, 0}, {100, 100}}, {{std::nan(""), 0}, {100, 100}}));
}

} // namespace
} // namespace morvane
