/*
 * Checks the device step's logic as plain functions, without a window or a real device. Scroll
 * samples go in and a mouse or touchpad verdict comes out; the demonstration strip turns deltas
 * into a clamped target, which easing then approaches tick by tick. The last test maps process
 * names to the scroll tools people know them by, and also reads the live process list.
 */
#include "MorvaneApp/AppState/OnboardingDeviceSetup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane::app {
namespace {

namespace D = OnboardingDeviceSetup;
using Device = D::Device;
using Sample = D::ScrollSample;

// A sample with only a vertical angle, where 120 is one wheel notch; pixel deltas, the phase and
// the horizontal axis keep their defaults.
Sample wheel(double angleY, double t) { return {.angleY = angleY, .time = t}; }

TEST(OnboardingDeviceSetup, TellsAWheelFromATouchpadByTheDeltas) {
    struct Row {
        const char* name;
        std::vector<Sample> samples;
        Device device;
    };
    // The order of samples matters. Steady 15s are eighths of 120 and pass as a wheel, while -8,
    // -20 and -24 each divide 120 too but vary, which marks a touchpad. After the gap up to 2.0
    // the older samples no longer count, so a single -30 is a wheel again.
    const Row rows[] = {
        {"one notch down", {wheel(-120, 0)}, Device::mouse},
        {"notches both ways, two at once", {wheel(120, 0), wheel(-240, 0.05), wheel(120, 0.1)}, Device::mouse},
        {"a high-resolution wheel's eighth notches", {wheel(15, 0), wheel(15, 0.01), wheel(15, 0.02), wheel(15, 0.03)}, Device::mouse},
        {"a high-resolution wheel mixing whole notches", {wheel(-30, 0), wheel(-120, 0.02), wheel(-30, 0.04)}, Device::mouse},
        {"pixel deltas", {{.angleY = -24, .pixelY = -12, .time = 0}}, Device::touchpad},
        {"a scroll phase", {{.angleY = 0, .hasPhase = true, .time = 0}}, Device::touchpad},
        {"small deltas that are no fraction of a notch", {wheel(-7, 0)}, Device::touchpad},
        {"varying fractions", {wheel(-8, 0), wheel(-20, 0.01), wheel(-24, 0.02)}, Device::touchpad},
        {"both axes at once", {{.angleX = 40, .angleY = -60, .time = 0}}, Device::touchpad},
        {"a wheel after a touchpad pause", {wheel(-8, 0), wheel(-20, 0.01), wheel(-30, 2.0)}, Device::mouse},
        {"a touchpad after a wheel", {wheel(120, 0), wheel(-17, 0.1)}, Device::touchpad},
        {"an empty event keeps the last verdict", {wheel(-7, 0), wheel(0, 0.01)}, Device::touchpad},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(D::classify(row.samples), row.device);
    }
}

TEST(OnboardingDeviceSetup, TheStripMovesFourteenPointsANotchWithinItsRange) {
    struct Row {
        double target, delta;
        bool inverted;
        double expected;
    };
    // A negative delta moves forward by 14 a notch, within 0 to 120: 112 + 14 = 126 is cut to 120,
    // and 60 - 2 * 14 gives 32. A NaN delta leaves the target alone.
    const Row rows[] = {
        {0, -1, false, 14}, {0, 1, false, 0}, {0, 1, true, 14}, {112, -1, false, 120}, {120, -3, false, 120},
        {10, 1, false, 0}, {60, 2, false, 32}, {0, std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(D::stripTarget(row.target, row.delta, row.inverted), row.expected) << row.target << " " << row.delta;
    // The easing lands exactly on the target once within half a point.
    double current = 0;
    int ticks = 0;
    for (D::EaseStep step{0, false}; !step.settled; ++ticks) {
        step = D::easeTowards(current, 42);
        current = step.current;
        // Ends the test if the easing never settles, which would otherwise loop forever.
        ASSERT_LT(ticks, 60);
    }
    EXPECT_EQ(current, 42);
    EXPECT_EQ(D::easeTowards(0, 100), (D::EaseStep{24, false}));
    // The indicator stays in its track at both ends.
    EXPECT_EQ(D::indicatorY(32, 100, 0), 36);
    EXPECT_EQ(D::indicatorY(32, 100, 120), 36 + 92 - 28);
}

TEST(OnboardingDeviceSetup, ListsEachRunningScrollToolOnce) {
    // Repeated processes give one name, daemons appear under their tool's name (ratbagd as Piper),
    // and solaar-helper does not count as Solaar. The result does not follow the order of the
    // processes.
    EXPECT_EQ(D::runningScrollTools({"bash", "imwheel", "imwheel", "ratbagd", "logid", "solaar-helper"}),
              (std::vector<std::string>{"IMWheel", "logiops", "Piper"}));
    EXPECT_TRUE(D::runningScrollTools({"bash", "Xvfb", ""}).empty());
    EXPECT_EQ(D::runningScrollTools({"input-remapper-reader-service"}), (std::vector<std::string>{"Input Remapper"}));
    EXPECT_EQ(D::joinedNames({"IMWheel", "Solaar"}), "IMWheel, Solaar");
    // The live listing reads this process at least.
    const auto live = D::liveProcessNames();
    EXPECT_FALSE(live.empty());
}

} // namespace
} // namespace morvane::app
