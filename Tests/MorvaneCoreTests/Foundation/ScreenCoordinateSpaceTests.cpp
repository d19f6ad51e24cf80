/*
 * Checks the conversion between Quartz coordinates, where y grows downwards from the top of the
 * main display, and AppKit ones, where it grows upwards. The conversion turns on one number, the
 * main display's top: the main thread works it out from the displays, other threads take it from a
 * shared snapshot cache when that knows one. The fixtures therefore reset the cache around each
 * test, and the tests refresh it by hand to show when a value is stale. The last tests check the
 * pure rules with plain values.
 */
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

namespace morvane {
namespace {

using platform::EdgeInsets;
using platform::Point;
using platform::Rect;
using platform::Screen;

class ScreenCoordinateSpaceTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        // Main display 1920 × 1080; a secondary display above it with a camera housing at its top.
        desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}, .name = "Main"});
        // Bounds are in Quartz coordinates, so a display above the main one has a negative y. The
        // visible part starts 24 points lower, less than the safe area's 40.
        secondary = desktop->addDisplay({.bounds = {{0, -1080}, {1920, 1080}},
                                         .visibleBounds = Rect{{0, -1056}, {1920, 1056}},
                                         .safeAreaInsets = {.top = 40},
                                         .name = "Above"});
        desktop->install();
    }
    void TearDown() override {
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    Screen screen(platform::DisplayID id) const {
        for (const auto& s : desktop->services().displays->screens())
            if (s.displayID == id) return s;
        // FAIL cannot be used in a function that returns a value, so the failure is recorded and
        // an empty screen goes back to the caller.
        ADD_FAILURE() << "no screen for display " << id;
        return {};
    }

    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
    platform::DisplayID secondary = 0;
};

TEST_F(ScreenCoordinateSpaceTest, FlipsAroundTheMainDisplayTopBothWays) {
    ASSERT_EQ(ScreenCoordinateSpace::mainDisplayTopInAppKit(), 1080);
    const Rect quartz{{100, 0}, {200, 50}};
    const Rect appKit = ScreenCoordinateSpace::appKitRect(quartz);
    // A rectangle flips by its far edge, as its origin moves from top to bottom: 1080 - (0 + 50) =
    // 1030.
    EXPECT_EQ(appKit, (Rect{{100, 1030}, {200, 50}}));
    EXPECT_EQ(ScreenCoordinateSpace::quartzRect(appKit), quartz);
    // A point has no height, so its y is simply 1080 - 0.
    EXPECT_EQ(ScreenCoordinateSpace::appKitPoint({10, 0}), (Point{10, 1080}));
    EXPECT_EQ(ScreenCoordinateSpace::quartzPoint({10, 1080}), (Point{10, 0}));
    // A rectangle of negative size is read as its standard form.
    EXPECT_EQ(ScreenCoordinateSpace::appKitRect(Rect{{300, 50}, {-200, -50}}, 1080), appKit);
}

TEST_F(ScreenCoordinateSpaceTest, RoundTripOnTheSecondaryScreenWithItsSafeArea) {
    const Screen above = screen(secondary);
    ASSERT_EQ(above.frame, (Rect{{0, 1080}, {1920, 1080}}));
    // The screen's top is at Quartz y = -1080, so -1000 is 80 points down in a view whose origin
    // is its top left corner.
    EXPECT_EQ(ScreenCoordinateSpace::quartzPointToFlippedView({50, -1000}, above), (Point{50, 80}));

    // The camera housing (40) lies below the menu bar's 24 points, so it trims the visible frame.
    const Rect usable = ScreenCoordinateSpace::effectiveVisibleFrame(above);
    // The frame's top is at 2160. The menu bar leaves 2136 and the housing 2160 - 40 = 2120; the
    // lower one wins, which gives a height of 1040.
    EXPECT_EQ(usable, (Rect{{0, 1080}, {1920, 1040}}));
    const Rect quartz = ScreenCoordinateSpace::quartzRect(usable);
    EXPECT_EQ(quartz, (Rect{{0, -1040}, {1920, 1040}}));
    EXPECT_EQ(ScreenCoordinateSpace::appKitRect(quartz), usable);
}

TEST_F(ScreenCoordinateSpaceTest, OffTheMainThreadTheTopComesFromTheSnapshotCache) {
    // The async policy is needed for a thread of its own; a deferred task would run inside get(),
    // on this very thread.
    auto offMain = [] { return std::async(std::launch::async, [] { return ScreenCoordinateSpace::mainDisplayTopInAppKit(); }).get(); };
    // Without a filled cache a test process works the top out from the screen list.
    EXPECT_EQ(offMain(), 1080);
    MainThreadUISnapshotCache::shared().refresh();
    EXPECT_EQ(MainThreadUISnapshotCache::shared().mainDisplayTop(), 1080);
    // The cache answers until the main thread refreshes it again.
    desktop->updateDisplay(desktop->displays().front().id, [](auto& d) { d.bounds.size.height = 900; });
    // The main display is 900 high by now, but another thread still gets the cached 1080.
    EXPECT_EQ(offMain(), 1080);
    // The main thread does not go through the cache and sees the change at once.
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTopInAppKit(), 900);
    MainThreadUISnapshotCache::shared().refresh();
    EXPECT_EQ(offMain(), 900);
}

// Right after start the cache may be filled before any display was read: it then knows no top,
// and a conversion off the main thread reads the displays instead of flipping y around 0 (a point
// flipped so lands above the screen, and one flipped a moment later, once the top is known, on it).
class ScreenCoordinateSpaceAtStartTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        // No display is added here, so that a test can fill the cache before there is one.
        desktop->install();
    }
    void TearDown() override {
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
};

TEST_F(ScreenCoordinateSpaceAtStartTest, BeforeTheDisplaysAreReadTheCacheHoldsNoTopAndAConversionReadsThem) {
    MainThreadUISnapshotCache::shared().refresh();
    // A filled cache without a top is a state of its own: the snapshot counts as initialized while
    // the top is an empty optional, not 0.
    ASSERT_TRUE(MainThreadUISnapshotCache::shared().hasInitializedSnapshot());
    EXPECT_FALSE(MainThreadUISnapshotCache::shared().mainDisplayTop().has_value()) << "no display read, no top";
    desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}, .name = "Main"});
    const auto offMain = [](Point p) { return std::async(std::launch::async, [p] { return ScreenCoordinateSpace::appKitPoint(p); }).get(); };
    // The cache has not been refreshed since the display was added, so 1080 - 100 = 980 can come
    // only from the displays themselves.
    EXPECT_EQ(offMain({10, 100}), (Point{10, 980})) << "flipped around the display read now";
    MainThreadUISnapshotCache::shared().refresh();
    EXPECT_EQ(MainThreadUISnapshotCache::shared().mainDisplayTop(), 1080);
    EXPECT_EQ(offMain({10, 100}), (Point{10, 980}));
}

TEST(ScreenCoordinateSpaceRules, MainDisplayTopFromTheScreenList) {
    const Screen atOrigin{.displayID = 7, .frame = {{0, 0}, {1440, 900}}};
    const Screen elsewhere{.displayID = 8, .frame = {{1440, 0}, {1920, 1200}}};
    const Screen unnumbered{.frame = {{-800, 200}, {800, 600}}};
    // A screen with the wanted number wins, even over one at the origin.
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTop(8, {atOrigin, elsewhere}, std::nullopt), 1200);
    // No screen has number 9, so the one at the origin is taken although it comes second in the
    // list.
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTop(9, {elsewhere, atOrigin}, std::nullopt), 900);
    // With neither a matching number nor a screen at the origin the first in the list counts: 200
    // + 600 = 800.
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTop(9, {unnumbered, elsewhere}, std::nullopt), 800);
    // The separately given screen is used once the list is empty; without it the top is 0.
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTop(9, {}, elsewhere), 1200);
    EXPECT_EQ(ScreenCoordinateSpace::mainDisplayTop(9, {}, std::nullopt), 0);
}

TEST(ScreenCoordinateSpaceRules, EffectiveVisibleFrame) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect frame{{0, 0}, {1512, 982}};
    const Rect visible{{0, 0}, {1512, 944}};
    struct Case {
        EdgeInsets insets;
        Rect expected;
    };
    // The visible frame already leaves 982 - 944 = 38 points at the top, so an inset of 38 changes
    // nothing and one of 50 lowers the top to 932. Negative, infinite and NaN insets count as
    // none. Insets of 600 at both ends exceed the height of 982, and the visible frame is returned
    // unchanged.
    const Case cases[] = {
        {{}, visible},
        {{.top = 38}, visible},
        {{.top = 50}, Rect{{0, 0}, {1512, 932}}},
        {{.top = -10, .left = inf, .bottom = nan}, visible},
        {{.top = 50, .left = 10, .bottom = 4, .right = 2}, Rect{{10, 4}, {1500, 928}}},
        {{.top = 600, .bottom = 600}, visible},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenCoordinateSpace::effectiveVisibleFrame(frame, visible, c.insets), c.expected)
            << "insets " << c.insets.top << "," << c.insets.left << "," << c.insets.bottom << "," << c.insets.right;
    }
    // An empty frame gives the insets nothing to be measured from, so the visible frame stands.
    EXPECT_EQ(ScreenCoordinateSpace::effectiveVisibleFrame(Rect{}, visible, {.top = 50}), visible);
}

} // namespace
} // namespace morvane
