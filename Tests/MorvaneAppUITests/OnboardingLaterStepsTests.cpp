#include "KitTestSupport.hpp"
#include "OnboardingTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace morvane::app {
namespace {

QString tr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// The walkthrough on its device, missions and finish steps, over a configuration held here.
class OnboardingLaterStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        config_ = AppConfig::makeFactoryDefault();
        snapshot_.enabled = snapshot_.accessibility = snapshot_.inputMonitoring = snapshot_.gesturesRunning = snapshot_.trackpadRunning = true;
    }
    void TearDown() override {
        controller_.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }
    OnboardingWindowController& make(int step) {
        auto env = testing::grantedOnboardingEnvironment(defaults_);
        env.openSettings = [this] { ++settingsOpened_; };
        env.relaunch = [this](int) { ++relaunches_; return false; };
        env.readConfiguration = [this]() -> std::optional<AppConfig> { return config_; };
        env.writeSetting = [this](const std::function<void(AppConfig&)>& change) {
            ++writes_;
            change(config_);
        };
        env.scrollConflicts = [this] { return conflicts_; };
        env.readinessSnapshot = [this] {
            auto s = snapshot_;
            s.config = config_;
            return s;
        };
        env.aiChecks = {.hasRequestURL = [](const AIConfig&) { return true; }, .hasPreflightProblem = [](const AIConfig&) { return false; }};
        env.loginState = [this] { return login_ ? LoginItemState::enabled : LoginItemState::disabled; };
        env.setLogin = [this](bool on) -> std::expected<void, std::string> {
            if (loginFails_) return std::unexpected(std::string("read-only folder"));
            login_ = on;
            return {};
        };
        env.resumeListening = [this] { ++resumes_; snapshot_.enabled = true; };
        env.retryListening = [this] { ++retries_; };
        env.hasTray = [this] { return tray_; };
        env.edgeSnappingWorks = [this] { return edgeSnaps_; };
        env.startsTimers = false;
        controller_ = std::make_unique<OnboardingWindowController>(nullptr, env);
        controller_->window()->setFixedSize(820, 600);
        controller_->windowDidResize();
        controller_->showStep(step);
        return *controller_;
    }
    // The first `count` points of a straight stroke, in steps of 8, on the stage.
    static void draw(MissionCanvasStageView* stage, std::vector<QPointF> corners) {
        stage->beginStroke(corners.front());
        for (std::size_t i = 1; i < corners.size(); ++i) {
            const QPointF a = corners[i - 1], b = corners[i];
            for (int k = 1; k <= 12; ++k) stage->continueStroke(a + (b - a) * (k / 12.0));
        }
        stage->endStroke();
    }

    morvane::testing::TemporaryDirectory folder_;
    platform::UserDefaults defaults_{"fenro", folder_.path()};
    AppConfig config_;
    OnboardingReadinessSnapshot snapshot_;
    std::vector<std::string> conflicts_;
    bool login_ = false, loginFails_ = false, tray_ = true, edgeSnaps_ = true;
    int writes_ = 0, settingsOpened_ = 0, relaunches_ = 0, resumes_ = 0, retries_ = 0;
    std::unique_ptr<OnboardingWindowController> controller_;
};

TEST_F(OnboardingLaterStepsTest, TheDeviceStepFollowsTheDeviceThatScrollsAndWritesItsSwitches) {
    config_.general.invertMouseScrollDirection = false;
    config_.general.enableSmoothMouseScrolling = false;
    auto& c = make(3);
    auto* device = c.deviceTestView();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->currentModeIndex(), 0);
    EXPECT_TRUE(device->detectionLabel()->text().isEmpty());
    ASSERT_TRUE(device->scrollStripView());
    const int builds = device->rebuildCount();
    // A wheel notch down on the mouse mode: no rebuild, the mouse text, the list moves 14 points.
    device->handleScroll({.angleY = -120, .time = 0});
    EXPECT_EQ(device->rebuildCount(), builds);
    EXPECT_EQ(device->detectionLabel()->text(), tr("onboarding.v2.s4.detected_mouse"));
    EXPECT_EQ(device->scrollStripView()->currentOffset(), 14);
    // A touchpad: the bar moves, the content is the touchpad's, the strip is gone.
    device->handleScroll({.angleY = -9, .pixelY = -4, .time = 0.05});
    EXPECT_EQ(device->currentModeIndex(), 1);
    EXPECT_EQ(device->segmentBar()->selectedIndex(), 1);
    EXPECT_EQ(device->rebuildCount(), builds + 1);
    EXPECT_EQ(device->detectionLabel()->text(), tr("onboarding.v2.s4.detected_trackpad"));
    EXPECT_FALSE(device->scrollStripView());
    device->handleScroll({.angleY = -11, .pixelY = -5, .time = 0.06});
    EXPECT_EQ(device->rebuildCount(), builds + 1) << "later touchpad events only repeat the text";
    // The trackpad switch writes at once.
    auto* trackpad = device->findChild<ModernToggleRow*>(QStringLiteral("onboarding.v2.toggle.trackpad"));
    ASSERT_TRUE(trackpad);
    const bool before = config_.general.enableTrackpadGestures;
    QTest::mouseClick(trackpad->toggleSwitch(), Qt::LeftButton);
    EXPECT_EQ(config_.general.enableTrackpadGestures, !before);
    // Choosing the mouse by hand rebuilds from the stored settings without touching the line.
    device->segmentBar()->onSelectionChanged(0);
    EXPECT_EQ(device->detectionLabel()->text(), tr("onboarding.v2.s4.detected_trackpad"));
    auto* invert = device->findChild<ModernToggleRow*>(QStringLiteral("onboarding.v2.toggle.invert_scroll"));
    ASSERT_TRUE(invert);
    QTest::mouseClick(invert->toggleSwitch(), Qt::LeftButton);
    EXPECT_TRUE(config_.general.invertMouseScrollDirection);
    // With the setting on, the wheel this window receives has already been through it: a notch
    // down still moves the list down and a notch up back to its start, as in every other window.
    device->handleScroll({.angleY = -120, .time = 3});
    EXPECT_EQ(device->scrollStripView()->currentOffset(), 14);
    device->handleScroll({.angleY = 120, .time = 3.1});
    EXPECT_EQ(device->scrollStripView()->currentOffset(), 0);
    device->handleScroll({.angleY = 120, .time = 3.2});
    EXPECT_EQ(device->scrollStripView()->currentOffset(), 0) << "a notch up at the start stays there";
}

TEST_F(OnboardingLaterStepsTest, RunningScrollToolsAreNamedInOrangeUntilTheFirstScroll) {
    conflicts_ = {"IMWheel", "Solaar"};
    config_.general.invertMouseScrollDirection = false;
    OnboardingDeviceTestView::Hooks hooks;
    hooks.read = [this]() -> std::optional<AppConfig> { return config_; };
    hooks.scrollConflicts = [this] { return conflicts_; };
    hooks.eases = false;
    QWidget host;
    host.resize(700, 400);
    OnboardingDeviceTestView device(QRectF(0, 0, 700, 400), hooks, &host);
    EXPECT_EQ(device.detectionLabel()->text(), QString::fromStdString(L10n::tr("onboarding.v2.s4.scroll_conflict_fmt", std::string("IMWheel, Solaar"))));
    EXPECT_EQ(device.detectionLabel()->color().name, ModernTheme::accentOrangeText().name);
    device.handleScroll({.angleY = -120, .time = 0});
    EXPECT_EQ(device.detectionLabel()->text(), tr("onboarding.v2.s4.detected_mouse"));
    EXPECT_EQ(device.detectionLabel()->color().name, ModernTheme::accentOrangeText().name) << "the line keeps its colour";
}

// The line says the inversion stayed off: with the setting on (the factory value) it is not shown.
TEST_F(OnboardingLaterStepsTest, RunningScrollToolsAreNotSaidToHaveKeptAnInversionThatIsOn) {
    conflicts_ = {"IMWheel"};
    config_.general.invertMouseScrollDirection = true;
    OnboardingDeviceTestView::Hooks hooks;
    hooks.read = [this]() -> std::optional<AppConfig> { return config_; };
    hooks.scrollConflicts = [this] { return conflicts_; };
    hooks.eases = false;
    QWidget host;
    host.resize(700, 400);
    OnboardingDeviceTestView device(QRectF(0, 0, 700, 400), hooks, &host);
    EXPECT_NE(device.detectionLabel()->text(), QString::fromStdString(L10n::tr("onboarding.v2.s4.scroll_conflict_fmt", std::string("IMWheel"))));
    EXPECT_NE(device.detectionLabel()->color().name, ModernTheme::accentOrangeText().name);
}

// The tools are listed as the interface's language lists names: "、" between Chinese or Japanese
// ones, where a comma showed in every language.
TEST_F(OnboardingLaterStepsTest, RunningScrollToolsAreListedInTheInterfacesLanguage) {
    conflicts_ = {"IMWheel", "Solaar"};
    config_.general.invertMouseScrollDirection = false;
    OnboardingDeviceTestView::Hooks hooks;
    hooks.read = [this]() -> std::optional<AppConfig> { return config_; };
    hooks.scrollConflicts = [this] { return conflicts_; };
    hooks.eases = false;
    const struct {
        AppLanguage language;
        const char* names;
    } rows[] = {{AppLanguage::en, "IMWheel, Solaar"},
                {AppLanguage::zhHans, "IMWheel\u3001Solaar"},
                {AppLanguage::zhHant, "IMWheel\u3001Solaar"},
                {AppLanguage::ja, "IMWheel\u3001Solaar"}};
    for (const auto& row : rows) {
        LocalizationManager::shared().setLanguage(row.language);
        QWidget host;
        host.resize(700, 400);
        OnboardingDeviceTestView device(QRectF(0, 0, 700, 400), hooks, &host);
        EXPECT_EQ(device.detectionLabel()->text().toStdString(), L10n::tr("onboarding.v2.s4.scroll_conflict_fmt", std::string(row.names)))
            << app_language::toString(row.language);
    }
}

TEST_F(OnboardingLaterStepsTest, MissionsAreJudgedCoachedAndAdvancedOnTheStage) {
    auto& c = make(4);
    auto* missions = c.guidedMissionView();
    ASSERT_TRUE(missions);
    int completions = 0;
    missions->onAllMissionsCompleted = [&] { ++completions; };
    auto* stage = missions->stageCanvas();
    ASSERT_GT(stage->width(), 300);
    ASSERT_GT(stage->height(), 140);
    const QPointF mid(stage->width() / 2.0, stage->height() / 2.0);
    // A click: the short-stroke text, not a wrong stroke.
    draw(stage, {mid});
    EXPECT_EQ(missions->coachLabel()->text(), tr("onboarding.v2.s5.coach_short"));
    EXPECT_EQ(missions->progress().failCountOnMission, 0);
    // Left on mission 1 (up): wrong, with its arrow.
    draw(stage, {mid + QPointF(60, 0), mid - QPointF(60, 0)});
    EXPECT_EQ(missions->coachLabel()->text(), QString::fromStdString(L10n::tr("onboarding.v2.s5.coach_wrong", std::string("←"))));
    // Up: success; a test process advances at once.
    draw(stage, {mid + QPointF(0, 50), mid - QPointF(0, 50)});
    EXPECT_EQ(missions->currentMissionIndex(), 1);
    EXPECT_EQ(missions->missionTitleLabel()->text(), tr("onboarding.v2.s5.m2_title"));
    EXPECT_EQ(stage->targetPattern(), "L");
    // Right then down, with an extra left before the release, fails on mission 3.
    draw(stage, {mid + QPointF(60, 0), mid - QPointF(60, 0)});
    ASSERT_EQ(missions->currentMissionIndex(), 2);
    draw(stage, {mid - QPointF(70, 40), mid + QPointF(50, -40), mid + QPointF(50, 50), mid + QPointF(-40, 50)});
    EXPECT_FALSE(stage->missionVisualCompleted());
    EXPECT_EQ(completions, 0);
    draw(stage, {mid - QPointF(70, 40), mid + QPointF(50, -40), mid + QPointF(50, 50)});
    EXPECT_TRUE(stage->missionVisualCompleted());
    EXPECT_EQ(missions->badgeText(), QStringLiteral("\u2713 3 / 3"));
    EXPECT_TRUE(missions->badgeIsGreen());
    EXPECT_EQ(completions, 1);
    // A demonstration after the success shows the scene as it was, and its trace grows point by point.
    stage->playDemo();
    EXPECT_FALSE(stage->missionVisualCompleted());
    EXPECT_EQ(stage->demoPointsLeft(), 21u);
    for (int i = 0; i < 21; ++i) stage->demoTick();
    EXPECT_EQ(stage->points().size(), 21u);
    // A stroke during a demonstration replaces its trace.
    stage->playDemo();
    stage->demoTick();
    stage->beginStroke(mid);
    EXPECT_FALSE(stage->isDemoPlaying());
    EXPECT_EQ(stage->points().size(), 1u);
}

// From the second wrong stroke on, the coaching offers dragging the window to the screen edge
// instead, where that snaps it; where it does not (snapping off, or the window manager takes the
// edge to the next desktop) the stroke is coached again rather than promised another way.
TEST_F(OnboardingLaterStepsTest, TheEdgeTipIsOfferedOnlyWhereTheEdgeSnaps) {
    for (const bool snaps : {true, false}) {
        edgeSnaps_ = snaps;
        auto& c = make(4);
        auto* missions = c.guidedMissionView();
        ASSERT_TRUE(missions);
        auto* stage = missions->stageCanvas();
        const QPointF mid(stage->width() / 2.0, stage->height() / 2.0);
        draw(stage, {mid + QPointF(60, 0), mid - QPointF(60, 0)});
        draw(stage, {mid + QPointF(60, 0), mid - QPointF(60, 0)});
        EXPECT_EQ(missions->progress().failCountOnMission, 2);
        const QString expected = snaps ? tr("onboarding.v2.s5.rescue_edge_tip")
                                       : QString::fromStdString(L10n::tr("onboarding.v2.s5.coach_wrong", std::string("←")));
        EXPECT_EQ(missions->coachLabel()->text(), expected) << "edge snaps " << snaps;
    }
}

TEST_F(OnboardingLaterStepsTest, MissionStrokesDrawnWithTheMouseReachTheStage) {
    auto& c = make(4);
    c.window()->show();
    auto* stage = c.guidedMissionView()->stageCanvas();
    const QPoint mid(stage->width() / 2, stage->height() / 2);
    for (Qt::MouseButton button : {Qt::RightButton}) {
        QTest::mousePress(stage, button, {}, mid + QPoint(0, 50));
        for (int k = 1; k <= 10; ++k) {
            QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(0, 50 - 10 * k)), stage->mapToGlobal(QPointF(mid + QPoint(0, 50 - 10 * k))),
                             Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(stage, &move);
        }
        QTest::mouseRelease(stage, button, {}, mid - QPoint(0, 50));
    }
    EXPECT_EQ(c.guidedMissionView()->currentMissionIndex(), 1) << "a right-button stroke up completed the first mission";
}

TEST_F(OnboardingLaterStepsTest, SkippingWalksTheMissionsAndTheLastSkipCompletesWithoutTheFinalBadge) {
    auto& c = make(4);
    auto* missions = c.guidedMissionView();
    int completions = 0;
    missions->onAllMissionsCompleted = [&] { ++completions; };
    QTest::mouseClick(missions->skipMissionButton(), Qt::LeftButton);
    QTest::mouseClick(missions->skipMissionButton(), Qt::LeftButton);
    EXPECT_EQ(missions->currentMissionIndex(), 2);
    EXPECT_EQ(missions->badgeText(), tr("onboarding.v2.s5.m3_badge"));
    QTest::mouseClick(missions->skipMissionButton(), Qt::LeftButton);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(missions->progress().completedCount, 3);
    EXPECT_EQ(missions->badgeText(), tr("onboarding.v2.s5.m3_badge"));
    EXPECT_EQ(missions->coachLabel()->text(), tr("onboarding.v2.s5.m3_success"));
    // Leaving the step and coming back starts over.
    c.showStep(3);
    c.showStep(4);
    EXPECT_EQ(c.guidedMissionView()->currentMissionIndex(), 0);
}

TEST_F(OnboardingLaterStepsTest, TheFinishStepListsReadinessAndOffersTheMostPressingFix) {
    auto& c = make(5);
    ASSERT_EQ(c.readinessLabels().size(), 4u);
    const auto label = [&](const char* id) { return c.window()->findChild<KitLabel*>(QStringLiteral("onboarding.readiness.") + id); };
    EXPECT_EQ(label("gestures")->text(), QStringLiteral("✓ Global gestures — Running"));
    EXPECT_TRUE(label("ai")->isHidden());
    EXPECT_EQ(c.readinessActionButton()->text(), tr("onboarding.step6.btn_settings"));
    // AI on elsewhere: the fourth line appears at the next update.
    config_.ai.isEnabled = true;
    c.updateReadiness();
    EXPECT_FALSE(label("ai")->isHidden());
    EXPECT_EQ(label("ai")->text(), QStringLiteral("• AI features — ") + tr("onboarding.readiness.state.optional_unconfigured"));
    EXPECT_EQ(label("ai")->color().name, ModernTheme::secondaryLabel().name);
    EXPECT_LT(label("ai")->y(), label("trackpad")->y()) << "the AI line sits above the trackpad line";
    // Paused: every line says so and the button resumes.
    snapshot_.enabled = false;
    c.updateReadiness();
    EXPECT_EQ(label("gestures")->text(), QStringLiteral("• Global gestures — Gestures paused"));
    EXPECT_EQ(c.readinessActionButton()->text(), tr("onboarding.readiness.resume"));
    QTest::mouseClick(c.readinessActionButton(), Qt::LeftButton);
    EXPECT_EQ(resumes_, 1);
    EXPECT_EQ(c.readinessActionButton()->text(), tr("onboarding.step6.btn_settings"));
    // A relaunch that does not start gives the button back.
    snapshot_.needsRelaunch = true;
    c.updateReadiness();
    EXPECT_EQ(c.readinessActionButton()->text(), tr("onboarding.readiness.relaunch"));
    QTest::mouseClick(c.readinessActionButton(), Qt::LeftButton);
    EXPECT_EQ(relaunches_, 1);
    EXPECT_TRUE(c.readinessActionButton()->isEnabled());
    // All well: the button finishes the walkthrough and opens the settings.
    snapshot_.needsRelaunch = false;
    c.updateReadiness();
    QTest::mouseClick(c.readinessActionButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened_, 1);
    EXPECT_TRUE(OnboardingFlow::isCompleted(defaults_));
}

TEST_F(OnboardingLaterStepsTest, LaunchAtLoginFollowsTheAutostartEntryAndARefusalPutsTheSwitchBack) {
    login_ = true;
    config_.general.launchAtLogin = false;
    auto& c = make(5);
    EXPECT_TRUE(c.loginRow()->toggleSwitch()->isChecked()) << "the entry, not the configuration's copy, decides";
    QTest::mouseClick(c.loginRow()->toggleSwitch(), Qt::LeftButton);
    EXPECT_FALSE(login_);
    EXPECT_FALSE(config_.general.launchAtLogin);
    QTest::mouseClick(c.loginRow()->toggleSwitch(), Qt::LeftButton);
    EXPECT_TRUE(login_);
    EXPECT_TRUE(config_.general.launchAtLogin);
    // Refused: the switch goes back, the configuration is not written.
    loginFails_ = true;
    const int writes = writes_;
    QTest::mouseClick(c.loginRow()->toggleSwitch(), Qt::LeftButton);
    EXPECT_TRUE(c.loginRow()->toggleSwitch()->isChecked());
    EXPECT_TRUE(login_);
    EXPECT_EQ(writes_, writes);
    // The hint switch writes its setting.
    const bool hud = config_.general.showActionHUD;
    QTest::mouseClick(c.hudRow()->toggleSwitch(), Qt::LeftButton);
    EXPECT_EQ(config_.general.showActionHUD, !hud);
}

// The entry changed under the open step (another copy wrote its own): finishing with the switch
// on writes the entry for this program again.
TEST_F(OnboardingLaterStepsTest, FinishingWithLaunchAtLoginOnWritesThisProgramsEntry) {
    login_ = true;
    auto& c = make(5);
    ASSERT_TRUE(c.loginRow()->toggleSwitch()->isChecked());
    login_ = false;
    c.finishWalkthrough(false);
    EXPECT_TRUE(login_);
    EXPECT_TRUE(OnboardingFlow::isCompleted(defaults_));
}

TEST_F(OnboardingLaterStepsTest, TheBannerPointsToTheTrayOrToTheProgramsOwnWindow) {
    for (bool tray : {true, false}) {
        tray_ = tray;
        auto& c = make(5);
        c.window()->show();
        ASSERT_TRUE(c.menuBarBanner());
        EXPECT_EQ(c.menuBarBanner()->titleLabel()->text(), tr(tray ? "onboarding.v2.s6.menubar_title" : "onboarding.linux.s6.window_title"));
        EXPECT_EQ(c.menuBarBanner()->preview()->showsTray(), tray);
        // The login switch says where the program runs: the tray, or its small window.
        EXPECT_EQ(c.loginRow()->subtitleLabel()->text(), tr(tray ? "onboarding.v2.s6.login_sub" : "onboarding.linux.s6.login_sub_window"));
        // Narrow banners keep the text 180 wide.
        c.menuBarBanner()->resize(400, 90);
        EXPECT_EQ(c.menuBarBanner()->titleLabel()->width(), 180);
    }
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

// The primary button's title changes on every step; Return keeps pressing it, up to the finish.
TEST_F(OnboardingLaterStepsTest, ReturnPressesThePrimaryButtonOnEveryStep) {
    auto& c = make(3);
    c.window()->show();
    QApplication::setActiveWindow(c.window());
    for (int expected : {4, 5}) {
        QTest::keyClick(c.window(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.currentStepIndex() == expected; }, 5000)) << "step " << c.currentStepIndex();
    }
    EXPECT_FALSE(OnboardingFlow::isCompleted(defaults_));
    QTest::keyClick(c.window(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return OnboardingFlow::isCompleted(defaults_); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.window()->isVisible(); }, 5000));
}

} // namespace
} // namespace morvane::app
