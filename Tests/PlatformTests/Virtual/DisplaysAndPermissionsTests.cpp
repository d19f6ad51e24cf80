/*
 * Covers the services a virtual desktop hands out for displays and permissions, and how a set of
 * services is installed for the process. Display announcements and asynchronous permission answers
 * arrive only when the main loop runs. Installed services share ownership of their desktop, so
 * replacing them can end its life.
 */
#include "Platform/Displays.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

class DisplaysTest : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
    Displays& displays() { return *desktop->services().displays; }
};

TEST_F(DisplaysTest, ScreensFlipAroundTheMainDisplayAndChangesAreAnnounced) {
    int changes = 0;
    displays().observeScreenParameters([&] { ++changes; });
    EXPECT_TRUE(displays().screens().empty());
    // Without displays the main display reads as 0 instead of failing.
    EXPECT_EQ(displays().mainDisplayID(), 0u);

    const DisplayID main = desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}});
    const DisplayID above = desktop->addDisplay({.bounds = {{0, -1080}, {1920, 1080}}});
    EXPECT_EQ(changes, 0);
    loop().runUntilIdle();
    // Each added display is announced on its own; the two are not merged although both were
    // waiting for the loop.
    EXPECT_EQ(changes, 2);

    const auto screens = displays().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].displayID, main);
    // The model measures y downwards from the top of the main display, screens measure it upwards
    // from its bottom. The display at y -1080 with height 1080 lands at 1080 - (-1080) - 1080 =
    // 1080.
    EXPECT_EQ(screens[1].frame, (Rect{{0, 1080}, {1920, 1080}}));
    EXPECT_EQ(displays().activeDisplays(), (std::vector{main, above}));

    desktop->removeDisplay(above);
    loop().runUntilIdle();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(displays().isOnline(above));
    EXPECT_FALSE(displays().displayUUID(above));
    EXPECT_TRUE(displays().displayUUID(main));
}

class PermissionsTest : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
    VirtualPermissions& permissions() { return *desktop->virtualPermissions(); }
};

// The steps depend on each other: a revoked permission is denied, and a denied one is not prompted
// for again until `reset`.
TEST_F(PermissionsTest, GrantRevokeResetAndPrompts) {
    EXPECT_FALSE(permissions().isGranted(PermissionKind::accessibility));
    EXPECT_FALSE(permissions().request(PermissionKind::accessibility)); // prompt, nobody answers
    permissions().grant(PermissionKind::accessibility);
    EXPECT_TRUE(permissions().isGranted(PermissionKind::accessibility));
    permissions().revoke(PermissionKind::accessibility);
    EXPECT_EQ(permissions().status(PermissionKind::accessibility), AuthorizationStatus::denied);
    permissions().setPromptAnswer(PermissionKind::accessibility, AuthorizationStatus::authorized);
    EXPECT_FALSE(permissions().request(PermissionKind::accessibility)); // a denied grant is not asked again
    permissions().reset(PermissionKind::accessibility);
    EXPECT_TRUE(permissions().request(PermissionKind::accessibility));
    // All three requests count, including the unanswered one and the one that raised no prompt.
    // `reset` does not clear the count.
    EXPECT_EQ(permissions().requestCount(PermissionKind::accessibility), 3);
}

TEST_F(PermissionsTest, AsynchronousRequestsCompleteOnTheMainLoop) {
    permissions().setPromptAnswer(PermissionKind::microphone, AuthorizationStatus::denied);
    std::optional<AuthorizationStatus> answer;
    permissions().requestAuthorization(PermissionKind::microphone, [&](AuthorizationStatus s) { answer = s; });
    // The answer is already set up, but the callback must not run inside the request.
    EXPECT_FALSE(answer);
    loop().runUntilIdle();
    EXPECT_EQ(answer, AuthorizationStatus::denied);
}

TEST(PlatformInstallTest, InstallingReplacesAndReadersKeepTheirSnapshot) {
    EXPECT_NE(platform::services(), nullptr);
    auto first = VirtualDesktop::create();
    first->install();
    // Holding the returned pointer keeps this set usable after another one is installed.
    auto snapshot = platform::services();
    EXPECT_EQ(snapshot->workspace, first->services().workspace);

    // A weak pointer, so the test does not itself keep the second desktop alive.
    std::weak_ptr<VirtualDesktop> second;
    {
        auto desktop = VirtualDesktop::create();
        desktop->install();
        second = desktop;
    }
    ASSERT_FALSE(second.expired()); // the installed services keep their desktop
    EXPECT_EQ(platform::services()->workspace, second.lock()->services().workspace);
    EXPECT_EQ(snapshot->workspace, first->services().workspace);
    // Installing an empty set releases the last owner of the second desktop, which therefore
    // expires.
    platform::install({});
    EXPECT_EQ(platform::services()->workspace, nullptr);
    EXPECT_TRUE(second.expired());
}

} // namespace
} // namespace morvane::platform
