/*
 * Captures regions of a small two-display desktop and checks single pixels of the resulting image.
 * The fixture builds the same displays, overlapping windows and backgrounds for each test, and the
 * capture object shares that desktop, so windows added or minimized later show up in the next
 * capture. Image coordinates are pixels, so points are multiplied by the scale before they are
 * looked up.
 */
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualScreenCapture.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

// Packed as red, green, blue and alpha from the highest byte down, all fully opaque.
constexpr std::uint32_t red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF;

class ScreenCaptureTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop = VirtualDesktop::create();
        // The displays touch at x = 100 and differ in scale, so an image's size reveals which
        // display's scale was used.
        main = desktop->addDisplay({.bounds = {{0, 0}, {100, 100}}, .backingScale = 2});
        side = desktop->addDisplay({.bounds = {{100, 0}, {100, 100}}, .backingScale = 1});
        pid = desktop->addApplication({.bundleIdentifier = "com.example.paint", .name = "Paint"});
        desktop->addWindow({.ownerPid = pid, .frame = {{10, 10}, {40, 40}}, .colour = red});
        desktop->addWindow({.ownerPid = pid, .frame = {{30, 30}, {40, 40}}, .colour = green}); // in front
        capture = std::make_shared<VirtualScreenCapture>(desktop);
        // Only the side display gets its own background; the main one keeps the default, which
        // makes the two distinguishable in a capture.
        capture->setBackground(side, blue);
    }

    std::shared_ptr<VirtualDesktop> desktop;
    std::shared_ptr<VirtualScreenCapture> capture;
    DisplayID main = 0, side = 0;
    ProcessID pid = 0;
};

TEST_F(ScreenCaptureTest, WindowsPaintTheirColoursInWindowServerOrderOverTheBackground) {
    const auto image = capture->captureRegion({{0, 0}, {80, 80}});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale, 2);
    EXPECT_EQ(image->width, 160);
    EXPECT_EQ(image->height, 160);
    struct Sample {
        Point point; // in points of the region
        std::uint32_t colour;
    };
    for (const Sample s : {Sample{{5, 5}, VirtualScreenCapture::defaultBackground}, Sample{{15, 15}, red},
                           Sample{{35, 35}, green}, Sample{{60, 60}, green}, Sample{{75, 20}, VirtualScreenCapture::defaultBackground}})
        EXPECT_EQ(image->pixel(static_cast<int>(s.point.x * 2), static_cast<int>(s.point.y * 2)), s.colour)
            << s.point.x << "," << s.point.y;
}

TEST_F(ScreenCaptureTest, RegionsAcrossDisplaysUseTheFirstDisplaysScaleAndItsNeighboursBackground) {
    const auto image = capture->captureRegion({{90.5, 0}, {20, 10}}); // made whole: 90...111
    ASSERT_TRUE(image);
    // The region spans 21 whole points, and 21 × 2 = 42 pixels.
    EXPECT_EQ(image->width, 42);
    EXPECT_EQ(image->pixel(2, 2), VirtualScreenCapture::defaultBackground);
    // Pixel 30 lies 15 points into the region, at x = 105, which is on the side display; pixel 2
    // is at x = 91, still on the main one.
    EXPECT_EQ(image->pixel(30, 2), blue);
    // A region that touches no display, or has no width, gives no image.
    EXPECT_FALSE(capture->captureRegion({{500, 500}, {10, 10}}));
    EXPECT_FALSE(capture->captureRegion({{0, 0}, {0, 10}}));
}

TEST_F(ScreenCaptureTest, WithoutTheGrantOnlyTheBackgroundAndOwnWindowsShow) {
    desktop->addApplication({.pid = desktop->ownPid(), .bundleIdentifier = "com.morvane.fenro", .name = "Fenro"});
    desktop->addWindow({.ownerPid = desktop->ownPid(), .frame = {{0, 60}, {20, 20}}, .colour = blue});
    capture->setCaptureAllowed([] { return false; });
    const auto image = capture->captureRegion({{0, 0}, {100, 100}});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(70, 70), VirtualScreenCapture::defaultBackground); // the red window is not shown
    // Pixel (10, 130) is point (5, 65), inside the own window.
    EXPECT_EQ(image->pixel(10, 130), blue);

    // Windows are listed front to back, so the first one is the green window.
    desktop->updateWindow(desktop->windows(pid).front().id, [](VirtualWindow& w) { w.isMinimized = true; });
    // A null check lifts the restriction.
    capture->setCaptureAllowed(nullptr);
    EXPECT_EQ(capture->captureRegion({{0, 0}, {100, 100}})->pixel(70, 70), red); // the green window is minimized
}

} // namespace
} // namespace morvane::platform
