/*
 * Asks a window snapshot what lies at a point and compares the answers with small hand-built
 * stacks of rows, listed front to back. A test builds rows with windowRow, hands them to
 * CachedInputWindows::make with the displays and the point they were read at, and puts its
 * questions to the result. Two tests work the answer out a second time from the rows, so the
 * snapshot must agree with a plain reading of them. The pass-through test depends on call order:
 * confirmed overlays are remembered between calls and have to be reset.
 */
#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/OwnWindowHitTest.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"

#include "WindowRows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowRow;

constexpr int popUpLevel = 101; // the level the platform gives when none is installed

using testing::windowRow;

const std::vector<Rect> display{{{0, 0}, {1000, 800}}};

TEST(SnapshotQueriesTest, SurfacesOwnersAndFrames) {
    // At x = 100 the first frame ends 1.5 pt short, at 98.5, and the second 2.5 pt short, at 97.5,
    // so the pair brackets the tolerance around a frame. Window 3 holds the point outright.
    auto rows = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {98.5, 100}}), windowRow(2, 11, {{0, 0}, {97.5, 100}}),
                                       windowRow(3, 12, {{0, 0}, {500, 500}}, 0, "   ")};
    // The last set names window 3 as one to look through: surfaces() still lists it,
    // surfacesExcludingPassThrough() drops it.
    const auto s = CachedInputWindows::make(rows, display, {100, 50}, std::nullopt, {}, {3});
    const auto ids = [](const std::vector<CachedInputWindows::Surface>& v) {
        std::vector<std::uint32_t> out;
        for (const auto& e : v) out.push_back(e.window.id);
        return out;
    };
    EXPECT_EQ(ids(s.surfaces({100, 50})), (std::vector<std::uint32_t>{1, 3})) << "1.5 pt in, 2.5 pt out";
    EXPECT_EQ(ids(s.surfacesExcludingPassThrough({100, 50})), (std::vector<std::uint32_t>{1}));
    EXPECT_FALSE(s.ownerName(3)) << "an owner name of blanks";
    EXPECT_EQ(s.ownerName(1), "App");
    EXPECT_EQ(s.windowFrame(2), (Rect{{0, 0}, {97.5, 100}}));
    // The list runs from the front down to and including the named window. Window 2 is no surface
    // at this point, so asking for it gives an empty optional rather than a shorter list; the
    // result may be dereferenced only when the window is known to be there.
    EXPECT_EQ(ids(*s.surfacesThrough(3, {100, 50})), (std::vector<std::uint32_t>{1, 3})) << "the last surface gives all";
    EXPECT_FALSE(s.surfacesThrough(2, {100, 50}));
}

// The hit under a point, read from the snapshot's parsed windows, answers as the pointer's hit
// over the rows there does: looked-through windows and rows that read as no window left out, the
// first frame holding the point, else the first within 2 pt, and the same refusals.
TEST(SnapshotQueriesTest, RankedHitAnswersAsTheHitOverTheRowsAtThePoint) {
    WindowRow transparent = windowRow(5, 14, {{0, 0}, {600, 600}});
    transparent[platform::WindowRowKey::alpha] = platform::WindowRowValue::number(0.0);
    const std::vector<WindowRow> rows{transparent,
                                      windowRow(1, 10, {{100, 100}, {100, 100}}),
                                      windowRow(3, 12, {{0, 0}, {500, 500}}),
                                      windowRow(2, 11, {{150, 150}, {200, 200}}),
                                      windowRow(4, 13, {{0, 0}, {900, 700}})};
    // Window 3 is named as looked through. It lies above window 2 and covers (200, 160), so a
    // snapshot that ignored the set would answer 3 there instead of 2.
    const auto s = CachedInputWindows::make(rows, display, {100, 100}, std::nullopt, {}, {3});
    const FocusRecoveryProcess front{10, 1.7e9};
    // Folds an absent hit and a hit without a window into one empty answer; the loop therefore
    // asserts first that the hit itself is present, to keep the two apart.
    const auto id = [](const std::optional<WindowHitResult>& hit) -> std::optional<std::uint32_t> {
        if (!hit || !hit->window()) return std::nullopt;
        return hit->window()->id;
    };
    struct Case {
        const char* name;
        Point point;
        std::optional<std::uint32_t> expected;
    };
    // Window 1 spans x from 100 up to but not including 200. At x = 200 it is within the 2 pt
    // tolerance, yet window 2, spanning 150 to 350, holds the point and wins: tolerance counts
    // only once no frame holds it. Window 4 ends at x = 900, so 901.5 is 1.5 pt away and still
    // hits, and 902.5 is 2.5 pt away and does not.
    const std::vector<Case> cases{
        {"the front window; the transparent row and the looked-through one are left out", {120, 120}, 1},
        {"on the front window's right edge: the window behind holds it", {200, 160}, 2},
        {"1.5 pt beside the front window with the desktop-wide one behind: that one", {98.5, 120}, 4},
        {"beyond every frame by 1.5 pt: the nearest within 2 pt", {901.5, 300}, 4},
        {"beyond every frame by 2.5 pt: no window", {902.5, 300}, std::nullopt},
        {"the front window again, after none: nothing of the hit before is left", {120, 120}, 1},
        {"the window behind, after the front one", {200, 160}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = s.rankedHit(c.point, front);
        ASSERT_TRUE(hit);
        EXPECT_FALSE(hit->isInvalid());
        EXPECT_EQ(id(hit), c.expected);
        // The same question over the rows, taken through resolveHit and windowHit. The whole
        // results are compared, not just the window ids.
        const auto overRows = PointerWindowIdentity::resolveHit(s.rows, s.parsed, s.displays, {}, {3}, true, c.point);
        ASSERT_TRUE(overRows);
        EXPECT_EQ(hit, std::optional(windowHit(&*overRows, c.point, false, front)));
    }
    EXPECT_FALSE(s.rankedHit({NAN, 120}, front)) << "a point that is not finite";
    // A front process of pid 0 yields a hit marked invalid, unlike the non-finite point above,
    // which yields no hit at all; a caller has to test for both.
    EXPECT_TRUE(s.rankedHit({120, 120}, {0, 1.7e9})->isInvalid()) << "no front process";
}

TEST(SnapshotQueriesTest, PopUpSurfaces) {
    const CachedInputWindows s = CachedInputWindows::make({}, display, {0, 0});
    // A pop-up surface must be at least 16 pt wide: 15 by 300 fails on its width although it is
    // tall, and 16 by 16 passes.
    EXPECT_FALSE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {15, 300}}, popUpLevel))) << "narrower than 16 pt";
    EXPECT_TRUE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {16, 16}}, popUpLevel)));
    EXPECT_TRUE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {16, 16}}, popUpLevel + 4)));
    EXPECT_FALSE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {16, 16}}, popUpLevel + 5)));
    // Size is judged by share of the display: 640,000 of its 800,000 square points is too much for
    // a menu, 560,000 is not, so the limit lies between 70 and 80 %.
    EXPECT_FALSE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {1000, 640}}, popUpLevel))) << "80 % of the display";
    EXPECT_TRUE(s.popUpSurface(windowRow(1, 10, {{0, 0}, {1000, 560}}, popUpLevel))) << "70 % of the display";
    const auto menu = CachedInputWindows::make({windowRow(1, 10, {{100, 100}, {50, 50}}, popUpLevel)}, display, {0, 0});
    EXPECT_TRUE(menu.containsWindow({97, 120}, 4));
    EXPECT_FALSE(menu.containsWindow({95, 120}, 4));
    EXPECT_FALSE(menu.containsWindow({NAN, 120}, 4));
}

// A screenshot tool at a point: the front unmanaged window decides; without one, the front
// managed surface counts only above the normal level. The tool is known by its WM_CLASS or by the
// application identity of its process (a desktop entry id), in any case.
TEST(SnapshotQueriesTest, ScreenshotToolAtAPoint) {
    constexpr int own = 99;
    const Rect screen{{0, 0}, {1000, 800}};
    // Answers for pid 30 alone, so the row named Unnamed can be recognised only through its
    // process identity, and the rows of pid 20 only through their name.
    const auto bundleOf = [](platform::ProcessID pid) -> std::optional<std::string> {
        if (pid == 30) return "org.flameshot.Flameshot";
        return std::nullopt;
    };
    struct Case {
        const char* what;
        std::vector<WindowRow> managed, unmanaged;
        bool expected;
    };
    // The menu's frame ends at (500, 400), the very point asked about, so its case holds only if
    // that far corner still counts as being on the menu. Two cases later, the 10 by 10 selection
    // reaches nowhere near the point and drops out, which leaves the managed window at level 0 to
    // give the answer no.
    const std::vector<Case> cases{
        {"a tool's override-redirect selection over an ordinary window", {windowRow(1, 10, screen)}, {windowRow(2, 20, screen, 1000, "flameshot")}, true},
        {"known by its process's desktop entry id", {windowRow(1, 10, screen)}, {windowRow(2, 30, screen, 1000, "Unnamed")}, true},
        {"slop's selection, named in capitals", {}, {windowRow(2, 20, screen, 1000, "Slop")}, true},
        {"a menu in front of the selection is the menu",
         {}, {windowRow(3, 21, {{400, 300}, {100, 100}}, 1000, "Mousepad"), windowRow(2, 20, screen, 1000, "flameshot")}, false},
        {"the own window in front is looked past", {}, {windowRow(3, own, screen, 1000, "fenro"), windowRow(2, 20, screen, 1000, "ksnip")}, true},
        {"an unmanaged window elsewhere leaves the managed one to decide",
         {windowRow(1, 10, screen)}, {windowRow(2, 20, {{0, 0}, {10, 10}}, 1000, "flameshot")}, false},
        {"a tool's managed full-screen window kept above", {windowRow(1, 20, screen, 3, "spectacle")}, {}, true},
        {"a tool's ordinary window (its settings) is not a selection", {windowRow(1, 20, screen, 0, "spectacle")}, {}, false},
        {"any other application above the normal level", {windowRow(1, 20, screen, 3, "xterm")}, {}, false},
    };
    for (const auto& c : cases) {
        const auto s = CachedInputWindows::make(c.managed, display, {500, 400});
        EXPECT_EQ(CachedInputWindows::screenshotToolAt(&s, c.unmanaged, {500, 400}, own, bundleOf), c.expected) << c.what;
    }
    const std::vector<WindowRow> selection{windowRow(2, 20, screen, 1000, "flameshot")};
    EXPECT_TRUE(CachedInputWindows::screenshotToolAt(nullptr, selection, {500, 400}, own, bundleOf)) << "no snapshot yet";
    EXPECT_FALSE(CachedInputWindows::screenshotToolAt(nullptr, selection, {NAN, 1}, own, bundleOf));
}

// A menu that bypasses the window manager is open wherever it is listed: in the snapshot or among
// the unmanaged windows, at the pop-up menu level only (a capture tool's selection is no menu).
TEST(SnapshotQueriesTest, PopUpMenusAmongTheUnmanagedWindows) {
    const Rect menu{{400, 300}, {100, 100}};
    struct Case {
        const char* what;
        std::vector<WindowRow> managed, unmanaged;
        // open asks whether a menu is listed anywhere, at whether one lies at the point, so a menu
        // elsewhere gives true and false.
        bool open, at;
    };
    const std::vector<Case> cases{
        {"a toolkit's context menu", {windowRow(1, 10, display[0])}, {windowRow(2, 10, menu, popUpLevel, "Mousepad")}, true, true},
        {"a menu listed by the window server itself", {windowRow(2, 10, menu, popUpLevel)}, {}, true, true},
        {"a capture tool's selection", {}, {windowRow(2, 20, display[0], 1000, "flameshot")}, false, false},
        {"a menu elsewhere", {}, {windowRow(2, 10, {{0, 0}, {50, 50}}, popUpLevel)}, true, false},
    };
    for (const auto& c : cases) {
        const auto s = CachedInputWindows::make(c.managed, display, {450, 350});
        EXPECT_EQ(CachedInputWindows::popUpMenuOpen(&s, c.unmanaged, popUpLevel), c.open) << c.what;
        EXPECT_EQ(CachedInputWindows::popUpMenuAt(&s, c.unmanaged, popUpLevel, {503, 350}, 4), c.at) << c.what;
    }
    const std::vector<WindowRow> open{windowRow(2, 10, menu, popUpLevel)};
    EXPECT_TRUE(CachedInputWindows::popUpMenuAt(nullptr, open, popUpLevel, {450, 350}, 4)) << "no snapshot yet";
    EXPECT_FALSE(CachedInputWindows::popUpMenuAt(nullptr, open, popUpLevel, {NAN, 350}, 4));

    // As a pop-up surface, for the element inspection: the same menus, judged as the snapshot's are.
    for (const auto& c : cases) {
        const auto s = CachedInputWindows::make(c.managed, display, {450, 350});
        // No level is passed here: the row must pass as a pop-up surface by its own level and
        // size. The selection at level 1000, filling the display, fails as it does above.
        EXPECT_EQ(CachedInputWindows::popUpSurfaceAt(&s, c.unmanaged, {503, 350}, 4), c.at) << c.what << ", as a pop-up surface";
    }
    EXPECT_TRUE(CachedInputWindows::popUpSurfaceAt(nullptr, open, {450, 350}, 4)) << "no snapshot yet";
    EXPECT_FALSE(CachedInputWindows::popUpSurfaceAt(nullptr, {windowRow(2, 10, {{400, 300}, {10, 100}}, popUpLevel)}, {405, 350}, 4))
        << "narrower than a menu";
}

// The pop-up-menu questions read straight from the rows' keys: the answers the layered rows of
// `make` must give, rows that do not read as windows included.
bool rowAtLayer(const std::vector<WindowRow>& rows, int level) {
    // An empty list gives false. The level is compared as a double, so a stored 101.0 equals 101
    // and 101.5 does not, with no rounding that could turn 101.5 into a menu.
    return std::any_of(rows.begin(), rows.end(), [level](const WindowRow& row) {
        auto layer = row.find(platform::WindowRowKey::layer);
        return layer != row.end() && layer->second.asNumber() == static_cast<double>(level);
    });
}

bool rowAtLayerContains(const std::vector<WindowRow>& rows, int level, Point point) {
    // Turned away before a frame is asked, so that the answer for NaN does not hang on how
    // contains() makes its comparisons.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    for (const auto& row : rows) {
        auto layer = row.find(platform::WindowRowKey::layer);
        auto bounds = row.find(platform::WindowRowKey::bounds);
        if (layer == row.end() || bounds == row.end() || layer->second.asNumber() != static_cast<double>(level)) continue;
        const auto frame = bounds->second.asRect();
        // Growing moves each side out by 4: 100 to 150 becomes 96 to 154, where 96 is inside and
        // 154 is not. A frame of no size becomes 8 pt wide and can be hit. A width of -6 becomes
        // 2, from 96 to 98, and holds 97; a width of -20 becomes -12 and holds nothing.
        if (frame && frame->grown(4).contains(point)) return true;
    }
    return false;
}

TEST(SnapshotQueriesTest, PopUpMenuLevelRowsAnswerAsTheRowsRead) {
    using platform::WindowRowValue;
    namespace Key = platform::WindowRowKey;
    const auto menu = [](Rect frame, std::int32_t pid = 10) { return windowRow(1, pid, frame, popUpLevel); };
    const auto with = [](WindowRow row, const char* key, WindowRowValue value) {
        row[key] = std::move(value);
        return row;
    };
    const auto without = [](WindowRow row, const char* key) {
        row.erase(key);
        return row;
    };
    const Rect frame{{100, 100}, {50, 50}};
    const WindowRow editor = windowRow(2, 11, {{0, 0}, {800, 600}});
    struct Case {
        const char* name;
        std::vector<WindowRow> rows;
        Point point;
        bool active;
        bool at;
    };
    // A missing number or owner, pid 0 and alpha 0 do not stop a row from counting here, though
    // the ranked hit above leaves out a window of alpha 0. Lost bounds split the two answers: the
    // menu still counts as open but cannot be placed at a point. The layer must be a number equal
    // to 101; text spelling it does not match.
    const std::vector<Case> cases{
        {"no windows", {}, {120, 120}, false, false},
        {"a plain window, no menu", {editor}, {120, 120}, false, false},
        {"a menu under the point, over a window", {menu(frame), editor}, {120, 120}, true, true},
        {"a menu behind a window still counts", {editor, menu(frame)}, {120, 120}, true, true},
        {"4 pt left of the menu", {menu(frame)}, {96, 120}, true, true},
        {"just past 4 pt left", {menu(frame)}, {95.9, 120}, true, false},
        {"the grown right edge is outside", {menu(frame)}, {154, 120}, true, false},
        {"just inside the grown bottom edge", {menu(frame)}, {120, 153.9}, true, true},
        {"a menu elsewhere", {menu(frame), editor}, {400, 400}, true, false},
        {"a menu of another process", {menu(frame, 4242)}, {120, 120}, true, true},
        {"a tooltip (help level)", {windowRow(1, 10, frame, 200)}, {120, 120}, false, false},
        {"a dock", {windowRow(1, 10, {{0, 760}, {1000, 40}}, 20)}, {500, 780}, false, false},
        {"a modal panel", {windowRow(1, 10, frame, 8)}, {120, 120}, false, false},
        {"a menu bar strip", {windowRow(1, 10, {{0, 0}, {1000, 24}}, 24)}, {500, 10}, false, false},
        {"a zero-size menu row", {menu({{100, 100}, {0, 0}})}, {103, 97}, true, true},
        {"a zero-size menu row, 4 pt off", {menu({{100, 100}, {0, 0}})}, {104, 100}, true, false},
        {"a negative-width menu row", {menu({{100, 100}, {-20, 50}})}, {90, 120}, true, false},
        {"a slightly negative-width menu row, grown past zero", {menu({{100, 100}, {-6, 50}})}, {97, 120}, true, true},
        {"a menu row without number", {without(menu(frame), Key::number)}, {120, 120}, true, true},
        {"a menu row without owner", {without(menu(frame), Key::ownerPID)}, {120, 120}, true, true},
        {"a menu row of pid 0", {menu(frame, 0)}, {120, 120}, true, true},
        {"a fully transparent menu row", {with(menu(frame), Key::alpha, WindowRowValue::number(0))}, {120, 120}, true, true},
        {"a menu row without bounds", {without(menu(frame), Key::bounds)}, {120, 120}, true, false},
        {"a menu row whose bounds are not a rectangle", {with(menu(frame), Key::bounds, WindowRowValue::string("100,100"))},
         {120, 120}, true, false},
        {"the level as a whole double", {with(menu(frame), Key::layer, WindowRowValue::number(101.0))}, {120, 120}, true, true},
        {"the level as a fraction", {with(menu(frame), Key::layer, WindowRowValue::number(101.5))}, {120, 120}, false, false},
        {"the level as a Boolean", {with(menu(frame), Key::layer, WindowRowValue::boolean(true))}, {120, 120}, false, false},
        {"the level as a string", {with(menu(frame), Key::layer, WindowRowValue::string("101"))}, {120, 120}, false, false},
        {"a row without a layer", {windowRow(1, 10, frame, std::nullopt)}, {120, 120}, false, false},
        {"the second of two menus", {menu({{600, 600}, {40, 40}}), menu(frame)}, {120, 120}, true, true},
        {"a point not a number", {menu(frame)}, {NAN, 120}, true, false},
        {"a point at infinity", {menu({{-1e300, -1e300}, {1e300, 1e300}})}, {INFINITY, 0}, true, false},
    };
    for (const auto& c : cases) {
        // Read at (0, 0) while the questions go to other points, so the level answers must come
        // from the full list of rows and not from a selection made around the pointer.
        const auto snapshot = CachedInputWindows::make(c.rows, display, {0, 0});
        EXPECT_EQ(snapshot.hasRowAtLayer(popUpLevel), c.active) << c.name;
        EXPECT_EQ(snapshot.rowAtLayerContains(popUpLevel, c.point, 4), c.at) << c.name;
        EXPECT_EQ(rowAtLayer(c.rows, popUpLevel), c.active) << c.name << ": read from the rows";
        EXPECT_EQ(rowAtLayerContains(c.rows, popUpLevel, c.point), c.at) << c.name << ": read from the rows";
    }
    // The level is the caller's: the dock's rows answer for the dock's level.
    const auto dock = CachedInputWindows::make({windowRow(1, 10, {{0, 760}, {1000, 40}}, 20)}, display, {0, 0});
    EXPECT_TRUE(dock.hasRowAtLayer(20));
    EXPECT_TRUE(dock.rowAtLayerContains(20, {500, 780}, 4));
}

TEST(SnapshotQueriesTest, CapturedSurfaceCurrentFarFromThePointer) {
    const std::vector<WindowRow> stack{windowRow(1, 10, {{0, 0}, {300, 300}}, 3), windowRow(2, 11, {{0, 0}, {400, 400}}),
                                       windowRow(3, 12, {{0, 0}, {600, 600}})};
    const auto captured = CachedInputWindows::make(stack, display, {100, 100});
    // The current snapshot was read 80 pt away: the stack down to the captured window decides.
    const auto same = CachedInputWindows::make(stack, display, {180, 100});
    EXPECT_TRUE(same.isCapturedSurfaceCurrent(captured, 1, {100, 100}, false, 12, 1.7e9));
    auto moved = stack;
    // Window 1 shifts by 1 pt while window 3, the one asked about, stays put, and the point stays
    // inside both. The answer must still be no, because what lies above the captured window is
    // part of the comparison.
    moved[0] = windowRow(1, 10, {{1, 0}, {300, 300}}, 3);
    const auto shifted = CachedInputWindows::make(moved, display, {180, 100});
    const auto capturedDeep = CachedInputWindows::make(stack, display, {100, 100});
    EXPECT_FALSE(shifted.isCapturedSurfaceCurrent(capturedDeep, 3, {100, 100}, false, 12, 1.7e9)) << "a window above moved 1 pt";
    const auto twoDisplays = CachedInputWindows::make(stack, {display[0], {{1000, 0}, {500, 500}}}, {180, 100});
    EXPECT_FALSE(twoDisplays.isCapturedSurfaceCurrent(capturedDeep, 3, {100, 100}, false, 12, 1.7e9)) << "a display added";
    // Read near the point: what lies there now decides at once.
    const auto near = CachedInputWindows::make(stack, display, {100, 100});
    EXPECT_TRUE(near.isCapturedSurfaceCurrent(captured, 1, {100, 100}, false, 12, 1.7e9));
    // Window 2 is unchanged in the stack, but window 1 covers (100, 100) in front of it, so window
    // 2 is not the surface found there.
    EXPECT_FALSE(near.isCapturedSurfaceCurrent(captured, 2, {100, 100}, false, 12, 1.7e9));
}

TEST(SnapshotQueriesTest, TheTargetFamilyIsNotFrontWhileItHasAMenuOpen) {
    // Window 9 belongs to the same pid 11 as window 2 and lies at (700, 700), well away from the
    // point (100, 100): a menu counts without covering the point.
    const std::vector<WindowRow> rows{windowRow(2, 11, {{0, 0}, {400, 400}}), windowRow(9, 11, {{700, 700}, {50, 50}}, popUpLevel)};
    const auto s = CachedInputWindows::make(rows, display, {100, 100});
    const auto captured = CachedInputWindows::make({windowRow(2, 11, {{0, 0}, {400, 400}})}, display, {100, 100});
    EXPECT_FALSE(s.isTargetFamilyFront(captured, 1, 11, {100, 100}, false, 11, 1.7e9)) << "a menu of the target is open";
    const auto closed = CachedInputWindows::make({rows[0]}, display, {100, 100});
    EXPECT_TRUE(closed.isTargetFamilyFront(captured, 2, 11, {100, 100}, false, 11, 1.7e9));
}

TEST(OwnWindowHitTestTest, DecisionTable) {
    constexpr platform::ProcessID own = 500;
    const std::unordered_map<std::uint32_t, Rect> frames{{50, {{0, 0}, {200, 200}}}, {51, {{300, 0}, {100, 100}}}};
    const std::unordered_set<std::uint32_t> ignored{60};
    const std::unordered_set<std::uint32_t> elevated{51};
    const auto over = CachedInputWindows::make({windowRow(70, 71, {{0, 0}, {250, 250}}), windowRow(50, own, {{0, 0}, {200, 200}})}, display,
                                               {100, 100});
    const auto ownOnTop = CachedInputWindows::make({windowRow(50, own, {{0, 0}, {200, 200}})}, display, {100, 100});
    // Both rows carry number 80. The search for the event window's owner must end at the first,
    // whose pid is 0, and not go on to the second with pid 71.
    const auto zeroPid = CachedInputWindows::make({windowRow(80, 0, {{0, 0}, {10, 10}}), windowRow(80, 71, {{0, 0}, {10, 10}})}, display, {0, 0});
    struct Row {
        const char* name;
        std::optional<platform::WindowID> eventWindow;
        const CachedInputWindows* snapshot;
        std::optional<OwnWindowHitTest::Recipient> recipient;
        std::optional<platform::ProcessID> front;
        Point point;
        bool owns;
        const char* reason;
    };
    // An own event window and a mouse-down recipient settle the matter even at (900, 900), outside
    // both own frames. Otherwise the frames come first, then the order of windows in the snapshot.
    // Without a snapshot, (10, 10) in window 50 is refused while pid 71 is in front, but (310, 10)
    // in the elevated window 51 is accepted. With one, at (100, 100) window 70 above window 50
    // gives false, and window 50 on top gives true.
    const std::vector<Row> rows{
        {"own event window outside the frames", 50, nullptr, std::nullopt, 71, {900, 900}, true, "eventWindow"},
        {"ignored event window falls to geometry", 60, nullptr, std::nullopt, std::nullopt, {10, 10}, true, "geometryFallback"},
        {"unknown event window inside own frame", 99, nullptr, std::nullopt, 71, {10, 10}, true, "unknownEventWindow"},
        {"unknown event window outside", 99, nullptr, std::nullopt, 71, {900, 900}, false, "unknownEventWindow"},
        {"zero pid row stops the search", 80, &zeroPid, std::nullopt, 71, {900, 900}, false, "unknownEventWindow"},
        {"recipient", std::nullopt, nullptr, OwnWindowHitTest::Recipient{77, true}, 71, {900, 900}, true, "mouseDownRecipient"},
        {"outside own frames", std::nullopt, &over, std::nullopt, 71, {900, 900}, false, "outsideOwnFrames"},
        {"no snapshot, another app in front, normal window", std::nullopt, nullptr, std::nullopt, 71, {10, 10}, false,
         "backgroundOwnFallback"},
        {"no snapshot, floating panel", std::nullopt, nullptr, std::nullopt, 71, {310, 10}, true, "geometryFallback"},
        {"another window above the own one", std::nullopt, &over, std::nullopt, 71, {100, 100}, false, "windowOrder"},
        {"own window on top", std::nullopt, &ownOnTop, std::nullopt, 71, {100, 100}, true, "windowOrder"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto result = OwnWindowHitTest::evaluate(r.eventWindow, own, r.snapshot, r.recipient, r.front, frames, r.point,
                                                       ignored, elevated);
        EXPECT_EQ(result.isOwn, r.owns);
        EXPECT_EQ(result.reason, r.reason);
    }
}

TEST(PassThroughConfirmationTest, OverlaysInFrontOfThePointerHitAreRemembered) {
    resetInputWindowTrackingForTesting();
    const Point p{100, 100};
    const PointerWindowIdentity hit{2, 11};
    // Window 1 at level 3 lies over the point, yet the pointer's hit is window 2 behind it; that
    // is the evidence that window 1 lets the pointer through.
    auto floating = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {300, 300}}, 3), windowRow(2, 11, {{0, 0}, {400, 400}})};
    EXPECT_EQ(confirmPassThroughOverlays(p, floating, display, hit), (std::set<platform::WindowID>{1}));
    EXPECT_EQ(confirmPassThroughOverlays(p, floating, display, std::nullopt), (std::set<platform::WindowID>{1}))
        << "kept while it exists";
    EXPECT_TRUE(confirmPassThroughOverlays(p, {floating[1]}, display, std::nullopt).empty()) << "gone when it closes";
    resetInputWindowTrackingForTesting();
    auto menu = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {300, 300}}, popUpLevel), windowRow(2, 11, {{0, 0}, {400, 400}})};
    EXPECT_TRUE(confirmPassThroughOverlays(p, menu, display, hit).empty()) << "a pop-up menu is never looked through";
    auto ordinary = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {300, 300}}, 25), windowRow(3, 12, {{0, 0}, {300, 300}}),
                                           windowRow(2, 11, {{0, 0}, {400, 400}})};
    EXPECT_TRUE(confirmPassThroughOverlays(p, ordinary, display, hit).empty()) << "an ordinary window lies in front";
    // At level 1000 the share of the display matters: 97.5 % is confirmed and the 90 % below is
    // not, whereas the overlay at level 3 passed with 300 by 300, about 11 %.
    auto screenWide = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {1000, 780}}, 1000), windowRow(2, 11, {{0, 0}, {400, 400}})};
    EXPECT_EQ(confirmPassThroughOverlays(p, screenWide, display, hit), (std::set<platform::WindowID>{1})) << "covers 97.5 %";
    // Window 1 was just remembered and the next rows list a window 1 too, so without this reset it
    // would be kept and the result would not be empty.
    resetInputWindowTrackingForTesting();
    auto partial = std::vector<WindowRow>{windowRow(1, 10, {{0, 0}, {1000, 720}}, 1000), windowRow(2, 11, {{0, 0}, {400, 400}})};
    EXPECT_TRUE(confirmPassThroughOverlays(p, partial, display, hit).empty()) << "covers 90 %";
    // Remembers window 1 again so that the next call has something to drop. Its row is still
    // listed there, so it goes because the hit is now window 1 itself and not because it closed.
    EXPECT_EQ(confirmPassThroughOverlays(p, floating, display, hit), (std::set<platform::WindowID>{1}));
    EXPECT_TRUE(confirmPassThroughOverlays(p, {windowRow(1, 10, {{0, 0}, {300, 300}}, 3)}, display, PointerWindowIdentity{1, 10}).empty())
        << "the confirmed window is itself the front hit";
    resetInputWindowTrackingForTesting();
}

} // namespace
} // namespace morvane
