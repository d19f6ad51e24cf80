#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/PointedWindowNode.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane {
namespace {

using platform::AccessibilityElement;

class WindowLookupTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop->install();
        desktop->virtualPermissions()->grant(platform::PermissionKind::accessibility);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        app = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes", .launchDate = 10});
        window = desktop->addWindow({.ownerPid = app, .title = "Notes", .frame = {{100, 100}, {600, 400}}});
        WindowLookup::resetAwakenings();
        monotonicNowSeconds(); // the reference instant of this test's clock readings
    }
    void TearDown() override {
        WindowLookup::resetAwakenings();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    platform::ProcessID app = 0;
    platform::WindowID window = 0;
};

// The virtual desktop's applications refuse the attribute, so every write fails; each attempt is
// a message that takes the application's latency, which tells attempts apart.
TEST_F(WindowLookupTest, ManualAccessibilityIsAttemptedOncePerMinutePerProcess) {
    auto& ax = *desktop->virtualAccessibility();
    ax.setApplicationBehavior(app, {.latency = 0.01});
    const auto attempted = [&](platform::ProcessID pid) {
        const double before = clock().uptime();
        EXPECT_FALSE(WindowLookup::awakenAccessibilityForTesting(pid, 500));
        return clock().uptime() > before;
    };
    EXPECT_TRUE(attempted(app));
    EXPECT_FALSE(attempted(app)); // a failed attempt blocks the next minute too
    clock().advance(59.9);
    EXPECT_FALSE(attempted(app));
    clock().advance(0.2);
    EXPECT_TRUE(attempted(app));
    EXPECT_EQ(WindowLookup::awakeningEntries(), 1u);

    const auto daemon = desktop->addApplication({.bundleIdentifier = "com.example.daemon", .activationPolicy = platform::ActivationPolicy::prohibited});
    ax.setApplicationBehavior(daemon, {.latency = 0.01});
    EXPECT_FALSE(attempted(daemon));
    EXPECT_FALSE(attempted(500));
    EXPECT_FALSE(attempted(0));
    // In a test process the live entry sends nothing.
    clock().advance(61);
    const double before = clock().uptime();
    EXPECT_FALSE(WindowLookup::awakenAccessibility(app, 500));
    EXPECT_EQ(clock().uptime(), before);
}

TEST_F(WindowLookupTest, NodeReadsShareOneWindowListReadFor40Milliseconds) {
    WindowLookupRowCache cache({});
    EXPECT_EQ(cache.cachedOnScreenWindows().size(), 1u);
    clock().advance(0.03);
    cache.cachedOnScreenWindows();
    EXPECT_EQ(cache.reads(), 1u);
    clock().advance(0.02);
    cache.cachedOnScreenWindows();
    EXPECT_EQ(cache.reads(), 2u);

    const auto env = WindowLookupEnvironment::live();
    const auto node = env.read(*desktop->virtualAccessibility()->windowElement(window));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->visible, true);
    EXPECT_EQ(node->id, window);
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(node, false, false));
}

// A window server that tells a generation keeps the list read however old while the generation
// holds, hands it to the next environment's cache as well, and is read again once it changes.
TEST_F(WindowLookupTest, RowsStandWhileTheWindowServerTellsOfNoChange) {
    std::uint64_t generation = 7;
    const auto told = [&generation]() -> std::optional<std::uint64_t> { return generation; };
    WindowLookupRowCache first({}, told);
    ASSERT_EQ(first.cachedOnScreenWindows().size(), 1u);
    clock().advance(5);
    EXPECT_EQ(first.cachedOnScreenWindows().size(), 1u);
    EXPECT_EQ(first.reads(), 1u);

    WindowLookupRowCache second({}, told);
    desktop->addWindow({.ownerPid = app, .title = "Second", .frame = {{800, 100}, {300, 300}}});
    // Not told yet: the list read before still stands, for a new cache too.
    EXPECT_EQ(second.cachedOnScreenWindows().size(), 1u);
    EXPECT_EQ(second.reads(), 0u);
    ++generation;
    EXPECT_EQ(second.cachedOnScreenWindows().size(), 2u);
    EXPECT_EQ(second.reads(), 1u);
    EXPECT_EQ(first.cachedOnScreenWindows().size(), 2u);
    EXPECT_EQ(first.reads(), 1u);

    // A server that cannot tell: 40 ms, as before.
    WindowLookupRowCache untold({}, [] { return std::optional<std::uint64_t>(); });
    untold.cachedOnScreenWindows();
    clock().advance(0.05);
    untold.cachedOnScreenWindows();
    EXPECT_EQ(untold.reads(), 2u);
}

TEST_F(WindowLookupTest, HintFindsTheWindowOnItsEdgeInTheSecondPass) {
    const auto env = WindowLookupEnvironment::live();
    EXPECT_EQ(env.hint({700, 300})->id, window); // the right edge, inside the 2-point margin
    EXPECT_EQ(env.hint({300, 300})->id, window);
    EXPECT_FALSE(env.hint({703, 300}));
    const auto element = *desktop->virtualAccessibility()->windowElement(window);
    const auto inner = desktop->virtualAccessibility()->addElement(element, {.role = "AXGroup", .frame = platform::Rect{{10, 10}, {50, 50}}});
    ASSERT_TRUE(inner);
    EXPECT_EQ(AccessibilityWindowHelper::findWindowElementWalk(*inner, env, nullptr, 12), element);
    EXPECT_EQ(AccessibilityWindowHelper::findWindowElementWalk(*inner, env, nullptr, 0), std::nullopt);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

using Pointed = PointedWindowResult;

TEST_F(WindowLookupTest, PointedWindowResolution) {
    const auto element = *desktop->virtualAccessibility()->windowElement(window);
    const auto env = WindowLookupEnvironment::live();
    const auto resolve = [&](std::optional<platform::Point> p, bool application = false) {
        return resolvePointedWindowNodeGuarded(p, application, env, nullptr);
    };
    EXPECT_EQ(resolve(platform::Point{300, 300}), Pointed::found(element));
    EXPECT_EQ(resolve(platform::Point{701.5, 300}), Pointed::found(element)); // within 2 points
    EXPECT_EQ(resolve(platform::Point{1200, 800}), Pointed::absent());
    EXPECT_EQ(resolve(platform::Point{std::nan(""), 300}),
              Pointed::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"))));
    EXPECT_EQ(resolve(platform::Point{300, 300}, true), Pointed::found(AccessibilityElement::application(app)));
    // The own window is never a target.
    desktop->services().windowServer->registerOwnWindow({.title = "HUD", .frame = {{250, 250}, {200, 200}}, .layer = 0});
    EXPECT_EQ(resolve(platform::Point{300, 300}), Pointed::absent());
    // Without a point: the frontmost application's focused window.
    desktop->activateApplication(app);
    desktop->focusWindow(window);
    EXPECT_EQ(resolve(std::nullopt), Pointed::found(element));
    EXPECT_EQ(AccessibilityWindowHelper::getFocusedWindow(std::nullopt), element);
}

} // namespace
} // namespace morvane
