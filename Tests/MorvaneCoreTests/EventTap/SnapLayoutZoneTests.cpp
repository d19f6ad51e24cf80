#include "MorvaneCore/EventTap/WindowSnapLayout.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

using platform::EventFlag::alternate;
using platform::EventFlag::shift;

std::optional<SnapZone> zoneAt(const WindowSnapLayout& layout, platform::Point p, platform::EventFlags flags = 0) {
    const auto hit = layout.zone(p, flags);
    return hit ? std::optional(hit->zone) : std::nullopt;
}

TEST(WindowSnapLayoutZone, SingleDisplayBandsAndOptionVariants) {
    const WindowSnapLayout layout{{{{0, 0}, {1440, 900}}}};
    struct Case {
        platform::Point p;
        platform::EventFlags flags;
        std::optional<SnapZone> zone;
    };
    const Case cases[] = {
        {{5, 5}, 0, SnapZone::topLeftQuarter},
        {{1435, 5}, 0, SnapZone::topRightQuarter},
        {{700, 5}, 0, SnapZone::maximize},
        {{700, 5}, alternate, SnapZone::maximize},
        {{5, 450}, 0, SnapZone::leftHalf},
        {{5, 450}, alternate, SnapZone::leftThird},
        {{5, 450}, alternate | shift, SnapZone::leftTwoThirds},
        {{5, 450}, shift, SnapZone::leftHalf},
        {{1435, 450}, 0, SnapZone::rightHalf},
        {{1435, 450}, alternate, SnapZone::rightThird},
        {{1435, 450}, alternate | shift, SnapZone::rightTwoThirds},
        {{1435, 895}, 0, SnapZone::bottomRightQuarter},
        {{5, 895}, 0, SnapZone::bottomLeftQuarter},
        {{700, 895}, 0, SnapZone::bottomHalf},
        {{700, 450}, 0, std::nullopt},
        {{16, 450}, 0, SnapZone::leftHalf},     // the band is 16 pt wide, inclusive
        {{17, 450}, 0, std::nullopt},
        {{-1, 450}, 0, SnapZone::leftHalf},     // 1 pt outside, within the 2 pt margin
        {{-3, 450}, 0, std::nullopt},
        {{std::numeric_limits<double>::quiet_NaN(), 5}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoneAt(layout, c.p, c.flags), c.zone) << c.p.x << "," << c.p.y << " flags " << c.flags;
    }
    EXPECT_EQ(layout.zone({5, 5}, 0)->frame, (platform::Rect{{0, 0}, {1440, 900}}));
}

TEST(WindowSnapLayoutZone, SharedEdgesBetweenDisplays) {
    // D on the left, another display to its right.
    const WindowSnapLayout sideBySide{{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}}};
    EXPECT_EQ(zoneAt(sideBySide, {1435, 450}), std::nullopt);   // right edge continues
    EXPECT_EQ(zoneAt(sideBySide, {1435, 5}), std::nullopt);     // top right corner blocked
    EXPECT_EQ(zoneAt(sideBySide, {700, 5}), SnapZone::maximize); // the top edge still maximizes
    EXPECT_EQ(zoneAt(sideBySide, {5, 5}), SnapZone::topLeftQuarter);
    EXPECT_EQ(zoneAt(sideBySide, {1445, 500}), std::nullopt);   // the other display's left edge
    EXPECT_EQ(zoneAt(sideBySide, {3355, 500}), SnapZone::rightHalf);

    // D below another display.
    const WindowSnapLayout stacked{{{{0, 900}, {1440, 900}}, {{0, 0}, {1440, 900}}}};
    EXPECT_EQ(zoneAt(stacked, {700, 905}), std::nullopt);       // no maximize at a shared top edge
    EXPECT_EQ(zoneAt(stacked, {5, 905}), SnapZone::leftHalf);  // the corner still snaps left
    EXPECT_EQ(zoneAt(stacked, {700, 1795}), SnapZone::bottomHalf);

    // Edges 6 pt apart still continue; 7 pt apart do not.
    const WindowSnapLayout nearGap{{{{0, 0}, {1440, 900}}, {{1446, 0}, {1440, 900}}}};
    EXPECT_EQ(zoneAt(nearGap, {1435, 450}), std::nullopt);
    const WindowSnapLayout wideGap{{{{0, 0}, {1440, 900}}, {{1447, 0}, {1440, 900}}}};
    EXPECT_EQ(zoneAt(wideGap, {1435, 450}), SnapZone::rightHalf);

    // Unusable frames are ignored.
    const WindowSnapLayout withEmpty{{{{0, 0}, {0, 0}}, {{0, 0}, {1440, 900}}}};
    EXPECT_EQ(zoneAt(withEmpty, {5, 450}), SnapZone::leftHalf);
}

} // namespace
} // namespace morvane
