#include "../Settings/EnglishInterface.hpp"
#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

class SettingsPanelGuidanceTest : public EnglishInterface {
protected:
    void TearDown() override {
        PermissionManager::shared().setSettingsOpening({});
        EnglishInterface::TearDown();
    }
};

// A test run starts no panel, so each button lands on the window with its steps: the person is
// always told something, in the interface language.
TEST_F(SettingsPanelGuidanceTest, AButtonWithoutAPanelShowsItsSteps) {
    auto alerts = std::make_shared<AlertPresenter>(nullptr);
    SettingsPanelGuidance::install(alerts);
    PermissionManager::shared().openAccessibilitySettings();
    PermissionManager::shared().openSpeechRecognitionSettings();
    const auto open = alerts->openAlerts();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].message, "Turn on the accessibility bus");
    EXPECT_NE(open[0].informativeText.find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string::npos);
    EXPECT_EQ(open[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_NE(open[1].informativeText.find("pocketsphinx-en-us"), std::string::npos);
    // Gone with its presenter: nothing is shown and nothing breaks.
    alerts.reset();
    PermissionManager::shared().openMicrophoneSettings();
}

} // namespace
} // namespace morvane::app
