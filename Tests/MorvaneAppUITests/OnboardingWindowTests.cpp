#include "KitTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Onboarding/GuidedGestureMissionView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/UI/Onboarding/WelcomeGestureStageView.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using StepState = OnboardingStepPillButton::StepState;

QString tr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

struct Calls {
    int spotlight = 0, settings = 0, gestureSettings = 0, accessibility = 0, inputMonitoring = 0, relaunches = 0;
    std::vector<AppLanguage> stored;
};

class OnboardingWindowTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override {
        controller_.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }
    OnboardingWindowController& make(bool startsTimers = false) {
        controller_ = std::make_unique<OnboardingWindowController>(nullptr, environment(startsTimers));
        return *controller_;
    }
    OnboardingWindowController::Environment environment(bool startsTimers = false) {
        OnboardingWindowController::Environment env;
        env.defaults = &defaults_;
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [this] { return side_; };
        env.relaunchNeeded = [this] { return relaunchNeeded_; };
        env.openAccessibilitySettings = [this] { ++calls_.accessibility; };
        env.openInputMonitoringSettings = [this] { ++calls_.inputMonitoring; };
        env.openSettings = [this] { ++calls_.settings; };
        env.openGestureSettings = [this] { ++calls_.gestureSettings; };
        env.showSpotlight = [this] { ++calls_.spotlight; };
        env.relaunch = [this](int) { ++calls_.relaunches; return false; };
        env.storeLanguage = [this](AppLanguage l) { calls_.stored.push_back(l); };
        env.startsTimers = startsTimers;
        return env;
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
    bool relaunchNeeded_ = false;
    Calls calls_;
    std::unique_ptr<OnboardingWindowController> controller_;
};

TEST_F(OnboardingWindowTest, ChromeOfTheWelcomeStep) {
    auto& c = make();
    c.showWindow();
    QWidget* w = c.window();
    // 820 × 600, or what the screen has room for with the window manager's frame (the test
    // screen is 800 wide).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->size(), fitWindowToArea(QSize(820, 600), QSize(760, 560), area).geometry.size());
    EXPECT_EQ(w->windowTitle(), tr("onboarding.title"));
    EXPECT_EQ(c.stepCounterLabel()->text(), QStringLiteral("Step 1 of 6"));
    ASSERT_EQ(c.navButtons().size(), 6u);
    EXPECT_EQ(c.navButtons()[0]->text(), QStringLiteral("1. Meet Fenro"));
    EXPECT_EQ(c.navButtons()[5]->toolTip(), QStringLiteral("6/6 \u00B7 Ready to Go"));
    EXPECT_EQ(c.navButtons()[0]->stepState(), StepState::current);
    EXPECT_EQ(c.navButtons()[1]->stepState(), StepState::upcoming);
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("onboarding.step_pill.3")));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("onboarding.language_switcher")));
    EXPECT_TRUE(c.backButton()->isHidden());
    EXPECT_FALSE(c.skipButton()->isHidden());
    EXPECT_TRUE(c.directSetupButton()->isHidden());
    EXPECT_EQ(c.primaryButton()->text(), tr("onboarding.v2.s1.btn_start"));
    EXPECT_TRUE(c.globalPermissionBanner()->isHidden());
    // The primary button's right edge sits 28 from the window's, 16 above its bottom.
    EXPECT_EQ(c.primaryButton()->geometry().right() + 1, w->width() - 28);
    EXPECT_EQ(c.primaryButton()->geometry().bottom() + 1, w->height() - 16);
    EXPECT_EQ(c.skipButton()->geometry().left(), 28);
    // Five language items and the current one chosen.
    EXPECT_EQ(c.languagePopup()->count(), 5);
    EXPECT_EQ(c.languagePopup()->currentData().toString(), QStringLiteral("en"));
}

TEST_F(OnboardingWindowTest, PillsNextAndBackMoveBetweenStepsAndTheBarFollows) {
    auto& c = make();
    c.showWindow();
    QTest::mouseClick(c.navButtons()[5], Qt::LeftButton);
    EXPECT_EQ(c.currentStepIndex(), 5) << "any pill jumps without checks";
    EXPECT_EQ(c.navButtons()[2]->stepState(), StepState::done);
    EXPECT_TRUE(c.skipButton()->isHidden());
    EXPECT_EQ(c.primaryButton()->text(), tr("onboarding.v2.s6.btn_finish"));
    QTest::mouseClick(c.backButton(), Qt::LeftButton);
    EXPECT_EQ(c.currentStepIndex(), 4);
    EXPECT_FALSE(c.directSetupButton()->isHidden());
    EXPECT_EQ(c.primaryButton()->text(), tr("onboarding.next") + QStringLiteral(" \u279C"));
    c.showStep(9);
    EXPECT_EQ(c.currentStepIndex(), 5);
    c.showStep(-3);
    EXPECT_EQ(c.currentStepIndex(), 0);
    // Next walks the pills in order: from the Accessibility step, input side ready or not, to the
    // input step (never over it, to be seen only through Back), then on to the device step.
    c.showStep(1);
    c.primaryClicked();
    EXPECT_EQ(c.currentStepIndex(), 2);
    c.primaryClicked();
    EXPECT_EQ(c.currentStepIndex(), 3);
    QTest::mouseClick(c.backButton(), Qt::LeftButton);
    EXPECT_EQ(c.currentStepIndex(), 2);
    // Without Accessibility it stores the step and opens the settings, staying.
    side_.accessibilityGranted = false;
    c.showStep(1);
    c.primaryClicked();
    EXPECT_EQ(c.currentStepIndex(), 1);
    EXPECT_EQ(calls_.accessibility, 1);
    EXPECT_EQ(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey), 1);
}

// Return presses the button that has the focus, or Next where none has it, one step at a time and
// at once; a window-wide Return shortcut pressed Next whatever had the focus.
TEST_F(OnboardingWindowTest, ReturnActsOnceOnTheFocusedButtonOrOnNext) {
    auto& c = make();
    c.showWindow();
    const auto returnOn = [&](QWidget* focus) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
    };
    returnOn(c.primaryButton());
    EXPECT_EQ(c.currentStepIndex(), 1);
    returnOn(c.primaryButton());
    EXPECT_EQ(c.currentStepIndex(), 2);
    returnOn(c.backButton());
    EXPECT_EQ(c.currentStepIndex(), 1);
    // Nothing focused that takes Return: the window's default, Next.
    returnOn(c.window());
    EXPECT_EQ(c.currentStepIndex(), 2);
    EXPECT_FALSE(OnboardingFlow::isCompleted(defaults_));
    returnOn(c.skipButton());
    EXPECT_TRUE(OnboardingFlow::isCompleted(defaults_));
    EXPECT_FALSE(c.window()->isVisible());
    EXPECT_EQ(calls_.spotlight, 1);
}

TEST_F(OnboardingWindowTest, SkipAndDirectSetupCompleteTheWalkthrough) {
    auto& c = make();
    c.showWindow();
    ASSERT_TRUE(defaults_.setInteger(OnboardingFlow::resumeStepDefaultsKey, 2));
    QTest::mouseClick(c.skipButton(), Qt::LeftButton);
    EXPECT_TRUE(OnboardingFlow::isCompleted(defaults_));
    EXPECT_EQ(defaults_.doubleValue(OnboardingFlow::completedAtDefaultsKey), std::optional<double>(1'800'000'000.0));
    EXPECT_FALSE(defaults_.contains(OnboardingFlow::resumeStepDefaultsKey));
    EXPECT_FALSE(c.window()->isVisible());
    EXPECT_FALSE(c.isVisible()) << "a later start of the program opens the settings, not the guide";
    EXPECT_EQ(calls_.spotlight, 1);

    c.showWindow();
    EXPECT_TRUE(c.isVisible());
    c.showStep(3);
    QTest::mouseClick(c.directSetupButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.spotlight, 1) << "no spotlight";
    EXPECT_EQ(calls_.gestureSettings, 1);
    EXPECT_FALSE(c.window()->isVisible());
}

TEST_F(OnboardingWindowTest, TheStoredStepIsResumedWhenTheWindowOpens) {
    ASSERT_TRUE(defaults_.setInteger(OnboardingFlow::resumeStepDefaultsKey, 1));
    auto& c = make();
    c.showWindow();
    EXPECT_EQ(c.currentStepIndex(), 3) << "everything granted: on to the device step";
    EXPECT_FALSE(defaults_.contains(OnboardingFlow::resumeStepDefaultsKey));
    // Closed on a step and opened again in the same process: the step shown last.
    c.showStep(4);
    c.window()->close();
    c.showWindow();
    EXPECT_EQ(c.currentStepIndex(), 4);
}

TEST_F(OnboardingWindowTest, TheBannerShowsFromTheDeviceStepWhileInputDoesNotReachTheProgram) {
    side_.inputMonitoringGranted = false;
    auto& c = make();
    c.showWindow();
    c.showStep(2);
    EXPECT_TRUE(c.globalPermissionBanner()->isHidden()) << "never on the permission steps";
    c.showStep(5);
    ASSERT_FALSE(c.globalPermissionBanner()->isHidden());
    EXPECT_EQ(c.globalPermissionBanner()->text(), tr("onboarding.perm.banner"));
    QTest::mouseClick(c.globalPermissionBanner(), Qt::LeftButton);
    EXPECT_EQ(calls_.inputMonitoring, 1);
    EXPECT_EQ(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey), 2);
    relaunchNeeded_ = true;
    side_.inputMonitoringGranted = true;
    c.refreshGlobalPermissionBanner();
    EXPECT_EQ(c.globalPermissionBanner()->text(), tr("permission.relaunch.btn"));
    QTest::mouseClick(c.globalPermissionBanner(), Qt::LeftButton);
    EXPECT_EQ(calls_.relaunches, 1);
    // On the device step the bar between Skip and the direct-setup button is wide enough here.
    c.showStep(3);
    const QRect banner = c.globalPermissionBanner()->geometry();
    if (!c.globalPermissionBanner()->isHidden()) {
        EXPECT_GE(banner.left(), c.skipButton()->geometry().right());
        EXPECT_LE(banner.right(), c.directSetupButton()->geometry().left());
    }
}

TEST_F(OnboardingWindowTest, ChoosingALanguageStoresItAndRebuildsTheTexts) {
    auto& c = make();
    c.showWindow();
    const int zh = c.languagePopup()->findData(QStringLiteral("zh-Hans"));
    ASSERT_GE(zh, 0);
    c.languageChosen(zh);
    ASSERT_EQ(calls_.stored.size(), 1u);
    EXPECT_EQ(calls_.stored[0], AppLanguage::zhHans);
    EXPECT_EQ(c.navButtons()[0]->text(), QStringLiteral("1. ") + tr("onboarding.v2.nav.step1"));
    EXPECT_TRUE(c.navButtons()[0]->text().contains(QStringLiteral("认识")));
    EXPECT_EQ(c.window()->windowTitle(), tr("onboarding.title"));
    c.languageChosen(-1);
    EXPECT_EQ(calls_.stored.size(), 1u) << "no selection changes nothing";
}

TEST(OnboardingStepPill, ColoursByStateAppearanceAndContrast) {
    using Pill = OnboardingStepPillButton;
    const Appearance light{false, false}, dark{true, false}, contrast{false, true};
    EXPECT_EQ(Pill::colors(StepState::current, dark).background, ModernTheme::accentBlue().withAlpha(0.22));
    EXPECT_EQ(Pill::colors(StepState::current, light).border, ModernTheme::accentBlue().withAlpha(0.42));
    EXPECT_DOUBLE_EQ(Pill::colors(StepState::current, contrast).borderWidth, 1);
    EXPECT_DOUBLE_EQ(Pill::colors(StepState::done, light).borderWidth, 0.5);
    EXPECT_DOUBLE_EQ(Pill::colors(StepState::done, contrast).borderWidth, 1);
    EXPECT_EQ(Pill::colors(StepState::done, light).content, ModernTheme::accentGreenText());
    EXPECT_DOUBLE_EQ(Pill::colors(StepState::upcoming, contrast).borderWidth, 0);
    EXPECT_EQ(Pill::colors(StepState::upcoming, dark).background, KitColor::white(0.06));
    EXPECT_EQ(Pill::colors(StepState::upcoming, light).background, KitColor::black(0.045));
}

TEST(WrappingStatusPill, OneLineIsACapsuleAndWrappedTextPutsTheDotAtTheTop) {
    const auto one = WrappingStatusPillView::layout({300, 28}, 16, 20);
    EXPECT_DOUBLE_EQ(one.cornerRadius, 14);
    EXPECT_EQ(one.dot, QRectF(10, 11, 6, 6));
    EXPECT_EQ(one.label, QRectF(22, 6, 268, 16));
    const auto wrapped = WrappingStatusPillView::layout({200, 50}, 40, 20);
    EXPECT_DOUBLE_EQ(wrapped.cornerRadius, 10);
    EXPECT_EQ(wrapped.dot, QRectF(10, 10, 6, 6));
    EXPECT_EQ(wrapped.label, QRectF(22, 5, 168, 40));
    EXPECT_DOUBLE_EQ(WrappingStatusPillView::layout({40, 28}, 16, 20).label.width(), 60) << "a narrow pill keeps 60 for its label";
}

TEST(SystemToggleGuide, TheSwitchFollowsTheLoopUntilThePermissionIsGranted) {
    using View = SystemToggleGuideAnimationView;
    struct Row {
        double t, h;
    };
    for (const Row& row : {Row{0, 0}, Row{0.69, 0}, Row{0.975, 0.5}, Row{1.25, 1}, Row{2.0, 1}, Row{2.5, 0.5}, Row{2.7, 0}, Row{2.8, 0}})
        EXPECT_NEAR(View::switchPosition(row.t, false), row.h, 1e-9) << row.t;
    // The still frame of a test process: a little over half way on, below the glow's 0.85.
    EXPECT_NEAR(View::switchPosition(1.0, false), 0.568, 1e-3);
    for (double t : {0.0, 1.0, 2.5}) EXPECT_EQ(View::switchPosition(t, true), 1) << "granted is on whatever the clock";
    EXPECT_NEAR(View::advanced(1.0), 1.0 + 1.0 / 30, 1e-12);
    EXPECT_EQ(View::advanced(2.79), 0) << "past 2.8 the loop restarts";
    EXPECT_NEAR(View::advanced(2.7), 2.7 + 1.0 / 30, 1e-12) << "2.8 itself is still drawn";
    EXPECT_EQ(View::shownSection(QStringLiteral("System Settings \u2794 Privacy & Security \u2794 Input Monitoring")), QStringLiteral("Input Monitoring"));
    EXPECT_EQ(View::shownSection(QStringLiteral("  Accessibility ")), QStringLiteral("Accessibility"));
    EXPECT_EQ(View::rowTop(200), 80);
    EXPECT_EQ(View::rowTop(60), 36) << "a low view keeps the row below the header";
}

TEST(SystemToggleGuide, AStillFrameInATestProcessAndAGreenSwitchWhenGranted) {
    SystemToggleGuideAnimationView view(QStringLiteral("A \u2794 B"), false);
    view.resize(260, 160);
    view.startAnimation(true);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.animProgress(), 1);
    view.setGranted(true);
    const QImage image = testing::renderWidget(&view, 1);
    // The knob's right end sits at the track's right when on: the track's middle left of the
    // knob is the green accent.
    const double rowMid = SystemToggleGuideAnimationView::rowTop(160) + 26;
    const QColor trackLeft = testing::pixelAt(image, QPointF(260 - 14 - 58 + 8, rowMid));
    EXPECT_GT(trackLeft.green(), trackLeft.red() + 40) << "green track";
    const QColor knob = testing::pixelAt(image, QPointF(260 - 14 - 58 + 2 + 20 + 10, rowMid));
    EXPECT_TRUE(testing::near(knob, Qt::white, 20)) << "the knob is at the on end";
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

TEST_F(OnboardingWindowTest, ThePermissionStepsShowTheLiveStateAndMoveOnOnceGranted) {
    side_.accessibilityGranted = false;
    side_.inputMonitoringGranted = false;
    auto& c = make();
    c.showWindow();
    c.showStep(1);
    ASSERT_TRUE(c.livePermissionPill());
    EXPECT_EQ(c.livePermissionPill()->label()->text(), tr("onboarding.v2.s2.status_waiting"));
    EXPECT_FALSE(c.liveToggleGuideView()->isGranted());
    EXPECT_EQ(c.liveToggleGuideView()->animProgress(), 1) << "one still frame in a test process";
    EXPECT_FALSE(c.liveOpenSettingsButton()->isHidden());
    EXPECT_TRUE(c.liveRelaunchButton()->isHidden()) << "the relaunch button waits 8 seconds";
    ASSERT_TRUE(c.rescueCardBox());
    EXPECT_FALSE(c.rescueCardBox()->isHidden());
    QTest::mouseClick(c.liveOpenSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.accessibility, 1);
    EXPECT_EQ(defaults_.integerValue(OnboardingFlow::resumeStepDefaultsKey), 1);

    // The grant arrives with the input side ready: from the Accessibility step straight to the device step.
    side_ = ready();
    c.livePermissionTick();
    EXPECT_EQ(c.currentStepIndex(), 3);

    // Entered with the grant in place: green, nothing to open, no fix to offer.
    c.showStep(1);
    EXPECT_EQ(c.livePermissionPill()->label()->text(), tr("onboarding.v2.s2.status_granted"));
    EXPECT_TRUE(c.liveToggleGuideView()->isGranted());
    EXPECT_TRUE(c.liveOpenSettingsButton()->isHidden());
    EXPECT_TRUE(c.liveRelaunchButton()->isHidden());
    EXPECT_TRUE(c.rescueCardBox()->isHidden());
    c.livePermissionTick();
    EXPECT_EQ(c.currentStepIndex(), 1) << "no advance without a change in a test process";
}

TEST_F(OnboardingWindowTest, TheInputStepOffersTheRelaunchAndItsSkipGoesToPractice) {
    side_.inputMonitoringGranted = false;
    auto& c = make();
    c.showWindow();
    c.showStep(2);
    EXPECT_EQ(c.livePermissionPill()->label()->text(), tr("onboarding.v2.s3.status_waiting"));
    EXPECT_FALSE(c.liveRelaunchButton()->isHidden()) << "always offered while not ready";
    EXPECT_EQ(c.liveRelaunchButton()->text(), tr("permission.relaunch.btn_already_granted"));
    relaunchNeeded_ = true;
    c.updateLivePermissionStatus(2);
    EXPECT_EQ(c.livePermissionPill()->label()->text(), tr("onboarding.v2.s3.status_needs_relaunch"));
    EXPECT_EQ(c.liveRelaunchButton()->text(), tr("permission.relaunch.btn"));
    EXPECT_EQ(c.liveRelaunchButton()->kind(), ModernGlassButtonKind::primary);
    EXPECT_EQ(c.liveOpenSettingsButton()->kind(), ModernGlassButtonKind::secondary);
    QTest::mouseClick(c.liveRelaunchButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.relaunches, 1);
    EXPECT_TRUE(c.liveRelaunchButton()->isEnabled()) << "a failed relaunch leaves the button usable";
    auto* skip = c.window()->findChild<QAbstractButton*>(QStringLiteral("onboarding.v2.s3.skip_practice"));
    ASSERT_TRUE(skip);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(c.currentStepIndex(), 3);
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

TEST(WelcomeStage, TheLoopsTimelineAndTheBadgeRows) {
    using Stage = WelcomeGestureStageView;
    // The still frame of a test process (2 s): maximised and highlighted, released, no trail, no preview.
    EXPECT_EQ(Stage::windowProgress(2), 1);
    EXPECT_FALSE(Stage::pointerPressed(2));
    EXPECT_FALSE(Stage::trailShown(2));
    EXPECT_FALSE(Stage::snapPreviewShown(2));
    EXPECT_FALSE(Stage::contextMenuShown(2));
    EXPECT_EQ(Stage::windowProgress(1.45), 0);
    EXPECT_NEAR(Stage::windowProgress(1.675), 0.5, 1e-9);
    EXPECT_TRUE(Stage::pointerPressed(1.0));
    EXPECT_TRUE(Stage::snapPreviewShown(1.0));
    EXPECT_EQ(Stage::strokeProgress(0.35), 0);
    EXPECT_EQ(Stage::strokeProgress(1.35), 1);
    // 3.4 is the second scene's first frame: the window back at rest.
    EXPECT_EQ(Stage::windowProgress(3.4), 0);
    EXPECT_TRUE(Stage::pointerPressed(3.7));
    EXPECT_FALSE(Stage::contextMenuShown(3.84));
    EXPECT_TRUE(Stage::contextMenuShown(3.85));
    EXPECT_EQ(Stage::advanced(5.78), 0) << "5.8 itself is never drawn";
    EXPECT_NEAR(Stage::advanced(5.7), 5.7 + 1.0 / 30, 1e-12);

    const auto rows = welcomeBadgeFrames({200, 220, 180}, 500, 492, 300);
    EXPECT_EQ(rows[0], QRectF(4, 300, 200, 24));
    EXPECT_EQ(rows[1], QRectF(212, 300, 220, 24));
    EXPECT_EQ(rows[2], QRectF(4, 270, 180, 24)) << "the third wraps 30 lower";
    EXPECT_EQ(welcomeBadgeFrames({900}, 500, 492, 300)[0].width(), 492) << "a wide badge is cut to the row";
}

// Both animated views: the clock runs only while the view can be seen, so a walkthrough built at
// start and never shown (or hidden, minimised, covered) wakes nobody; seen again, a started
// animation goes on.
template <typename View>
void expectTheClockRunsOnlyOnScreen(View& view) {
    view.resize(260, 180);
    view.startAnimation(false);
    EXPECT_FALSE(view.isAnimating()) << "never shown";
    const auto showAndWait = [&] {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    };
    showAndWait();
    EXPECT_TRUE(view.isAnimating());
    view.hide();
    EXPECT_FALSE(view.isAnimating()) << "hidden";
    showAndWait();
    EXPECT_TRUE(view.isAnimating()) << "shown again";
    view.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.isAnimating()) << "minimised";
    view.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isAnimating()) << "restored";
    view.stopAnimation();
    EXPECT_FALSE(view.isAnimating());
    view.hide();
    showAndWait();
    EXPECT_FALSE(view.isAnimating()) << "stopped stays stopped";
}

TEST(AnimatedOnboardingViews, TheClockRunsOnlyWhileTheViewIsOnScreen) {
    {
        WelcomeGestureStageView view;
        expectTheClockRunsOnlyOnScreen(view);
    }
    {
        SystemToggleGuideAnimationView view(QStringLiteral("A \u2794 B"), false);
        expectTheClockRunsOnlyOnScreen(view);
    }
    // Inside a window that is not shown, a started view waits for the window.
    QWidget window;
    window.resize(300, 200);
    auto* stage = new WelcomeGestureStageView(&window);
    stage->resize(260, 180);
    stage->show();
    stage->startAnimation(false);
    EXPECT_FALSE(stage->isAnimating());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(stage->isAnimating());
}

// A window that other windows cover entirely (the X server's notice) runs no clock; uncovered,
// the animation goes on.
TEST(AnimatedOnboardingViews, AFullyCoveredWindowRunsNoClock) {
    QWidget window;
    window.resize(300, 200);
    auto* stage = new WelcomeGestureStageView(&window);
    stage->resize(260, 180);
    stage->startAnimation(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(stage->isAnimating());
    auto* watch = stage->findChild<OnScreenWatch*>();
    ASSERT_TRUE(watch);
    const auto id = static_cast<std::uint32_t>(window.windowHandle()->winId());
    watch->noteVisibility(id + 1, true);
    EXPECT_TRUE(stage->isAnimating()) << "another window's notice";
    watch->noteVisibility(id, true);
    EXPECT_FALSE(stage->isAnimating()) << "covered";
    watch->noteVisibility(id, false);
    EXPECT_TRUE(stage->isAnimating()) << "uncovered";
}

// The welcome stage loops for as long as it is on screen; the permission steps' switch guide plays
// its rounds each time it is seen anew and then rests, so that a walkthrough left waiting at a
// permission step wakes nobody: the pointer coming over the view, or the view shown again, plays
// them again.
TEST(AnimatedOnboardingViews, ALoopPlaysItsRoundsThenRestsUntilItIsSeenAnew) {
    WelcomeGestureStageView welcome;
    welcome.resize(260, 180);
    welcome.startAnimation(false);
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
    auto* welcomeClock = welcome.findChild<OnScreenClock*>();
    ASSERT_TRUE(welcomeClock);
    for (int round = 0; round < 50; ++round) ASSERT_TRUE(welcomeClock->roundCompleted()) << "round " << round;
    EXPECT_FALSE(welcome.isResting());
    EXPECT_TRUE(welcome.isAnimating()) << "the welcome still loops";
    welcome.hide();
    EXPECT_FALSE(welcome.isAnimating()) << "out of sight";

    SystemToggleGuideAnimationView stage(QStringLiteral("A \u2794 B"), false);
    stage.resize(260, 180);
    stage.startAnimation(false);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    auto* clock = stage.findChild<OnScreenClock*>();
    ASSERT_TRUE(clock);
    ASSERT_TRUE(stage.isAnimating());
    for (int round = 1; round < SystemToggleGuideAnimationView::playedRounds; ++round) EXPECT_TRUE(clock->roundCompleted()) << "round " << round;
    EXPECT_FALSE(clock->roundCompleted()) << "the last round";
    EXPECT_TRUE(clock->resting());
    EXPECT_FALSE(stage.isAnimating()) << "resting: no timer";
    clock->start(10);
    EXPECT_FALSE(stage.isAnimating()) << "a frame asked for while resting";

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&stage, &enter);
    EXPECT_FALSE(clock->resting());
    EXPECT_TRUE(stage.isAnimating()) << "the pointer over it";
    EXPECT_EQ(clock->roundsPlayed(), 0);

    while (clock->roundCompleted()) {}
    ASSERT_FALSE(stage.isAnimating());
    stage.hide();
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    EXPECT_TRUE(stage.isAnimating()) << "shown again";

    // A loop without rounds never rests.
    SystemToggleGuideAnimationView toggle(QStringLiteral("A \u2794 B"), false);
    OnScreenClock endless(&toggle, [] {}, [] {});
    for (int round = 0; round < 50; ++round) ASSERT_TRUE(endless.roundCompleted());
    EXPECT_FALSE(endless.resting());
}

// The loops stand still between their beats: through a pause the clock wakes once, at its end,
// and the frame it then shows is the one the ticks would have reached; while something moves it
// ticks at 30 a second and repaints only what moved.
TEST(AnimatedOnboardingViews, APauseBetweenBeatsIsOneWakeAndAMovingFrameRepaintsWhatMoves) {
    using Stage = WelcomeGestureStageView;
    const QSizeF size(760, 230);
    const auto ticksTo = [](double from, int n) {
        for (int i = 0; i < n; ++i) from = Stage::advanced(from);
        return from;
    };
    struct Case {
        const char* what;
        int fromTick;  // the clock's phase, in ticks from the loop's start
        bool paused;
    };
    const Case cases[] = {
        {"before the press", 0, true},
        {"the stroke rises", 20, false},
        {"the window grows", 48, false},
        {"maximised, until the second scene", 60, true},
        {"the click's ripple", 110, false},
        {"the menu stays open to the loop's end", 125, true},
    };
    for (const auto& c : cases) {
        const double t = ticksTo(0, c.fromTick);
        const int n = Stage::ticksUntilChange(t, size);
        EXPECT_EQ(n > 1, c.paused) << c.what << " (" << n << " ticks)";
        // The frames skipped look like this one, and the next one does not.
        for (int i = 1; i < n; ++i) EXPECT_EQ(Stage::layoutAt(ticksTo(t, i), size), Stage::layoutAt(t, size)) << c.what;
        EXPECT_NE(Stage::layoutAt(ticksTo(t, n), size), Stage::layoutAt(t, size)) << c.what;
    }
    // The pause after the window is maximised lasts until the second scene's first frame.
    const double maximised = ticksTo(0, 60);
    const int pause = Stage::ticksUntilChange(maximised, size);
    EXPECT_GE(Stage::layoutAt(ticksTo(maximised, pause), size).secondScene, true);
    EXPECT_GT(pause, 30) << "over a second without a wake";
    // While the stroke rises only the pointer's and the trail's column is repainted.
    const double rising = ticksTo(0, 20);
    const QRectF moved = Stage::changedArea(Stage::layoutAt(rising, size), Stage::layoutAt(Stage::advanced(rising), size), size);
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_LT(moved.width(), 40);
    EXPECT_LT(moved.height(), size.height() / 2);
    EXPECT_EQ(Stage::changedArea(Stage::layoutAt(maximised, size), Stage::layoutAt(Stage::advanced(maximised), size), size), QRectF())
        << "a still frame repaints nothing";

    // The running view waits the whole pause in one timer.
    Stage view;
    view.resize(size.toSize());
    view.setPhaseTime(maximised);
    view.startAnimation(false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.msUntilNextFrame(), Stage::ticksUntilChange(maximised, size) * Stage::tickMs);
}

// The permission step's switch: it rests between its moves without ticks, and once the permission
// is granted it stays on in green and its clock stops.
TEST(AnimatedOnboardingViews, TheSwitchRestsWithoutTicksAndAGrantStopsItsClock) {
    using View = SystemToggleGuideAnimationView;
    EXPECT_GT(View::ticksUntilChange(0), 15) << "off until 0.7 s";
    EXPECT_EQ(View::ticksUntilChange(0.9), 1) << "moving";
    EXPECT_GT(View::ticksUntilChange(1.5), 15) << "on until 2.3 s";
    View view(QStringLiteral("A \u2794 B"), false);
    view.resize(300, 160);
    view.startAnimation(false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.isAnimating());
    EXPECT_GT(view.msUntilNextFrame(), 500) << "the first beat comes at 0.7 s";
    view.setGranted(true);
    EXPECT_FALSE(view.isAnimating()) << "granted: nothing moves";
    view.hide();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.isAnimating()) << "shown again, still granted";
    view.setGranted(false);
    EXPECT_TRUE(view.isAnimating()) << "taken back: the loop runs again";
    const QRectF area = View::switchArea(QSizeF(300, 160));
    EXPECT_LT(area.width() * area.height(), 300 * 160 / 10) << "a frame repaints the switch, not the view";
}

// The missions' guide path pulses a few rounds, then rests on its frame: a new mission, the
// pointer over the stage or the stage shown again plays its rounds again; a completed mission
// (no guide path) pulses nothing.
TEST(AnimatedOnboardingViews, TheGuidePathPulsesItsRoundsThenRests) {
    using Stage = MissionCanvasStageView;
    Stage stage(true);
    stage.resize(520, 220);
    stage.configure(0, "U");
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    ASSERT_TRUE(stage.isPulsing());
    auto* clock = stage.findChild<OnScreenClock*>();
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->interval(), Stage::pulseTickMs);
    while (clock->roundCompleted()) {}
    EXPECT_EQ(clock->roundsPlayed(), Stage::pulseRounds);
    EXPECT_TRUE(stage.isPulseResting());
    EXPECT_FALSE(stage.isPulsing()) << "resting: no timer";
    stage.configure(1, "L");
    EXPECT_TRUE(stage.isPulsing()) << "a new mission";
    while (clock->roundCompleted()) {}
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&stage, &enter);
    EXPECT_TRUE(stage.isPulsing()) << "the pointer over it";
    stage.hide();
    EXPECT_FALSE(stage.isPulsing()) << "hidden";
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    EXPECT_TRUE(stage.isPulsing()) << "shown again";
    // Its rounds end on their own: 3 × 40 ticks at 24 a second.
    QTest::qWait(Stage::pulseRounds * Stage::pulseTicksPerRound * Stage::pulseTickMs + 1500);
    EXPECT_FALSE(stage.isPulsing());
    stage.configure(2, "RD");
    stage.beginStroke({100, 100});
    for (int i = 1; i <= 12; ++i) stage.continueStroke({100.0 + i * 10, 100});
    for (int i = 1; i <= 12; ++i) stage.continueStroke({220, 100.0 + i * 8});
    stage.endStroke();
    ASSERT_TRUE(stage.missionVisualCompleted());
    QEvent again(QEvent::Enter);
    QCoreApplication::sendEvent(&stage, &again);
    QTest::qWait(200);
    EXPECT_FALSE(stage.isPulsing()) << "no guide path, nothing to pulse";
}

// Built and not shown, the walkthrough runs no clock; shown and waiting at its first step, only
// the stage's own clock runs (the permission banner is read when the window becomes active, not on
// a timer).
TEST_F(OnboardingWindowTest, AWalkthroughBuiltButNotShownRunsNoClock) {
    auto& c = make(true);
    const auto activeTimers = [&] {
        int active = 0;
        for (const auto* timer : c.findChildren<QTimer*>()) active += timer->isActive() ? 1 : 0;
        return active;
    };
    EXPECT_EQ(activeTimers(), 0);
    ASSERT_TRUE(c.welcomeStageView());
    EXPECT_FALSE(c.welcomeStageView()->isAnimating());
    c.showWindow();
    ASSERT_TRUE(c.welcomeStageView());
    // The demo's clock starts once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
    EXPECT_TRUE(c.welcomeStageView()->isAnimating());
    EXPECT_EQ(activeTimers(), 0) << "waiting at a step polls nothing";
    c.window()->close();
    EXPECT_FALSE(c.welcomeStageView() && c.welcomeStageView()->isAnimating());
    c.showWindow();
    EXPECT_EQ(activeTimers(), 0);
}

TEST_F(OnboardingWindowTest, TheStateHoldsAWalkthroughThatIsBuiltAtItsFirstShowing) {
    int built = 0;
    OnboardingWindowOnDemand walkthrough(nullptr, [&] {
        ++built;
        return std::make_unique<OnboardingWindowController>(nullptr, environment());
    });
    EXPECT_FALSE(walkthrough.isVisible());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(walkthrough.controller(), nullptr);
    walkthrough.show(false);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(walkthrough.isVisible());
    ASSERT_TRUE(walkthrough.controller());
    walkthrough.controller()->window()->close();
    EXPECT_FALSE(walkthrough.isVisible());
    walkthrough.show(true);
    EXPECT_EQ(built, 1) << "shown again, the same window";
    EXPECT_TRUE(walkthrough.isVisible());
}

TEST_F(OnboardingWindowTest, TheWelcomePageHoldsTitleBadgesAndAStillStage) {
    auto& c = make();
    c.showWindow();
    ASSERT_TRUE(c.welcomeStageView());
    EXPECT_EQ(c.welcomeStageView()->objectName(), QStringLiteral("onboarding.v2.welcome_stage"));
    EXPECT_FALSE(c.welcomeStageView()->isAnimating());
    EXPECT_EQ(c.welcomeStageView()->phaseTime(), 2);
    EXPECT_GE(c.welcomeStageView()->height(), 180);
    EXPECT_EQ(c.contentContainer()->findChildren<ModernCategoryBadge*>().size(), 3u);
    c.showStep(1);
    EXPECT_FALSE(c.welcomeStageView()) << "torn down with its page";
}

// The welcome stage invites the stroke it plays (right button held, swipe up): it is practice. The
// engine finds it among the practice surfaces, so a stroke on it stays with the window, which
// names the rule the stroke would run and runs nothing.
TEST_F(OnboardingWindowTest, TheWelcomeStageIsAPracticeSurfaceThatNamesTheStrokeAndRunsNothing) {
    auto& c = make();
    c.showWindow();
    WelcomeGestureStageView* stage = c.welcomeStageView();
    ASSERT_TRUE(stage);
    QApplication::processEvents();
    const QPoint middle = stage->mapToGlobal(stage->rect().center());
    EXPECT_TRUE(LocalPracticeHitTester::containsQuartzPoint({double(middle.x()), double(middle.y())}))
        << "the engine leaves a stroke started on the stage to the window";
    stage->readConfiguration = [] { return AppConfig::makeFactoryDefault(); };
    const QPointF from(stage->width() / 2.0, stage->height() / 2.0 + 50);
    // Any button starts the practice, the right one included.
    QTest::mousePress(stage, Qt::RightButton, Qt::NoModifier, from.toPoint());
    EXPECT_TRUE(stage->isPracticing());
    for (int i = 1; i <= 10; ++i) stage->continueStroke(from - QPointF(0, i * 10));
    QTest::mouseRelease(stage, Qt::RightButton, Qt::NoModifier, (from - QPointF(0, 100)).toPoint());
    EXPECT_FALSE(stage->isPracticing());
    EXPECT_EQ(stage->practicePattern(), "U");
    EXPECT_TRUE(stage->practiceResult().contains(QString::fromStdString(L10n::tr("action.window.maximize"))))
        << stage->practiceResult().toStdString();
    EXPECT_GE(stage->practicePoints().size(), 10u) << "the trail is drawn";
    EXPECT_FALSE(stage->isAnimating()) << "the picture holds while the result shows (a still frame here)";
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

// The shown children of a container whose frames overlap or reach outside it, named; and the
// same inside each card and view of the page that holds children of its own.
void collectOverlaps(const QWidget* container, std::vector<std::string>& found) {
    std::vector<const QWidget*> shown;
    for (const QObject* o : container->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // The window's backdrop and a card's glass lie under everything in them by design.
        const bool underlay = qobject_cast<const GlassAmbientBackdropView*>(w) ||
                              (qobject_cast<const LiquidGlassSurfaceView*>(w) && w->geometry() == container->rect());
        if (w && !w->isHidden() && !w->isWindow() && !w->geometry().isEmpty() && !w->testAttribute(Qt::WA_TransparentForMouseEvents) && !underlay)
            shown.push_back(w);
    }
    const auto name = [](const QWidget* w) {
        return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString()) + " " +
               ::testing::PrintToString(std::vector<int>{w->x(), w->y(), w->width(), w->height()});
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!container->rect().contains(shown[i]->geometry())) found.push_back(name(shown[i]) + " outside " + name(container));
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry())) found.push_back(name(shown[i]) + " over " + name(shown[j]));
    }
    for (const QWidget* w : shown)
        if (qobject_cast<const ModernCardBox*>(w) || qobject_cast<const OnboardingDeviceTestView*>(w) || qobject_cast<const GuidedGestureMissionView*>(w) ||
            w->objectName() == QStringLiteral("onboarding.step_pills") || w->objectName() == QStringLiteral("onboarding.device.mode_content"))
            collectOverlaps(w, found);
}
std::vector<std::string> overlaps(const QWidget* container) {
    std::vector<std::string> found;
    collectOverlaps(container, found);
    return found;
}

TEST_F(OnboardingWindowTest, InASmallWindowEveryStepScrollsWhereItMustAndNothingOverlaps) {
    struct Row {
        const char* screen;
        QRect area;
        QSize window;
        // Whether a page is taller than the window's room for it, at the least.
        bool scrolls;
    };
    const Row screens[] = {
        // 1366 × 768 at scale 2 is 683 × 384: the window takes the area less its frame.
        {"1366 x 768 at scale 2", QRect(0, 0, 683, 384), QSize(667, 344), true},
        {"1600 x 1000 at scale 1", QRect(0, 0, 1600, 1000), QSize(820, 600), false},
    };
    struct Step {
        int index;
        bool accessibility, input;
        // The device step after a touchpad's scroll (its taller guide).
        bool touchpad = false;
    };
    // The permission steps waiting are their fullest form (the status, the fix card, the buttons).
    const Step steps[] = {{0, true, true},  {1, false, false}, {1, true, true}, {2, true, false},
                          {3, true, false}, {3, true, true, true}, {4, true, true}, {5, true, true}};
    for (const Row& screen : screens) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(screen.screen) + ", step " + std::to_string(step.index + 1));
            side_ = ready();
            side_.accessibilityGranted = step.accessibility;
            side_.inputMonitoringGranted = step.input;
            auto env = environment();
            env.availableArea = [area = screen.area] { return area; };
            controller_ = std::make_unique<OnboardingWindowController>(nullptr, env);
            auto& c = *controller_;
            c.showWindow();
            c.showStep(step.index);
            if (step.touchpad) c.deviceTestView()->selectMode(1, true);
            QWidget* w = c.window();
            EXPECT_EQ(w->size(), screen.window);
            EXPECT_EQ(w->minimumSize(), w->size()) << "the window's minimum yields to the area";
            // The header, the pills, the page and the bottom bar lie apart in the window.
            EXPECT_EQ(overlaps(w), std::vector<std::string>{});
            // The page fills the scroll view's width, less its bar, and holds every frame.
            ModernOverlayScrollView* scroll = c.contentScrollView();
            QWidget* page = c.contentContainer();
            ASSERT_EQ(scroll->widget(), page);
            EXPECT_EQ(page->width(), scroll->width() - 8);
            EXPECT_GE(page->height(), scroll->height());
            EXPECT_EQ(overlaps(page), std::vector<std::string>{});
            // Scrolling only where the window is too short for the page, to the page's end.
            if (screen.scrolls) EXPECT_GT(page->height(), scroll->viewport()->height());
            else EXPECT_EQ(page->height(), scroll->height());
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(page->height() - scroll->viewport()->height(), 0));
            // A page laid out again (its live status, the window's relayout) keeps its place.
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(bar->maximum());
            const int scrolled = bar->value();
            c.windowDidResize();
            if (step.index == 1 || step.index == 2) c.updateLivePermissionStatus(step.index);
            EXPECT_EQ(bar->value(), scrolled);
            // The current pill's label is whole; the others show it whole or their number.
            for (int i = 0; i < OnboardingFlow::stepCount; ++i) {
                auto* pill = c.navButtons()[std::size_t(i)];
                const QString label = QStringLiteral("%1. %2").arg(i + 1).arg(tr(OnboardingFlow::pillLabelKey(i)));
                const double natural = ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), pill->text(), OnboardingStepPillButton::fontSpec());
                EXPECT_LE(natural + 2 * OnboardingStepPillButton::textInset, pill->width() + 0.5) << pill->text().toStdString();
                if (i == step.index || !screen.scrolls) EXPECT_EQ(pill->text(), label);
                else EXPECT_TRUE(pill->text() == label || pill->text() == QString::number(i + 1)) << pill->text().toStdString();
                EXPECT_EQ(pill->accessibleName(), label);
            }
            controller_.reset();
        }
    }
}

TEST_F(OnboardingWindowTest, TheWheelOverTheDeviceViewTellsTheDeviceAndScrollsThePageExceptOverThePreviewStrip) {
    auto env = environment();
    env.availableArea = [] { return QRect(0, 0, 683, 384); };
    controller_ = std::make_unique<OnboardingWindowController>(nullptr, env);
    auto& c = *controller_;
    c.showWindow();
    c.showStep(3);
    OnboardingDeviceTestView* device = c.deviceTestView();
    ASSERT_TRUE(device && device->scrollStripView());
    const auto wheelAt = [&](QPoint point) {
        QWheelEvent wheel(point, device->mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(device, &wheel);
        return wheel.isAccepted();
    };
    // Over the switches' card: the device is told, and the event goes on to the page.
    auto* invert = device->findChild<QWidget*>(QStringLiteral("onboarding.v2.toggle.invert_scroll"));
    ASSERT_TRUE(invert);
    EXPECT_FALSE(wheelAt(invert->mapTo(device, QPoint(4, 4))));
    EXPECT_EQ(device->detectionLabel()->text(), tr("onboarding.v2.s4.detected_mouse"));
    // Over the strip the wheel moves the strip alone.
    ScrollPreviewStripView* strip = device->scrollStripView();
    EXPECT_TRUE(wheelAt(strip->mapTo(device, strip->rect().center())));
}

} // namespace
} // namespace morvane::app
