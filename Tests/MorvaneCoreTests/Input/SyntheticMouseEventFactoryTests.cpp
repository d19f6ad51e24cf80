/*
 * Pins down how a replayed mouse click is put together: how long the button is held, which
 * modifiers travel with it, which click count it carries and how the finished down and up events
 * look. The click count rests on state kept between calls, made of the last replay and the hints
 * recorded from physical presses, so the order and the times of the calls decide the results.
 * Times are passed in as seconds, so nothing here waits.
 */
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane {
namespace {

namespace F = SyntheticMouseEventFactory;
namespace EventFlag = platform::EventFlag;
namespace EventField = platform::EventField;
using T = TriggerButtonType;

// The click state outlives a test; clearing it on both sides keeps one test's replays and hints
// from chaining into the next.
class SyntheticMouseEventFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { F::resetClickStateForTesting(); }
    void TearDown() override { F::resetClickStateForTesting(); }
};

TEST_F(SyntheticMouseEventFactoryTest, ReleaseDelayTable) {
    struct Row {
        std::optional<std::string> bundle;
        std::uint32_t button;
        bool coResident;
        bool menuBar;
        T trigger;
        double delay;
    };
    // For a right click, a missing or blank identifier is treated with the same caution as a
    // listed one and gets 60 ms, while findex, one letter off a listed name, stays at 12 ms. The
    // no-break space stands in a literal of its own because a hex escape swallows the hex digits
    // after it, and the c of com is one.
    const std::vector<Row> rows{
        {"com.example.editor", 1, false, false, T::rightMouse, 0.012},
        {"com.apple.finder", 1, false, false, T::rightMouse, 0.06},
        {" COM.Tencent.QQ\n", 1, false, false, T::rightMouse, 0.06},
        {std::nullopt, 1, false, false, T::rightMouse, 0.06},
        {"com.example.editor", 1, false, true, T::rightMouse, 0.06},
        {"com.apple.dock", 1, false, false, T::rightMouse, 0.06},
        {"com.example.editor", 0, true, false, T::rightMouse, 0.06},
        {"com.example.editor", 2, false, false, T::middleMouse, 0.012},
        {std::nullopt, 0, false, false, T::leftMouseWithOption, 0.012},
        {"com.example.editor", 0, false, false, T::leftMouseWithControl, 0.012},
        {"com.apple.finder", 0, false, false, T::leftMouseWithControl, 0.06},
        {std::nullopt, 0, false, false, T::leftMouseWithControl, 0.06},
        // The identifier is trimmed and lowered only where it needs to be; the answer is the same.
        {"com.apple.Finder", 1, false, false, T::rightMouse, 0.06},
        {"\xC2\xA0" "com.apple.finder\xE2\x80\x83", 1, false, false, T::rightMouse, 0.06}, // no-break and em spaces
        {"com.tencent.wewor\xE2\x84\xAAmac", 1, false, false, T::rightMouse, 0.06},       // the Kelvin sign lowers to k
        {"com.apple.findex", 1, false, false, T::rightMouse, 0.012},
        {"  \t", 1, false, false, T::rightMouse, 0.06},
        {"", 1, false, false, T::rightMouse, 0.06},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bundle.value_or("(none)") + " button " + std::to_string(r.button));
        EXPECT_EQ(F::recommendedReleaseDelay(r.bundle, r.button, r.coResident, r.menuBar, r.trigger), r.delay);
    }
}

TEST_F(SyntheticMouseEventFactoryTest, OnlyTheTriggersModifierTravelsWithALeftClick) {
    const auto held = EventFlag::shift | EventFlag::command | EventFlag::alphaShift;
    // Option is not among the held flags, so the result comes from the trigger and not from the
    // keyboard. When the trigger is the right button, the held shift and command pass and
    // alphaShift is dropped.
    EXPECT_EQ(F::intentionalModifierFlags(0, T::leftMouseWithOption, held), EventFlag::alternate);
    EXPECT_EQ(F::intentionalModifierFlags(0, T::leftMouseWithCommand, held), EventFlag::command);
    EXPECT_EQ(F::intentionalModifierFlags(0, T::leftMouseWithControl, held), EventFlag::control);
    EXPECT_EQ(F::intentionalModifierFlags(0, T::rightMouse, held), EventFlag::shift | EventFlag::command);
    EXPECT_EQ(F::intentionalModifierFlags(1, T::rightMouse, held), 0u);
    EXPECT_EQ(F::intentionalModifierFlags(2, T::middleMouse, held), 0u);
}

TEST_F(SyntheticMouseEventFactoryTest, ChainedReplaysCountWithinTheWindowAndSixPoints) {
    EXPECT_EQ(F::resolveReplayClickState(1, {100, 100}, std::nullopt, 10.0, 0.5), 1);
    EXPECT_EQ(F::resolveReplayClickState(1, {103, 100}, std::nullopt, 10.3, 0.5), 2);
    EXPECT_EQ(F::resolveReplayClickState(1, {110, 100}, std::nullopt, 10.4, 0.5), 1) << "7 pt away";
    EXPECT_EQ(F::resolveReplayClickState(1, {110, 100}, std::nullopt, 11.0, 0.5), 1) << "0.6 s later";
    EXPECT_EQ(F::resolveReplayClickState(0, {110, 100}, std::nullopt, 11.1, 0.5), 1) << "another button";
    std::int64_t state = 0;
    // The first pass comes 0.1 s after the click at 11.1 and gives 2, so the fifteenth reaches 16;
    // the last two would make 17 and 18 without the cap.
    for (int i = 0; i < 17; ++i) state = F::resolveReplayClickState(0, {110, 100}, std::nullopt, 11.2 + 0.1 * i, 0.5);
    EXPECT_EQ(state, 16);
    F::resetClickStateForTesting();
    EXPECT_EQ(F::resolveReplayClickState(1, {0, 0}, std::nullopt, 20.0, 3.0), 1);
    // The gap equals the clamped window of 1.5 s and still chains; the next gap of 0.2 s is longer
    // than 0.15 s and starts over.
    EXPECT_EQ(F::resolveReplayClickState(1, {0, 0}, std::nullopt, 21.5, 3.0), 2) << "3 s clamps to 1.5 s";
    EXPECT_EQ(F::resolveReplayClickState(1, {0, 0}, std::nullopt, 21.7, 0.05), 1) << "0.05 s clamps to 0.15 s";
}

TEST_F(SyntheticMouseEventFactoryTest, HintsCarryTheSwallowedPressesClickState) {
    F::recordPhysicalClickHint(1, 3, {101, 100}, 50.0);
    F::recordPhysicalClickHint(1, 2, {200, 200}, 50.0);
    EXPECT_EQ(F::resolveReplayClickState(1, {104, 100}, std::nullopt, 50.1, 0.5), 1) << "3 pt away: ignored";
    // This replay would also chain to the previous one, 4 pt and 0.1 s away, for a state of 2; the
    // hint's 3 takes precedence.
    EXPECT_EQ(F::resolveReplayClickState(1, {100, 100}, std::nullopt, 50.2, 0.5), 3) << "1 pt away: used";
    EXPECT_EQ(F::pendingHintCountForTesting(), 1u) << "and consumed";
    F::recordPhysicalClickHint(1, 0, {0, 0}, 50.3);
    EXPECT_EQ(F::pendingHintCountForTesting(), 1u) << "click state 0 records nothing";
    // The count stays at 1 because one goes and one comes: the hint of 50.0 is dropped as the new
    // one is added.
    F::recordPhysicalClickHint(1, 1, {0, 0}, 52.5);
    EXPECT_EQ(F::pendingHintCountForTesting(), 1u) << "the 2.5 s old hint was dropped";
    for (int i = 0; i < 8; ++i) F::recordPhysicalClickHint(0, 1, {double(i * 10), 0}, 52.6);
    EXPECT_EQ(F::pendingHintCountForTesting(), 8u) << "the ninth pushes out the oldest";
    EXPECT_EQ(F::resolveReplayClickState(1, {0, 0}, 5, 52.7, 0.5), 5) << "a physical state skips the hints";
}

TEST_F(SyntheticMouseEventFactoryTest, CreatedPairsAreTaggedAndSpaced) {
    struct Row {
        double delay;
        std::uint64_t spacing;
    };
    // The delay is held between 1 ms and 1 s, so 5.0 gives 1 s and 0 gives 1 ms; NaN falls back to
    // 60 ms. The click count of 40 passed below is cut to 16.
    for (const auto& r : std::vector<Row>{{5.0, 1'000'000'000}, {0, 1'000'000}, {NAN, 60'000'000}, {0.012, 12'000'000}}) {
        const auto pair = F::createClickEvents(2, {10, 20}, 100.0, r.delay, EventFlag::shift | EventFlag::alphaShift, 40);
        ASSERT_TRUE(pair);
        const auto& [down, up] = *pair;
        EXPECT_EQ(down.type, platform::InputEventType::otherMouseDown);
        EXPECT_EQ(up.type, platform::InputEventType::otherMouseUp);
        EXPECT_EQ(down.timestamp, 100'000'000'000ull);
        EXPECT_EQ(up.timestamp - down.timestamp, r.spacing);
        for (const auto* e : {&down, &up}) {
            EXPECT_EQ(e->sourceUserData(), KeySimulation::syntheticEventTag);
            EXPECT_EQ(e->integerField(EventField::mouseEventClickState), 16);
            EXPECT_EQ(e->integerField(EventField::mouseEventButtonNumber), 2);
            EXPECT_EQ(e->flags, EventFlag::shift);
        }
        EXPECT_GT(down.integerField(EventField::mouseEventNumber), 0);
        EXPECT_EQ(down.integerField(EventField::mouseEventNumber), up.integerField(EventField::mouseEventNumber));
    }
    EXPECT_FALSE(F::createClickEvents(32, {0, 0}, 1, 0.01, 0, 1));
    EXPECT_FALSE(F::createClickEvents(0, {NAN, 0}, 1, 0.01, 0, 1));
    EXPECT_FALSE(F::createClickEvents(0, {0, 0}, -1, 0.01, 0, 1));
    // 1.9e10 s is 1.9e19 ns, above the largest unsigned 64-bit value of about 1.84e19.
    EXPECT_FALSE(F::createClickEvents(0, {0, 0}, 1.9e10, 0.01, 0, 1)) << "would not fit in 64 bits of nanoseconds";
}

} // namespace
} // namespace morvane
