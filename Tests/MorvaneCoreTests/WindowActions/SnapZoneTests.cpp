/*
 * Checks the rectangle of every snap zone against values worked out by hand, first for a plain
 * area and then for screens. The screen form of targetRect derives a usable area from the visible
 * frame and the insets, turns it from interface coordinates, where y grows upward, into
 * window-server coordinates, where y grows downward, and then has to agree with the plain form.
 * The last test holds the zone names to an exact round trip.
 */
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <gtest/gtest.h>

#include <map>

namespace morvane {
namespace {

using platform::Rect;

struct ZoneCase {
    SnapZone zone;
    Rect expected;
};

// Compares the four numbers separately and allows the few last-digit steps of EXPECT_DOUBLE_EQ,
// since thirds are not exact in binary. The label tells which zone and padding failed.
void expectRect(const Rect& actual, const Rect& expected, const std::string& label) {
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x) << label;
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y) << label;
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width) << label;
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height) << label;
}

// Every zone in the area (0, 25, 1440, 875), without padding and with 32 pt.
TEST(SnapZoneTargets, EveryZoneWithPaddingZeroAndThirtyTwo) {
    const Rect area{{0, 25}, {1440, 875}};
    const double t = 1440.0 / 3;
    // Two thirds come from multiplying by this factor and not from t + t, which may differ in the
    // last digits.
    const double tt = 1440 * 0.6666666666666666;
    const std::vector<ZoneCase> zones{
        {SnapZone::maximize, {{0, 25}, {1440, 875}}},
        {SnapZone::leftHalf, {{0, 25}, {720, 875}}},
        {SnapZone::rightHalf, {{720, 25}, {720, 875}}},
        {SnapZone::topHalf, {{0, 25}, {1440, 437.5}}},
        {SnapZone::bottomHalf, {{0, 462.5}, {1440, 437.5}}},
        {SnapZone::topLeftQuarter, {{0, 25}, {720, 437.5}}},
        {SnapZone::topRightQuarter, {{720, 25}, {720, 437.5}}},
        {SnapZone::bottomLeftQuarter, {{0, 462.5}, {720, 437.5}}},
        {SnapZone::bottomRightQuarter, {{720, 462.5}, {720, 437.5}}},
        {SnapZone::center, {{216, 112.5}, {1008, 700}}},
        {SnapZone::leftThird, {{0, 25}, {t, 875}}},
        {SnapZone::centerThird, {{t, 25}, {t, 875}}},
        {SnapZone::rightThird, {{t + t, 25}, {t, 875}}},
        {SnapZone::leftTwoThirds, {{0, 25}, {tt, 875}}},
        {SnapZone::rightTwoThirds, {{t, 25}, {tt, 875}}},
        {SnapZone::topLeftSixth, {{0, 25}, {t, 437.5}}},
        {SnapZone::topCenterSixth, {{t, 25}, {t, 437.5}}},
        {SnapZone::topRightSixth, {{t + t, 25}, {t, 437.5}}},
        {SnapZone::bottomLeftSixth, {{0, 462.5}, {t, 437.5}}},
        {SnapZone::bottomCenterSixth, {{t, 462.5}, {t, 437.5}}},
        {SnapZone::bottomRightSixth, {{t + t, 462.5}, {t, 437.5}}},
    };
    // A zone added to the list without a row in the table fails here instead of going untested.
    ASSERT_EQ(zones.size(), allSnapZones().size());
    for (const auto& c : zones) {
        const std::string name(toString(c.zone));
        expectRect(targetRect(c.zone, area, 0), c.expected, name + " p=0");
        // Padding applies to all four sides of the zone: the left half (0, 25, 720, 875) becomes
        // (32, 57, 656, 811) with 32, which leaves 64 between neighbouring zones.
        const Rect padded{{c.expected.origin.x + 32, c.expected.origin.y + 32},
                          {c.expected.size.width - 64, c.expected.size.height - 64}};
        expectRect(targetRect(c.zone, area, 32), padded, name + " p=32");
        // Negative and not-a-number paddings leave the zone as it is.
        expectRect(targetRect(c.zone, area, -5), c.expected, name + " p=-5");
        expectRect(targetRect(c.zone, area, std::nan("")), c.expected, name + " p=nan");
    }
}

TEST(SnapZoneTargets, UnroundedThirdsAndOversizedPadding) {
    const Rect area{{0, 0}, {1000, 600}};
    expectRect(targetRect(SnapZone::topLeftQuarter, area, 10), {{10, 10}, {480, 280}}, "tlq");
    // The zone starts at 333.33 and is 666.67 wide; a padding of 10 gives 343.33 and 646.67, with
    // no rounding to whole points.
    expectRect(targetRect(SnapZone::rightTwoThirds, area, 10), {{343.3333333333333, 10}, {646.6666666666666, 580}}, "r23");
    EXPECT_DOUBLE_EQ(targetRect(SnapZone::maximize, area, 200).size.height, 200);
    // The top half is 300 high and the padding takes 400, so no height is left. targetRect still
    // returns a rectangle, and isValidWindowFrame is what rejects it.
    EXPECT_FALSE(isValidWindowFrame(targetRect(SnapZone::topHalf, area, 200)));
}

// Two screens of different sizes and scales, the second with a top inset (a camera housing) and a
// dock at the bottom: every zone lies inside the usable area of its own screen.
TEST(SnapZoneTargets, ScreensWithInsetsAndScales) {
    platform::Screen main;
    main.displayID = 1;
    main.frame = {{0, 0}, {1440, 900}};
    main.visibleFrame = {{0, 0}, {1440, 875}}; // menu bar 25 pt
    // The scale must not enter the result: the expected frames are in points on both screens.
    main.backingScale = 2;
    platform::Screen side;
    side.displayID = 2;
    side.frame = {{1440, -180}, {1920, 1080}};
    side.visibleFrame = {{1440, -120}, {1920, 1020}}; // dock 60 pt at the bottom
    side.safeAreaInsets.top = 38;
    side.backingScale = 1;
    // The top edge of the main screen in interface coordinates, used to flip y: the main visible
    // frame ends at 875, so its window-server top is 900 - 875 = 25.
    const double top = 900;

    // Main: usable (0, 25, 1440, 875) in window-server coordinates.
    expectRect(targetRect(SnapZone::leftHalf, main, 0, top), {{0, 25}, {720, 875}}, "main leftHalf");
    // The quarter (720, 462.5, 720, 437.5) moved in by 32 and made smaller by 64 each way.
    expectRect(targetRect(SnapZone::bottomRightQuarter, main, 32, top), {{752, 494.5}, {656, 373.5}}, "main brq p32");
    // Side: the visible frame cut by the 38 pt inset below the frame's top (interface maxY 862)
    // is y 38 ... 1020 in window-server coordinates.
    const Rect usable{{1440, 38}, {1920, 982}};
    for (const auto zone : allSnapZones()) {
        for (const double padding : {0.0, 32.0}) {
            const auto r = targetRect(zone, side, padding, top);
            const auto expected = targetRect(zone, usable, padding);
            expectRect(r, expected, std::string(toString(zone)) + " side");
            // The small allowance absorbs rounding in the flip and the padding.
            EXPECT_GE(r.minY(), 38 + padding - 1e-9);
            EXPECT_LE(r.maxY(), 1020 - padding + 1e-9);
        }
    }
    // The usable height is 1020 - 38 = 982, half of which is 491.
    expectRect(targetRect(SnapZone::topHalf, side, 0, top), {{1440, 38}, {1920, 491}}, "side topHalf starts below the inset");
}

TEST(SnapZoneNames, ExactRawValues) {
    EXPECT_EQ(snapZoneFromString("leftHalf"), SnapZone::leftHalf);
    EXPECT_EQ(snapZoneFromString("LeftHalf"), std::nullopt);
    EXPECT_EQ(snapZoneFromString(" leftHalf"), std::nullopt);
    // These are names of window actions that are not zones and must not be taken for one.
    for (const auto name : {"nextDisplay", "prevDisplay", "minimize", "closeWindow", "closeAll", "toggleFullScreen",
                            "enterFullScreen", "exitFullScreen", "restore", "almostMaximize"}) {
        EXPECT_EQ(snapZoneFromString(name), std::nullopt) << name;
    }
    // Reading back each printed name also shows that no two zones share a name.
    for (const auto zone : allSnapZones()) EXPECT_EQ(snapZoneFromString(toString(zone)), zone);
}

} // namespace
} // namespace morvane
