// The card's grant button and the tray's attention line over a real application state: each opens
// the desktop's panel for the missing grant (its steps where no panel holds it) and watches the
// grants from then on, as the home page's button does.
#include "StatusBarControllerFixture.hpp"

#include "MorvaneCore/EventTap/PermissionManager.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvane::app::testing {
namespace {

class StatusBarPermissionTest : public StatusBarControllerTest {
protected:
    void SetUp() override {
        StatusBarControllerTest::SetUp();
        PermissionManager::shared().setSettingsOpening({.currentDesktop = [] { return std::string(); },
                                                        .installed = [](const std::string&) { return false; },
                                                        .start = {},
                                                        .showGuidance = [this](DesktopSettingsPanels::Panel p) { panels.push_back(p); }});
    }
    void TearDown() override {
        PermissionManager::shared().setSettingsOpening({});
        StatusBarControllerTest::TearDown();
    }
    std::vector<DesktopSettingsPanels::Panel> panels;
};

TEST_F(StatusBarPermissionTest, GrantCommandsOpenTheDesktopsPanelAndWatchTheGrants) {
    env.accessibilityGranted = [] { return false; };
    make();
    state->stopPermissionPolling();
    ASSERT_EQ(controller->currentHeaderRoute(), HeaderActionRoute::grantAccessibility);
    clickCard("status_bar.header.action");
    EXPECT_TRUE(state->hasOpenedAccessibilitySettings);
    EXPECT_TRUE(state->isPermissionPolling());
    EXPECT_EQ(panels, (std::vector{DesktopSettingsPanels::Panel::accessibility}));

    state->stopPermissionPolling();
    controller->fixInputMonitoring();
    settle();
    EXPECT_TRUE(state->hasOpenedInputMonitoringSettings);
    EXPECT_TRUE(state->isPermissionPolling());
    EXPECT_EQ(panels, (std::vector{DesktopSettingsPanels::Panel::accessibility, DesktopSettingsPanels::Panel::inputMonitoring}));
}

} // namespace
} // namespace morvane::app::testing
