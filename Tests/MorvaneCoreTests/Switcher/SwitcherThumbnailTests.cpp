/*
 * Runs the thumbnail provider against fake capture and icon functions and watches what reaches the
 * callback. A fetch belongs to a session: items are captured or given an icon, and the results
 * arrive while the test runs the main loop. Clearing the session cache makes the session id stale,
 * after which work already started must deliver nothing. The main loop is shared by the process,
 * so it is reset at both ends of the test.
 */
#include "MorvaneCore/EventTap/WindowThumbnailProvider.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace morvane {
namespace {

using Image = WindowThumbnailProvider::Image;

// A square image of one colour, so reading a single pixel tells which source it came from.
Image filled(std::uint32_t pixel, int side = 8) { return {side, side, 1, std::vector<std::uint32_t>(side * side, pixel)}; }

TEST(SwitcherThumbnails, CapturesAtMostFourAtOnceFallsBackToIconsAndDropsStaleSessions) {
    platform::MainLoop::shared().reset();
    // Shared pointers copied into the capture function keep the counters alive for as long as any
    // capture can still run.
    auto inFlight = std::make_shared<std::atomic<int>>(0), most = std::make_shared<std::atomic<int>>(0);
    WindowThumbnailProvider::Operations ops;
    ops.isScreenRecordingGranted = [] { return true; };
    ops.allowInCurrentProcess = [] { return true; };
    ops.captureWindow = [inFlight, most](platform::WindowID id, double w, double h) -> std::optional<Image> {
        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 360);
        const int now = ++*inFlight;
        // Raises the recorded maximum without a lock: a failed exchange reloads the stored value,
        // and the loop ends once that is at least as high.
        for (int seen = *most; now > seen && !most->compare_exchange_weak(seen, now);) {
        }
        // The pause makes captures overlap; without it the limit of four might never be put to the
        // test.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --*inFlight;
        return id == 13 ? filled(0x00000000) : filled(0xFF0000FF); // 13 shows nothing
    };
    ops.windowIcon = [](platform::WindowID id, int) -> std::optional<Image> {
        if (id == 12) return std::nullopt;
        return filled(0x00FF00FF);
    };
    auto provider = WindowThumbnailProvider::make(ops);
    std::vector<WindowSwitcherItem> items;
    for (platform::WindowID id = 1; id <= 10; ++id) items.push_back({.windowID = id, .pid = 5});
    items.push_back({.windowID = 11, .pid = 5, .isMinimized = true});
    items.push_back({.windowID = 12, .pid = 5, .isOnInactiveSpace = true});
    items.push_back({.windowID = 13, .pid = 5});
    items.push_back({.windowID = 0, .pid = 6});
    // Window 1 appears twice, and window 0 belongs to an application without windows.
    items.push_back(items.front());

    const UUID session = provider->beginSession();
    std::map<platform::WindowID, std::uint32_t> delivered;
    provider->fetchThumbnails(items, session, true, 480, [&](platform::WindowID id, const Image& image) { delivered[id] = image.pixel(0, 0); });
    // Twelve deliveries are windows 1 to 11 and 13: window 12 has no icon, and window 0 yields
    // nothing.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return delivered.size() == 12; }, 5));
    EXPECT_LE(most->load(), 4);
    EXPECT_EQ(delivered[1], 0xFF0000FFu);
    EXPECT_EQ(delivered[11], 0x00FF00FFu) << "minimized: the icon";
    EXPECT_FALSE(delivered.contains(12)) << "other space without an icon: nothing";
    EXPECT_EQ(delivered[13], 0x00FF00FFu) << "no visible content: the icon";
    EXPECT_TRUE(provider->cachedThumbnail(1));

    // A cleared session stores and delivers nothing more.
    delivered.clear();
    provider->fetchThumbnails(items, session, true, 480, [&](platform::WindowID id, const Image&) { delivered[id] = 1; });
    provider->clearSessionCache();
    // Running the loop, waiting and draining it again gives captures that had already begun time
    // to finish and post, so an empty map shows that their results were dropped.
    platform::MainLoop::shared().runFor(0.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(delivered.empty()) << "not even the cached images posted before the clear";
    EXPECT_FALSE(provider->cachedThumbnail(1));
    provider->fetchThumbnails(items, session, true, 480, [&](platform::WindowID id, const Image&) { delivered[id] = 2; });
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(delivered.empty()) << "a stale session id fetches nothing";
    // The box is 4:3, and a width of 100 is raised to 160.
    EXPECT_EQ(WindowThumbnailProvider::thumbnailBox(100), (std::pair{160, 120}));
    platform::MainLoop::shared().reset();
}

} // namespace
} // namespace morvane
