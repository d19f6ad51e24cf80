#include "MorvaneCore/Input/TrackpadGestureRecognizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace morvane {
namespace {

constexpr std::uint64_t kControlOption = 0xC0000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kCommand = 0x100000;

std::vector<MTPoint> contacts(std::initializer_list<std::tuple<int, float, float>> list, int state = 4) {
    std::vector<MTPoint> out;
    for (auto [id, x, y] : list) out.push_back({id, state, x, y, 0});
    return out;
}

TEST(TrackpadGestureRecognizerTest, ModifierGating) {
    for (std::uint64_t flags : {std::uint64_t{0}, std::uint64_t{0x40000}, kControlOption | kShift, kControlOption | kCommand}) {
        TrackpadGestureRecognizer r;
        EXPECT_FALSE(r.process(contacts({{1, 0.2f, 0.5f}, {2, 0.3f, 0.5f}, {3, 0.4f, 0.5f}}), flags, 1));
        EXPECT_FALSE(r.process(contacts({{1, 0.5f, 0.5f}, {2, 0.6f, 0.5f}, {3, 0.7f, 0.5f}}), flags, 2));
        EXPECT_EQ(r, TrackpadGestureRecognizer{}) << flags;
    }
    // Other flag bits (caps lock, fn) do not matter.
    TrackpadGestureRecognizer r;
    r.process(contacts({{1, 0.2f, 0.5f}, {2, 0.3f, 0.5f}, {3, 0.4f, 0.5f}}), kControlOption | 0x10000 | 0x800000, 1);
    EXPECT_EQ(r.currentFingerCount, 3);
    EXPECT_FALSE(r.process(contacts({{1, 0.2f, 0.5f}}), kControlOption, 2 + NAN)); // non-finite frame time resets
    EXPECT_EQ(r.currentFingerCount, 0);
}

TEST(TrackpadGestureRecognizerTest, ThreeFingerSwipesOncePerTouchSet) {
    TrackpadGestureRecognizer r;
    EXPECT_FALSE(r.process(contacts({{1, 0.2f, 0.5f}, {2, 0.3f, 0.5f}, {3, 0.4f, 0.5f}}), kControlOption, 1));
    EXPECT_EQ(r.process(contacts({{1, 0.3f, 0.5f}, {2, 0.4f, 0.5f}, {3, 0.5f, 0.5f}}), kControlOption, 2),
              GestureType::trackpadSwipe(3, StrokeDirection::right));
    EXPECT_FALSE(r.process(contacts({{1, 0.6f, 0.5f}, {2, 0.7f, 0.5f}, {3, 0.8f, 0.5f}}), kControlOption, 3));

    TrackpadGestureRecognizer up;
    up.process(contacts({{1, 0.2f, 0.2f}, {2, 0.3f, 0.2f}, {3, 0.4f, 0.2f}}), kControlOption, 1);
    EXPECT_EQ(up.process(contacts({{1, 0.2f, 0.3f}, {2, 0.3f, 0.3f}, {3, 0.4f, 0.3f}}), kControlOption, 2),
              GestureType::trackpadSwipe(3, StrokeDirection::up)); // trackpad y up is screen up
}

TEST(TrackpadGestureRecognizerTest, ThresholdsAreStrict) {
    // Exactly representable moves: 0.25 -> 0.33 is not exact in float, so use binary fractions.
    TrackpadGestureRecognizer r;
    r.process(contacts({{1, 0.5f, 0.5f}, {2, 0.25f, 0.5f}, {3, 0.75f, 0.5f}}), kControlOption, 1);
    const float step = 0.078125f; // below 0.08
    EXPECT_FALSE(r.process(contacts({{1, 0.5f + step, 0.5f}, {2, 0.25f + step, 0.5f}, {3, 0.75f + step, 0.5f}}), kControlOption, 2));
    const float over = 0.0859375f;
    EXPECT_TRUE(r.process(contacts({{1, 0.5f + over, 0.5f}, {2, 0.25f + over, 0.5f}, {3, 0.75f + over, 0.5f}}), kControlOption, 3));

    // Two fingers: a midpoint shift of 0.125 with no spread change swipes; 0.1171875 does not.
    TrackpadGestureRecognizer two;
    two.process(contacts({{1, 0.25f, 0.5f}, {2, 0.5f, 0.5f}}), kControlOption, 1);
    EXPECT_FALSE(two.process(contacts({{1, 0.25f, 0.3828125f}, {2, 0.5f, 0.3828125f}}), kControlOption, 2));
    EXPECT_EQ(two.process(contacts({{1, 0.25f, 0.375f}, {2, 0.5f, 0.375f}}), kControlOption, 3),
              GestureType::trackpadSwipe(2, StrokeDirection::down));
}

TEST(TrackpadGestureRecognizerTest, Pinches) {
    TrackpadGestureRecognizer out;
    out.process(contacts({{1, 0.4f, 0.5f}, {2, 0.6f, 0.5f}}), kControlOption, 1);
    EXPECT_EQ(out.process(contacts({{1, 0.325f, 0.5f}, {2, 0.675f, 0.5f}}), kControlOption, 2),
              GestureType::trackpadPinch(GestureType::PinchDirection::pinchOut));

    TrackpadGestureRecognizer in;
    in.process(contacts({{1, 0.3f, 0.5f}, {2, 0.7f, 0.5f}}), kControlOption, 1);
    EXPECT_EQ(in.process(contacts({{1, 0.4f, 0.5f}, {2, 0.6f, 0.5f}}), kControlOption, 2),
              GestureType::trackpadPinch(GestureType::PinchDirection::pinchIn));

    // Spread changed by 0.1 (between the thresholds) while the midpoint moved 0.2: nothing.
    TrackpadGestureRecognizer between;
    between.process(contacts({{1, 0.4f, 0.5f}, {2, 0.6f, 0.5f}}), kControlOption, 1);
    EXPECT_FALSE(between.process(contacts({{1, 0.55f, 0.5f}, {2, 0.85f, 0.5f}}), kControlOption, 2));
}

TEST(TrackpadGestureRecognizerTest, NewTouchSets) {
    TrackpadGestureRecognizer r;
    r.process(contacts({{1, 0.2f, 0.5f}, {2, 0.3f, 0.5f}, {3, 0.4f, 0.5f}}), kControlOption, 1);
    EXPECT_TRUE(r.process(contacts({{1, 0.4f, 0.5f}, {2, 0.5f, 0.5f}, {3, 0.6f, 0.5f}}), kControlOption, 2));
    // A fourth finger starts a new set that may trigger again.
    EXPECT_FALSE(r.process(contacts({{1, 0.4f, 0.5f}, {2, 0.5f, 0.5f}, {3, 0.6f, 0.5f}, {4, 0.7f, 0.5f}}), kControlOption, 3));
    EXPECT_EQ(r.currentFingerCount, 4);
    EXPECT_EQ(r.initialTouchPositions.at(4), (TrackpadGestureRecognizer::InitialTouch{0.7f, 0.5f, 3}));
    EXPECT_EQ(r.process(contacts({{1, 0.4f, 0.3f}, {2, 0.5f, 0.3f}, {3, 0.6f, 0.3f}, {4, 0.7f, 0.3f}}), kControlOption, 4),
              GestureType::trackpadSwipe(4, StrokeDirection::down));
    // Replacing a contact by another id is a new set.
    EXPECT_FALSE(r.process(contacts({{1, 0.4f, 0.3f}, {2, 0.5f, 0.3f}, {3, 0.6f, 0.3f}, {9, 0.7f, 0.3f}}), kControlOption, 5));
    EXPECT_FALSE(r.gestureTriggered);
    // Contacts in states 1 and 5 do not count.
    auto mixed = contacts({{1, 0.4f, 0.3f}, {2, 0.5f, 0.3f}});
    mixed.push_back({3, 1, 0.6f, 0.3f, 0});
    mixed.push_back({4, 5, 0.7f, 0.3f, 0});
    r.process(mixed, kControlOption, 6);
    EXPECT_EQ(r.currentFingerCount, 2);
}

} // namespace
} // namespace morvane
