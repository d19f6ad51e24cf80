// The walkthrough's permission steps on a desktop where everything is granted already: the steps
// are shown until the person moves on, a step with an instruction to read is never left by
// itself, and the completion is logged with the step a person saw.
#include "KitTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::app {
namespace {

class OnboardingPermissionStepsStayTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override {
        controller_.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }
    OnboardingWindowController& make(bool startsTimers) {
        OnboardingWindowController::Environment env;
        env.defaults = &defaults_;
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [this] { return side_; };
        env.relaunchNeeded = [] { return false; };
        env.touchpadNodesUnreadable = [this] { return touchpadUnreadable_; };
        env.startsTimers = startsTimers;
        controller_ = std::make_unique<OnboardingWindowController>(nullptr, std::move(env));
        return *controller_;
    }
    static OnboardingFlow::InputSide ready() {
        OnboardingFlow::InputSide s;
        s.hasAppState = true;
        s.accessibilityGranted = s.postEventGranted = s.inputMonitoringGranted = true;
        return s;
    }
    morvane::testing::TemporaryDirectory folder_;
    platform::UserDefaults defaults_{"fenro", folder_.path()};
    OnboardingFlow::InputSide side_ = ready();
    bool touchpadUnreadable_ = false;
    std::unique_ptr<OnboardingWindowController> controller_;
};

// Reached with Next from the welcome step, with both grants in place (X11): each permission step
// stays up, green, with its timers running, until Next is pressed.
TEST_F(OnboardingPermissionStepsStayTest, AStepGrantedBeforeItIsShownStaysUntilThePersonMovesOn) {
    auto& c = make(true);
    c.showWindow();
    for (const int step : {1, 2}) {
        c.showStep(step - 1);
        c.showStep(step);
        QTest::qWait(1400);
        EXPECT_EQ(c.currentStepIndex(), step) << "step " << step + 1 << " is not passed over";
        ASSERT_TRUE(c.livePermissionPill());
        EXPECT_EQ(c.livePermissionPill()->label()->text().toStdString(),
                  L10n::tr(step == 1 ? "onboarding.v2.s2.status_granted" : "onboarding.v2.s3.status_granted"));
    }
}

// The touchpad's instruction is on the Input Monitoring step: when the input side becomes ready
// while it is shown, the step waits for the person instead of moving on.
TEST_F(OnboardingPermissionStepsStayTest, TheStepWithTheTouchpadInstructionIsLeftByThePersonAlone) {
    touchpadUnreadable_ = true;
    side_.inputMonitoringGranted = false;
    auto& c = make(false);
    c.showWindow();
    c.showStep(2);
    side_ = ready();
    c.livePermissionTick();
    EXPECT_EQ(c.currentStepIndex(), 2) << "the instruction stays on screen";
    // Without the instruction the same grant moves the walkthrough on.
    touchpadUnreadable_ = false;
    side_.inputMonitoringGranted = false;
    c.showStep(2);
    side_ = ready();
    c.livePermissionTick();
    EXPECT_EQ(c.currentStepIndex(), 3);
}

TEST_F(OnboardingPermissionStepsStayTest, TheCompletionIsLoggedWithTheStepNumberThePersonSaw) {
    auto& c = make(false);
    c.showWindow();
    c.showStep(5);
    FenroLog::clearFlightRecorder();
    c.primaryClicked();
    const auto lines = FenroLog::snapshotFlightRecorder(50);
    const bool found = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("walkthrough completed at step 6") != std::string::npos; });
    EXPECT_TRUE(found) << "the last step is step 6";
}

} // namespace
} // namespace morvane::app
