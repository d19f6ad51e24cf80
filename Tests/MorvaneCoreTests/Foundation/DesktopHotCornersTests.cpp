#include "MorvaneCore/EventTap/DesktopHotCorners.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace morvane {
namespace {

TEST(DesktopHotCorners, KWinScreenEdgeActionsBecomeHotCorners) {
    const auto corners = DesktopHotCorners::parseKWinConfiguration("[Compositing]\nTopLeft=ShowDesktop\n"
                                                                   "[ElectricBorders]\nTopLeft=None\nTopRight=ShowDesktop\n"
                                                                   "BottomLeft = LockScreen\nBottomRight=KRunner\n"
                                                                   "[Effect-overview]\nBorderActivate=7\n");
    const std::map<ScreenCorner, std::int64_t> expected{
        {ScreenCorner::topLeft, 2}, {ScreenCorner::topRight, 4}, {ScreenCorner::bottomLeft, 13}, {ScreenCorner::bottomRight, 2}};
    EXPECT_EQ(corners, expected);
    EXPECT_TRUE(DesktopHotCorners::parseKWinConfiguration("[ElectricBorders]\nTop=ShowDesktop\n").empty()) << "an edge is no corner";
    EXPECT_TRUE(DesktopHotCorners::parseKWinConfiguration("").empty());
    EXPECT_EQ(DesktopHotCorners::parseGSettingsBoolean("true\n"), true);
    EXPECT_EQ(DesktopHotCorners::parseGSettingsBoolean("false"), false);
    EXPECT_EQ(DesktopHotCorners::parseGSettingsBoolean("No such key"), std::nullopt);
}

TEST(DesktopHotCorners, TheDetectorReadsKWinsConfigurationOnKDE) {
    // The test environment points XDG_CONFIG_HOME at a folder of its own.
    const auto kwinrc = platform::SystemInfo::configHome() / "kwinrc";
    ASSERT_TRUE(platform::Files::createDirectories(kwinrc.parent_path()));
    ASSERT_TRUE(platform::Files::replaceAtomically(kwinrc, "[ElectricBorders]\nBottomRight=ShowDesktop\n"));
    const char* before = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string saved = before ? before : "";
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    auto detector = DesktopHotCorners::detector();
    detector.synchronizePreferences();
    const auto bindings = detector.readActiveHotCorners();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].corner, ScreenCorner::bottomRight);
    EXPECT_TRUE(bindings[0].triggersWithoutModifier());
    // A Show Desktop screen edge on a corner that scrolls the volume is a critical conflict, and
    // avoiding it moves the volume to a free corner.
    CornerScrollPreferences scroll;
    scroll.topLeft = scroll.topRight = scroll.bottomLeft = EdgeScrollAction::none;
    scroll.bottomRight = EdgeScrollAction::volume;
    const auto conflicts = HotCornerConflictDetector::detectConflicts(true, scroll, bindings);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].severity, HotCornerConflictSeverity::critical);
    const auto moved = HotCornerConflictDetector::recommendedNonConflictingCorners(scroll, bindings);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->bottomRight, EdgeScrollAction::none);

    // Another desktop has none.
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    detector.synchronizePreferences();
    EXPECT_TRUE(detector.readActiveHotCorners().empty());
    if (before) setenv("XDG_CURRENT_DESKTOP", saved.c_str(), 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
    (void)platform::Files::remove(kwinrc);
}

} // namespace
} // namespace morvane
