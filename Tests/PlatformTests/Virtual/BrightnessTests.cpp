/*
 * Checks that brightness is stored in the desktop's display model and changed from there, both by
 * setter and by key.
 */
#include "Platform/Virtual/VirtualBrightness.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

class BrightnessTest : public testing::VirtualTimeTest {};

TEST_F(BrightnessTest, PerDisplayBrightnessLivesInTheDisplayModel) {
    auto desktop = VirtualDesktop::create();
    const auto builtIn = desktop->addDisplay({.bounds = {{0, 0}, {100, 100}}, .isBuiltIn = true, .brightness = 0.5});
    // No value means the display does not answer brightness requests, which is different from a
    // brightness of 0.
    const auto external = desktop->addDisplay({.bounds = {{100, 0}, {100, 100}}, .brightness = std::nullopt});
    int displayChanges = 0;
    // The comparison adds 1 for a display change and 0 for other kinds.
    desktop->observeChanges([&](const DesktopChange& c) { displayChanges += c.kind == DesktopChange::Kind::displaysChanged; });
    VirtualBrightness brightness(desktop);

    EXPECT_TRUE(brightness.setBrightness(builtIn, 1.4));
    EXPECT_EQ(brightness.brightness(builtIn), 1.0);
    // Read from the model to show that no separate copy is kept.
    EXPECT_EQ(desktop->displays().front().brightness, 1.0);
    EXPECT_EQ(displayChanges, 1);

    // A display that does not answer brightness requests, or one that does not exist.
    EXPECT_FALSE(brightness.brightness(external));
    EXPECT_FALSE(brightness.setBrightness(external, 0.3));
    EXPECT_FALSE(brightness.setBrightness(999, 0.3));

    EXPECT_TRUE(brightness.receiveSystemKey(SystemKey::brightnessDown, true));
    EXPECT_TRUE(brightness.receiveSystemKey(SystemKey::brightnessDown, false));
    // A press takes one sixteenth off 1.0, and the release takes nothing more.
    EXPECT_EQ(brightness.brightness(builtIn), 15.0 / 16.0);
    EXPECT_FALSE(brightness.receiveSystemKey(SystemKey::soundUp, true));
}

} // namespace
} // namespace morvane::platform
