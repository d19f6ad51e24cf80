/*
 * Checks a simulated desktop on two points: the front-to-back order shared by listing and
 * hit-testing, and the announcements its changes produce. The tests get a fresh desktop from the
 * fixture, add an application first because a window names its owner by pid, then change the
 * windows and compare the outcome with an exact sequence.
 */
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

class VirtualDesktopTest : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
};

TEST_F(VirtualDesktopTest, WindowsAreOrderedByLayerThenRecency) {
    const ProcessID pid = desktop->addApplication({.bundleIdentifier = "com.example.a", .name = "A"});
    const WindowID back = desktop->addWindow({.ownerPid = pid, .frame = {{0, 0}, {100, 100}}});
    // Layer 3 keeps this window ahead of the one added after it. The other two leave the layer
    // unset, so recency decides between them, newest first.
    const WindowID floating = desktop->addWindow({.ownerPid = pid, .frame = {{0, 0}, {10, 10}}, .layer = 3});
    const WindowID front = desktop->addWindow({.ownerPid = pid, .frame = {{0, 0}, {50, 50}}});
    std::vector<WindowID> order;
    for (const auto& w : desktop->windows()) order.push_back(w.id);
    EXPECT_EQ(order, (std::vector<WindowID>{floating, front, back}));

    EXPECT_EQ(desktop->windowAt({5, 5})->id, floating);
    EXPECT_EQ(desktop->windowAt({20, 20})->id, front);
    // (70, 70) lies outside the 10x10 and 50x50 frames, so the hit falls through to the 100x100
    // window; x = 170 misses all three.
    EXPECT_EQ(desktop->windowAt({70, 70})->id, back);
    EXPECT_FALSE(desktop->windowAt({170, 70}));

    desktop->updateWindow(front, [](VirtualWindow& w) { w.isMinimized = true; });
    EXPECT_EQ(desktop->windowAt({20, 20})->id, back);
}

TEST_F(VirtualDesktopTest, ChangesAreAnnouncedOutsideTheLock) {
    std::vector<DesktopChange> seen;
    desktop->observeChanges([&](const DesktopChange& change) {
        seen.push_back(change);
        (void)desktop->windows(); // reading back from an observer must not deadlock
    });
    const ProcessID pid = desktop->addApplication({.name = "A"});
    const WindowID id = desktop->addWindow({.ownerPid = pid});
    desktop->focusWindow(id);
    desktop->removeWindow(id);
    desktop->terminateApplication(pid);
    using K = DesktopChange::Kind;
    // No loop is run before this comparison, so the changes must have been delivered by now.
    // Removing the focused window gives two of them: the destruction, then a focus change that
    // carries the pid but no window.
    EXPECT_EQ(seen, (std::vector<DesktopChange>{{K::applicationLaunched, pid},
                                                {K::windowCreated, pid, id},
                                                {K::focusedWindowChanged, pid, id},
                                                {K::windowDestroyed, pid, id},
                                                {K::focusedWindowChanged, pid},
                                                {K::applicationTerminated, pid}}));
}

} // namespace
} // namespace morvane::platform
