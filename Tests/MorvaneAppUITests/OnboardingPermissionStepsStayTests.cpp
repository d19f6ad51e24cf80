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
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
        env.now = [this] { return now_; };
        env.inputSide = [this] { return side_; };
        env.relaunchNeeded = [] { return false; };
        env.relaunchSuggested = [this] { return relaunchSuggested_; };
        env.markOpenedAccessibilitySettings = [this] { ++marked_; };
        env.openedInputSettingsBefore = [this] { return openedBefore_; };
        env.returnedFromSettings = [this] { return returned_; };
        env.startPermissionPolling = [this] { ++polls_; };
        env.isRelaunching = [this] { return relaunching_; };
        env.retryListening = [this] {
            ++retries_;
            if (stateDisagrees_) side_.inputMonitoringGranted = side_.engineTapRunning = side_.appStateTapRunning = false;
        };
        env.touchpadNodesUnreadable = [this] { return touchpadUnreadable_; };
        env.startsTimers = startsTimers;
        env.observeStatusChanges = [this](std::function<void()> changed) -> std::function<void()> {
            statusChanged_ = std::move(changed);
            ++observers_;
            return [this] { --observers_; };
        };
        env.readinessSnapshot = [this] { return readiness_; };
        env.openAccessibilitySettings = [this] { ++opened_; };
        env.openInputMonitoringSettings = [this] { ++opened_; };
        env.relaunch = [this](int step) {
            relaunched_.push_back(step);
            return false;
        };
        env.presentWaitHint = [this](const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
                                     std::function<void(int)> answered) {
            hints_.push_back({message, informative, buttons});
            answer_ = std::move(answered);
        };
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
    double now_ = 1'800'000'000.0;
    std::function<void()> statusChanged_;
    int observers_ = 0;
    OnboardingReadinessSnapshot readiness_;
    int opened_ = 0, marked_ = 0;
    bool relaunchSuggested_ = false;
    bool openedBefore_ = false, returned_ = false;
    int polls_ = 0, retries_ = 0;
    bool stateDisagrees_ = false, relaunching_ = false;
    std::vector<int> relaunched_;
    struct Hint {
        std::string message, informative;
        std::vector<std::string> buttons;
    };
    std::vector<Hint> hints_;
    std::function<void(int)> answer_;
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

// Asking for a grant that is not there yet says what to do meanwhile: on the Accessibility step
// the plain hint (its second button restarts), on the input step the restart hint (restart, open
// the desktop's settings, later).
TEST_F(OnboardingPermissionStepsStayTest, AskingForAMissingGrantShowsTheWaitForPermissionHint) {
    side_.accessibilityGranted = false;
    auto& c = make(false);
    c.showWindow();
    c.showStep(1);
    c.primaryClicked();
    EXPECT_EQ(opened_, 1);
    ASSERT_EQ(hints_.size(), 1u);
    EXPECT_EQ(hints_[0].message, L10n::tr("onboarding.step1.wait_hint_title"));
    EXPECT_EQ(hints_[0].informative, L10n::tr("onboarding.step1.wait_auth_hint"));
    EXPECT_EQ(hints_[0].buttons, (std::vector<std::string>{L10n::tr("common.confirm"), L10n::tr("permission.relaunch.btn_already_granted")}));
    answer_(1);
    EXPECT_EQ(relaunched_, std::vector<int>{1});
    EXPECT_EQ(c.currentStepIndex(), 1) << "the step does not change";

    side_ = ready();
    side_.inputMonitoringGranted = false;
    side_.engineTapRunning = side_.appStateTapRunning = false;
    c.showStep(2);
    c.primaryClicked();
    ASSERT_EQ(hints_.size(), 2u);
    EXPECT_EQ(hints_[1].informative, L10n::tr("onboarding.v2.wait_hint.relaunch_message"));
    ASSERT_EQ(hints_[1].buttons.size(), 3u);
    EXPECT_EQ(hints_[1].buttons[0], L10n::tr("permission.relaunch.btn"));
    answer_(1);
    EXPECT_EQ(opened_, 3) << "its second button opens the settings again";
    answer_(2);
    EXPECT_EQ(relaunched_, std::vector<int>{1}) << "Later does nothing";

    // Not shown while the window is hidden.
    c.window()->hide();
    c.primaryClicked();
    EXPECT_EQ(hints_.size(), 2u);
}

// On the Accessibility step, a grant still missing where a restart is the likely fix (the person
// came back from the settings opened for it, or the grants are stale) opens the settings no more:
// the visit is noted and the hint offers the restart first, the settings second.
TEST_F(OnboardingPermissionStepsStayTest, AGrantMissingWhereARestartIsTheLikelyFixOffersTheRestartFirst) {
    side_.accessibilityGranted = false;
    auto& c = make(false);
    c.showWindow();
    c.showStep(1);
    struct Case {
        bool suggested;
        int opens, marks;
        const char* informative;
        std::size_t buttons;
    } const cases[] = {{false, 1, 0, "onboarding.step1.wait_auth_hint", 2}, {true, 0, 1, "onboarding.v2.wait_hint.relaunch_message", 3}};
    for (const auto& k : cases) {
        relaunchSuggested_ = k.suggested;
        opened_ = marked_ = 0;
        hints_.clear();
        c.primaryClicked();
        EXPECT_EQ(opened_, k.opens) << k.suggested;
        EXPECT_EQ(marked_, k.marks) << k.suggested;
        EXPECT_EQ(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey), 1);
        ASSERT_EQ(hints_.size(), 1u);
        EXPECT_EQ(hints_[0].informative, L10n::tr(k.informative)) << k.suggested;
        ASSERT_EQ(hints_[0].buttons.size(), k.buttons) << k.suggested;
    }
    EXPECT_EQ(hints_[0].buttons[0], L10n::tr("permission.relaunch.btn"));
    answer_(1);
    EXPECT_EQ(opened_, 1) << "its second button opens the Accessibility settings";
    answer_(0);
    EXPECT_EQ(relaunched_, std::vector<int>{1});
    EXPECT_EQ(c.currentStepIndex(), 1);
}

// What each permission step counts as "a restart is the likely fix": on the Accessibility step the
// recovery state's suggestion, on the input step a needed relaunch or a return from the input
// settings opened before. Its pill says so and the restart button leads.
TEST_F(OnboardingPermissionStepsStayTest, EachPermissionStepSaysARestartIsNeededByItsOwnRule) {
    auto& c = make(false);
    c.showWindow();
    struct Case {
        int step;
        bool suggested, openedBefore, returned, needsRelaunch;
    } const cases[] = {
        {1, false, false, false, false}, {1, true, false, false, true}, {1, false, true, true, false},
        {2, false, false, false, false}, {2, true, false, false, false}, {2, false, true, false, false}, {2, false, true, true, true},
    };
    for (const auto& k : cases) {
        side_ = ready();
        (k.step == 1 ? side_.accessibilityGranted : side_.inputMonitoringGranted) = false;
        side_.engineTapRunning = side_.appStateTapRunning = false;
        relaunchSuggested_ = k.suggested, openedBefore_ = k.openedBefore, returned_ = k.returned;
        c.showStep(0);
        c.showStep(k.step);
        const std::string prefix = k.step == 1 ? "onboarding.v2.s2." : "onboarding.v2.s3.";
        const std::string expected = prefix + (k.needsRelaunch ? "status_needs_relaunch" : "status_waiting");
        const auto where = ::testing::Message() << "step " << k.step << " suggested " << k.suggested << " opened " << k.openedBefore << " returned " << k.returned;
        EXPECT_EQ(c.livePermissionPill()->label()->text().toStdString(), L10n::tr(expected)) << where;
        EXPECT_EQ(c.liveRelaunchButton()->kind(), k.needsRelaunch ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary) << where;
        EXPECT_EQ(c.liveRelaunchButton()->isHidden(), k.step == 1 && !k.needsRelaunch) << where;
    }
}

// A grant seen on a permission step is handed to the application state first (it checks, applies
// listening and refreshes its status); on the input step the walkthrough moves on only when the
// input side is still ready after that, and otherwise shows the status again and keeps its place.
TEST_F(OnboardingPermissionStepsStayTest, AGrantIsCheckedByTheApplicationStateBeforeTheStepMovesOn) {
    side_.inputMonitoringGranted = side_.engineTapRunning = side_.appStateTapRunning = false;
    auto& c = make(false);
    c.showWindow();
    c.showStep(2);
    (void)defaults_.setInteger(OnboardingFlow::resumeStepDefaultsKey, 2);
    side_ = ready();
    stateDisagrees_ = true;
    c.livePermissionTick();
    EXPECT_EQ(retries_, 1);
    EXPECT_EQ(c.currentStepIndex(), 2) << "the state no longer agrees: nothing advances";
    EXPECT_EQ(c.livePermissionPill()->label()->text().toStdString(), L10n::tr("onboarding.v2.s3.status_waiting"));
    EXPECT_EQ(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey), 2);
    stateDisagrees_ = false;
    side_ = ready();
    c.livePermissionTick();
    EXPECT_EQ(retries_, 2);
    EXPECT_EQ(c.currentStepIndex(), 3);
    EXPECT_FALSE(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey).has_value());
    // The Accessibility step hands its grant over the same way.
    side_.accessibilityGranted = false;
    c.showStep(1);
    side_ = ready();
    c.livePermissionTick();
    EXPECT_EQ(retries_, 3);
    EXPECT_EQ(c.currentStepIndex(), 3);
}

// While a restart is under way (started from the hint, the banner or the finish page), a
// permission step shown or refreshed meanwhile offers no second one: its restart button is
// disabled and says it is restarting.
TEST_F(OnboardingPermissionStepsStayTest, AStepShownWhileRestartingOffersNoSecondRestart) {
    side_.inputMonitoringGranted = side_.engineTapRunning = side_.appStateTapRunning = false;
    auto& c = make(false);
    c.showWindow();
    relaunching_ = true;
    c.showStep(2);
    ASSERT_FALSE(c.liveRelaunchButton()->isHidden());
    EXPECT_FALSE(c.liveRelaunchButton()->isEnabled());
    EXPECT_EQ(c.liveRelaunchButton()->text().toStdString(), L10n::tr("permission.relaunch.btn_restarting"));
    relaunching_ = false;
    c.updateLivePermissionStatus(2);
    EXPECT_TRUE(c.liveRelaunchButton()->isEnabled()) << "the restart that did not happen gives the button back";
    EXPECT_EQ(c.liveRelaunchButton()->text().toStdString(), L10n::tr("permission.relaunch.btn_already_granted"));
}

// On the input step, a person who opened the desktop's settings before and has come back from
// them is not sent there again: the grant is polled for and the hint says what to do meanwhile.
// Before they came back, the settings open again.
TEST_F(OnboardingPermissionStepsStayTest, BackFromSettingsOpenedBeforeTheInputStepWaitsInsteadOfOpeningThemAgain) {
    side_ = ready();
    side_.inputMonitoringGranted = false;
    side_.engineTapRunning = side_.appStateTapRunning = false;
    auto& c = make(false);
    c.showWindow();
    c.showStep(2);
    struct Case {
        bool openedBefore, returned;
        int opens, polls;
    } const cases[] = {{false, false, 1, 0}, {true, false, 1, 0}, {true, true, 0, 1}, {false, true, 1, 0}};
    for (const auto& k : cases) {
        openedBefore_ = k.openedBefore, returned_ = k.returned;
        opened_ = polls_ = 0;
        hints_.clear();
        c.primaryClicked();
        EXPECT_EQ(opened_, k.opens) << k.openedBefore << k.returned;
        EXPECT_EQ(polls_, k.polls) << k.openedBefore << k.returned;
        EXPECT_EQ(hints_.size(), 1u) << "the hint shows in every case";
        EXPECT_EQ(c.currentStepIndex(), 2);
    }
}

// The timers of the controller that would wake a walkthrough left waiting: any repeating one, and
// the single-shot ones armed.
struct ArmedTimers {
    int repeating = 0, singleShot = 0;
};
ArmedTimers armedTimers(const QObject& controller) {
    ArmedTimers armed;
    for (const auto* timer : controller.findChildren<QTimer*>()) {
        if (!timer->isActive()) continue;
        (timer->isSingleShot() ? armed.singleShot : armed.repeating) += 1;
    }
    return armed;
}

// Waiting at a permission step, the walkthrough polls nothing: a grant is taken from the status
// change it is told of (and moves the page on), the relaunch button and the rescue card's border
// come with one single-shot timer each at their times, and nothing is observed once the window
// closes.
TEST_F(OnboardingPermissionStepsStayTest, APermissionStepWaitsOnStatusChangesAndItsRevealTimesNotOnAPoll) {
    side_ = ready();
    side_.accessibilityGranted = false;
    auto& c = make(true);
    c.showWindow();
    ASSERT_EQ(observers_, 1);
    ASSERT_TRUE(statusChanged_);
    c.showStep(1);
    EXPECT_EQ(armedTimers(c).repeating, 0) << "no poll while the step waits";
    EXPECT_EQ(armedTimers(c).singleShot, 1) << "the relaunch button's reveal";
    EXPECT_TRUE(c.liveRelaunchButton()->isHidden());
    // Eight seconds on, the reveal comes (its timer's run is the tick and the next arming).
    now_ += 8.1;
    c.livePermissionTick();
    EXPECT_FALSE(c.liveRelaunchButton()->isHidden());
    now_ += 2;
    c.livePermissionTick();
    EXPECT_EQ(c.livePermissionPill()->label()->text().toStdString(), L10n::tr("onboarding.v2.s2.status_waiting"));

    // Nothing changed: a told change repaints nothing new and stays.
    statusChanged_();
    EXPECT_EQ(c.currentStepIndex(), 1);
    // The grant arrives with its status change: green, and on to the device step.
    side_ = ready();
    statusChanged_();
    EXPECT_EQ(c.livePermissionPill()->label()->text().toStdString(), L10n::tr("onboarding.v2.s2.status_granted"));
    EXPECT_TRUE(c.isAutoAdvanceScheduled());
    // Its short delay, on a build that may run many times slower (a sanitizer's).
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.currentStepIndex() == 3; }, 5000)) << "step " << c.currentStepIndex();
    EXPECT_EQ(armedTimers(c).repeating, 0);

    // Granted on entry, nothing is to come: no timer at all.
    c.showStep(1);
    EXPECT_EQ(armedTimers(c).singleShot + armedTimers(c).repeating, 0);
    c.window()->close();
    EXPECT_EQ(observers_, 0) << "a closed walkthrough observes nothing";
}

// The finish step's readiness list follows the status and configuration changes it is told of,
// without a timer.
TEST_F(OnboardingPermissionStepsStayTest, TheReadinessListFollowsToldChangesWithoutATimer) {
    readiness_.config = AppConfig::makeFactoryDefault();
    readiness_.enabled = readiness_.accessibility = readiness_.inputMonitoring = readiness_.gesturesRunning = readiness_.trackpadRunning = true;
    auto& c = make(true);
    c.showWindow();
    c.showStep(5);
    // The window's activation reads the list too: it is let happen first.
    (void)QTest::qWaitForWindowActive(c.window(), 1000);
    QTest::qWait(200);
    ASSERT_FALSE(c.readinessLabels().empty());
    const auto gestures = [&] { return c.window()->findChild<KitLabel*>(QStringLiteral("onboarding.readiness.gestures"))->text(); };
    EXPECT_EQ(gestures(), QStringLiteral("✓ Global gestures — Running"));
    EXPECT_EQ(armedTimers(c).repeating, 0);
    readiness_.enabled = false;
    QTest::qWait(900);
    EXPECT_EQ(gestures(), QStringLiteral("✓ Global gestures — Running")) << "nothing is polled";
    statusChanged_();
    EXPECT_EQ(gestures(), QStringLiteral("• Global gestures — Gestures paused"));
}

} // namespace
} // namespace morvane::app
