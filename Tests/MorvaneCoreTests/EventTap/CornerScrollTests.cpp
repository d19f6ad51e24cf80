/*
 * Feeds made-up wheel events to EdgeScrollManager and checks which ones it consumes as volume or
 * brightness steps and which it hands back. The environment's callbacks write into the fixture, so
 * a test reads volumeSteps, brightnessSteps and cancels after handleEdgeScroll returns. A part of
 * a step stays in the manager between calls, so the order of the events within a test matters.
 * Calling reset(), or handling an event with the feature switched off, clears that part.
 */
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;

// One 1440 × 900 display whose interface frame equals its window-server frame flipped.
struct CornerScrollFixture : ::testing::Test {
    // Declared before manager, because its callbacks write here: members are built in this order
    // and destroyed in reverse, so these outlive it.
    std::vector<int> volumeSteps;
    std::vector<int> brightnessSteps;
    int cancels = 0;
    std::optional<bool> natural;
    EdgeScrollManager manager{[this] {
        EdgeScrollManager::Environment env;
        env.displayAt = [](platform::Point q) -> std::optional<EdgeScrollManager::Environment::Located> {
            const platform::Rect frame{{0, 0}, {1440, 900}};
            // Flips y: window-server (1435, 895) becomes (1435, 5), near the bottom of the
            // interface frame.
            const platform::Point p{q.x, 900 - q.y};
            // Two points wider on each side, so x runs from -2 to 1442: 1437 is still on the
            // display and 1445 is not.
            const platform::Rect grown{{-2, -2}, {1444, 904}};
            if (!grown.contains(p)) return std::nullopt;
            return EdgeScrollManager::Environment::Located{{7, "uuid-7", "Main", frame}, p};
        };
        env.isPhysicalWheel = [](const InputEvent& e) { return e.integerField(platform::EventField::scrollWheelEventIsContinuous) == 0; };
        env.stepBrightness = [this](const EdgeScrollManager::Display& d, int step) {
            EXPECT_EQ(d.id, 7u);
            brightnessSteps.push_back(step);
        };
        env.stepVolume = [this](int step) { volumeSteps.push_back(step); };
        env.cancelPendingBrightness = [this] { ++cancels; };
        // Reads the member at the time of the call, so a test can change natural between events
        // without building a new manager.
        env.deviceScrollsNaturally = [this](const InputEvent&) { return natural; };
        return env;
    }()};
    GeneralSettings settings = [] {
        GeneralSettings s;
        s.enableEdgeScrollControl = true;
        s.cornerScroll.bottomRight = EdgeScrollAction::volume;  // window-server bottom right: (1435, 895)
        s.cornerScroll.topRight = EdgeScrollAction::brightness;
        s.cornerScroll.topLeft = EdgeScrollAction::none;
        return s;
    }();

    static InputEvent wheel(platform::Point at, double delta, platform::EventFlags flags = 0) {
        // The continuous field is left alone, and isPhysicalWheel must read it as 0 for these
        // events to count as a wheel.
        auto e = InputEvent::mouse(InputEventType::scrollWheel, at);
        e.setDoubleField(platform::EventField::scrollWheelEventFixedPtDeltaAxis1, delta);
        e.flags = flags;
        return e;
    }
};

TEST_F(CornerScrollFixture, AccumulatesWholeStepsAndDropsReversals) {
    const platform::Point volumeCorner{1435, 895};
    // An event is consumed even when it completes no step: 0.4 and 0.4 make 0.8, and only the
    // third brings 1.2 and one step.
    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, 0.4), settings));
    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, 0.4), settings));
    EXPECT_TRUE(volumeSteps.empty());
    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, 0.4), settings));
    EXPECT_EQ(volumeSteps, (std::vector<int>{1}));

    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, 0.6), settings));
    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, -0.5), settings));  // the reversal discards 0.6
    EXPECT_EQ(volumeSteps.size(), 1u);
    EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, 3), settings));     // one step, the rest dropped
    EXPECT_EQ(volumeSteps, (std::vector<int>{1, 1}));

    // y = 5 flips to 895, the top right corner, so this goes to brightness and leaves volumeSteps
    // alone.
    EXPECT_TRUE(manager.handleEdgeScroll(wheel({1435, 5}, -1), settings));
    EXPECT_EQ(brightnessSteps, (std::vector<int>{-1}));
}

// With natural scrolling on, the server delivers the wheel turned away (up) as a scroll down:
// a corner steps as the hand turned the wheel, as the wheel enhancer reads it.
TEST_F(CornerScrollFixture, NaturalScrollingKeepsTheWheelUpAStepUp) {
    const platform::Point volumeCorner{1435, 895}, brightnessCorner{1435, 5};
    const struct {
        std::optional<bool> natural;
        bool invertDirection;
        double delivered;
        // The sign of delivered, turned once for natural and once more for invertDirection: in the
        // last row -1 becomes +1 and then -1 again.
        int step;
    } rows[] = {
        {true, false, -1, +1},         // wheel up, delivered as down: the volume goes up
        {true, false, +1, -1},         // wheel down
        {false, false, +1, +1},        // the traditional way
        {std::nullopt, false, +1, +1}, // a device without the setting
        {true, true, -1, -1},          // the person's own inversion still applies on top
    };
    for (const auto& row : rows) {
        natural = row.natural;
        settings.cornerScroll.invertDirection = row.invertDirection;
        volumeSteps.clear();
        brightnessSteps.clear();
        EXPECT_TRUE(manager.handleEdgeScroll(wheel(volumeCorner, row.delivered), settings));
        EXPECT_EQ(volumeSteps, (std::vector<int>{row.step})) << "natural " << row.natural.value_or(false) << " delivered " << row.delivered;
        EXPECT_TRUE(manager.handleEdgeScroll(wheel(brightnessCorner, row.delivered), settings));
        EXPECT_EQ(brightnessSteps, (std::vector<int>{row.step})) << "natural " << row.natural.value_or(false) << " delivered " << row.delivered;
        // Clears what the manager carries, so that no row starts as a reversal of the row before
        // it.
        manager.reset();
    }
    // The fixture replaces this callback, so only here is the live environment checked, and only
    // for having one; it is not called.
    EXPECT_TRUE(EdgeScrollManager::Environment::live().deviceScrollsNaturally) << "the live corner asks the pointing devices";
}

TEST_F(CornerScrollFixture, PassesWhatIsNotACornerScroll) {
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({700, 450}, 1), settings));                        // no corner
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({5, 5}, 1), settings));                            // corner without action
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({1435, 895}, 1, platform::EventFlag::command), settings));
    // (1437, 900) flips to (1437, 0), inside the grown rectangle, so displayAt still finds the
    // display.
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({1437, 900}, 1, platform::EventFlag::control), settings));
    // A whole delta of 1, so this adds the one volume step counted at the end.
    EXPECT_TRUE(manager.handleEdgeScroll(wheel({1435, 895}, 1, platform::EventFlag::shift), settings));  // Shift counts not
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({1445, 895}, 1), settings));                       // off the display
    auto continuous = wheel({1435, 895}, 1);
    continuous.setIntegerField(platform::EventField::scrollWheelEventIsContinuous, 1);
    EXPECT_FALSE(manager.handleEdgeScroll(continuous, settings));

    // A half-collected delta is reset once the feature is switched off.
    EXPECT_TRUE(manager.handleEdgeScroll(wheel({1435, 895}, 0.5), settings));
    // A changed copy, so the last call can use the fixture's settings with the feature still on.
    auto off = settings;
    off.enableEdgeScrollControl = false;
    // Taken just before the call, since only the rise caused by switching off is of interest.
    const int before = cancels;
    EXPECT_FALSE(manager.handleEdgeScroll(wheel({1435, 895}, 0.5), off));
    EXPECT_EQ(cancels, before + 1);
    // Had the 0.5 been kept, 0.5 + 0.6 = 1.1 would make a second step; 0.6 alone makes none.
    EXPECT_TRUE(manager.handleEdgeScroll(wheel({1435, 895}, 0.6), settings));
    EXPECT_EQ(volumeSteps.size(), 1u);  // only the step before the reset
}

} // namespace
} // namespace morvane
