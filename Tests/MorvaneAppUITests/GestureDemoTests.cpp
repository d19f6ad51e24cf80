// The gesture demonstration: which scene a rule's action gets, the playback over virtual time
// (phases, pause, the still steps of reduced motion, and no timer left behind), the stroke stage's
// badges and the direction pills' rows.
#include "KitTestSupport.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Teaching/DemoStageViews.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoScenes.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using morvane::testing::strokeRule;
using Mode = ResultDemoMode;

// Key code and label are passed separately and nothing here checks that they belong together, so a
// caller must give a matching pair, such as 13 with "W" or 8 with "C". The comparisons below build
// the expected shortcut through this helper too.
ShortcutAction chord(std::vector<KeyModifier> modifiers, std::uint16_t keyCode, std::string key) {
    return ShortcutAction{std::move(modifiers), keyCode, std::move(key)};
}

// A table test: each row goes through resultDemoMode with an action, an optional application and a
// title, and the resulting mode is compared as a whole, including the shortcut or action type it
// carries. A new kind of action needs a row here.
TEST(ResultDemoModeTest, EachActionGetsItsScene) {
    // The command modifier stands for the key shown as "Ctrl" on this desktop, which is why the
    // rows speak of Ctrl+W.
    const auto cmdW = chord({KeyModifier::command}, 13, "W");
    const auto cmdC = chord({KeyModifier::command}, 8, "C");
    struct Case {
        const char* what;
        ActionModel action;
        std::optional<std::string_view> bundle;
        std::string_view title;
        Mode expected;
    };
    // Rows that differ in one input show what decides the scene. closeTabOrWindow gives closeTab
    // without an application but closeWindow for "org.example.Notes", while plain closeTab stays
    // closeTab for that same application. The title "Copy" does not change a shortcut's mode.
    const std::vector<Case> cases = {
        {"Ctrl+W for no application closes a tab", ActionModel::shortcut(cmdW), std::nullopt, "", Mode::closeTab()},
        {"\"*\" is no application", ActionModel::shortcut(cmdW), "*", "", Mode::closeTab()},
        {"white space is no application", ActionModel::shortcut(cmdW), "  \n", "", Mode::closeTab()},
        {"a plain shortcut is key caps", ActionModel::shortcut(cmdC), std::nullopt, "Copy", Mode::shortcut(cmdC)},
        {"a shortcut in an application without a scope stays key caps", ActionModel::shortcut(cmdC), "org.example.Editor", "", Mode::shortcut(cmdC)},
        {"a system action", ActionModel::system(SystemActionType::volumeUp), std::nullopt, "", Mode::system(SystemActionType::volumeUp)},
        {"a window layout", ActionModel::window(WindowActionType::leftHalf), std::nullopt, "", Mode::window(WindowActionType::leftHalf)},
        {"closing a window is never a layout", ActionModel::window(WindowActionType::closeWindow), std::nullopt, "", Mode::closeWindow()},
        {"nor is closing all", ActionModel::window(WindowActionType::closeAll), std::nullopt, "", Mode::closeWindow()},
        {"close tab or window without an application", ActionModel::semantic(SemanticActionType::closeTabOrWindow), std::nullopt, "", Mode::closeTab()},
        {"close tab or window in a plain application", ActionModel::semantic(SemanticActionType::closeTabOrWindow), "org.example.Notes", "",
         Mode::closeWindow()},
        {"close tab", ActionModel::semantic(SemanticActionType::closeTab), "org.example.Notes", "", Mode::closeTab()},
        {"close all windows", ActionModel::semantic(SemanticActionType::closeAllAppWindows), std::nullopt, "", Mode::closeWindow()},
        {"an AI action", ActionModel::ai(AIActionType::customPrompt), std::nullopt, "", Mode::fallback()},
        {"a script", ActionModel::shellScript("true"), std::nullopt, "", Mode::fallback()},
        {"an address", ActionModel::openURL("https://example.org"), std::nullopt, "", Mode::fallback()},
        {"typed text", ActionModel::typeText("hi"), std::nullopt, "", Mode::fallback()},
        {"no action", ActionModel::none(), std::nullopt, "", Mode::fallback()},
    };
    for (const auto& c : cases) EXPECT_EQ(GestureDemoScenes::resultDemoMode(c.action, c.bundle, c.title), c.expected) << c.what;

    // Back without an application is back as the usual web browser goes back on this desktop:
    // Alt+Left, shown as such.
    const auto back = GestureDemoScenes::resultDemoMode(ActionModel::semantic(SemanticActionType::navigateBack), std::nullopt, "");
    // as() gives a pointer that is null for another kind of mode, so this has to be an ASSERT: the
    // next two lines dereference it.
    ASSERT_TRUE(back.as<Mode::Shortcut>());
    EXPECT_EQ(back.as<Mode::Shortcut>()->shortcut, chord({KeyModifier::option}, 123, "\u2190"));
    EXPECT_EQ(GestureDemoScenes::keyCapLabels(back.as<Mode::Shortcut>()->shortcut), (QStringList{QStringLiteral("Alt"), QStringLiteral("\u2190")}));
}

// The window targets are worked out inside the area a, which spans x 10 to 130 and y 20 to 80.
// Each result pairs a frame with a second number, 1.0 for a maximized window and smaller for one
// that is going away.
TEST(ResultDemoModeTest, WindowTargetsSymbolsAndKeyCaps) {
    const QRectF a(10, 20, 120, 60);
    EXPECT_EQ(GestureDemoScenes::windowTargetFrame(WindowActionType::maximize, a), std::pair(a, 1.0));
    EXPECT_EQ(GestureDemoScenes::windowTargetFrame(WindowActionType::rightHalf, a).first, QRectF(70, 20, 60, 60));
    // A sixth is a third of the width by half of the height: 120 / 3 = 40 and 60 / 2 = 30. The
    // right-hand column starts at 10 + 80 = 90.
    EXPECT_EQ(GestureDemoScenes::windowTargetFrame(WindowActionType::topRightSixth, a).first, QRectF(90, 20, 40, 30));
    // The minimized window is 16 by 8, centred on x = 70 and resting on the area's bottom edge: 72
    // + 8 = 80.
    EXPECT_EQ(GestureDemoScenes::windowTargetFrame(WindowActionType::minimize, a), std::pair(QRectF(62, 72, 16, 8), 0.2));
    const auto closed = GestureDemoScenes::windowTargetFrame(WindowActionType::closeWindow, a);
    EXPECT_DOUBLE_EQ(closed.second, 0.15);
    EXPECT_NEAR(closed.first.width(), 120 * 0.44, 1e-9);
    // Restore takes 70 % of each side, 84 by 42, and centres it: (120 - 84) / 2 = 18 gives x = 28,
    // and (60 - 42) / 2 = 9 gives y = 29.
    EXPECT_EQ(GestureDemoScenes::windowTargetFrame(WindowActionType::restore, a).first, QRectF(28, 29, 84, 42));

    // Muting has one symbol whether it is asked for as a toggle or as "on"; only "off" gets the
    // speaker with waves.
    EXPECT_EQ(GestureDemoScenes::systemSymbolName(SystemActionType::volumeMuteOn), GestureDemoScenes::systemSymbolName(SystemActionType::volumeMute));
    EXPECT_EQ(GestureDemoScenes::systemSymbolName(SystemActionType::volumeMuteOff), QStringLiteral("speaker.wave.2.fill"));
    EXPECT_EQ(GestureDemoScenes::fallbackSymbolName(ActionModel::none()), QStringLiteral("hand.draw.fill"));
    // The caps as the keys are pressed here, modifiers in the desktop's order.
    EXPECT_EQ(GestureDemoScenes::keyCapLabels(chord({KeyModifier::shift, KeyModifier::command}, 1, "s")),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("S")}));
    // Without modifiers there is a single cap, and the escape glyph is spelled out as a word.
    EXPECT_EQ(GestureDemoScenes::keyCapLabels(chord({}, 53, "⎋")), QStringList{QStringLiteral("Esc")});
}

// The same caps are laid out in a wide and in a narrow stage. A fixed text measurer keeps the
// widths independent of the fonts installed, so the switch to compact caps falls the same way on
// each machine.
TEST(ResultStageTest, KeyCapsTurnCompactWhenTheRowIsTooWide) {
    const testing::FixedTextMeasurer m;
    const QStringList three{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("PAGEDOWN")};
    const auto wide = VirtualResultStageView::keyCapRow(m, three, QSizeF(300, 120), false);
    EXPECT_FALSE(wide.compact);
    EXPECT_EQ(wide.caps.front().height(), 26);
    // The last argument is the pressed state; it moves the caps down but leaves their height to
    // the compact choice.
    const auto narrow = VirtualResultStageView::keyCapRow(m, three, QSizeF(140, 120), true);
    EXPECT_TRUE(narrow.compact);
    EXPECT_EQ(narrow.caps.front().height(), 23);
    EXPECT_EQ(narrow.caps.front().x(), 7) << "a row still too wide starts at the margin";
    // QRectF::right() is x plus width, without the one-pixel offset of QRect, so this difference
    // is exactly the gap between two compact caps.
    EXPECT_EQ(narrow.caps[1].x() - narrow.caps[0].right(), 3.5);
    // With these numbers (120 - 23 - 28) / 2 = 34.5 is above the minimum of 10, so the pressed row
    // lies at 34.5 + 1.5 = 36.
    EXPECT_EQ(narrow.caps.front().y(), std::max((120 - 23 - 28) / 2.0, 10.0) + 1.5) << "pressed caps sit lower";
}

// Runs a real GestureDemoView on the virtual clock of VirtualTimeTest: nothing moves until a test
// calls runFor, so elapsed times and timer checks can be exact. Each playback state the view
// announces is collected in reports.
class GestureDemoViewTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        view = std::make_unique<GestureDemoView>();
        view->resize(552, 232);
        view->onPlaybackStateChanged = [this](GestureDemoView::PlaybackState s) { reports.push_back(s); };
        // Pins full motion, so the shared appearance setting cannot turn a playback test into
        // still steps. Tests about reduced motion override it again.
        view->setReduceMotionOverride(false);
    }
    // The view goes before the base class takes down its virtual time, and while reports still
    // exists, because the view's callback writes into that vector through this.
    void TearDown() override {
        view.reset();
        VirtualTimeTest::TearDown();
    }
    // The pattern holds one letter per stroke, so "DR" gives two direction pills. The default
    // action, a left-half layout, gives the result stage a window to move; the trigger is the
    // right button.
    void configure(const std::string& pattern, ActionModel action = ActionModel::window(WindowActionType::leftHalf)) {
        view->configure(strokeRule(pattern, std::move(action)), TriggerButtonType::rightMouse, {}, Qt::blue, std::nullopt);
    }
    // The pills' highlight flags in stroke order, so one comparison shows both which pill is lit
    // and that the others are not.
    std::vector<bool> lit() const {
        std::vector<bool> out;
        for (auto* pill : view->directionPills()) out.push_back(pill->isHighlighted());
        return out;
    }
    std::unique_ptr<GestureDemoView> view;
    // Holds announced states in order, repeats included: starting again during play adds a second
    // "playing".
    std::vector<GestureDemoView::PlaybackState> reports;
};

using PS = GestureDemoView::PlaybackState;

TEST_F(GestureDemoViewTest, PlaysItsPhasesOnTheFrameTimerAndLeavesNoTimerBehind) {
    configure("DR");
    EXPECT_EQ(view->directionPills().size(), 2u);
    view->playOnce();
    EXPECT_EQ(reports, std::vector{PS::playing});
    EXPECT_TRUE(view->mouseStage()->isPressed);
    loop().runFor(0.15);
    EXPECT_TRUE(view->strokeStage()->showCursorDot) << "pressing: the cursor sits on the start";
    EXPECT_EQ(view->strokeStage()->strokeEnd(), 0);
    loop().runFor(0.55); // 0.7 s: drawing the first segment
    EXPECT_GT(view->strokeStage()->strokeEnd(), 0);
    EXPECT_LT(view->strokeStage()->strokeEnd(), 1);
    EXPECT_EQ(lit(), (std::vector{true, false}));
    loop().runFor(0.9); // 1.6 s: released
    EXPECT_FALSE(view->mouseStage()->isPressed);
    // At release the result has only begun; it reaches 1 at the end of the playback.
    EXPECT_NEAR(view->resultStage()->progress, 0.15, 1e-9);
    EXPECT_EQ(lit(), (std::vector{false, false}));
    EXPECT_EQ(view->captionLabel()->text().toStdString(), L10n::tr("teaching.phase.release"));
    loop().runFor(1.0);
    EXPECT_EQ(view->playbackState(), PS::finished);
    EXPECT_EQ(reports, (std::vector{PS::playing, PS::finished}));
    // The clock has run 2.6 seconds, but elapsed stops at the playback's length of 2.4, so the
    // last frame is the exact end and not an overshoot.
    EXPECT_DOUBLE_EQ(view->elapsed(), 2.4);
    EXPECT_DOUBLE_EQ(view->resultStage()->progress, 1);
    EXPECT_FALSE(view->isAnimationTimerRunning());
    // Asks the whole loop and not just the view's own flag, so a forgotten timer of another kind
    // would show up too.
    EXPECT_FALSE(loop().nextTimerDeadline()) << "nothing runs at rest";
}

// Walks one view through pause, resume, restart and hide. Each step builds on the state left by
// the one before, and the list of reports near the end covers them all in order.
TEST_F(GestureDemoViewTest, PauseResumeStopAndHidingEndTheTimer) {
    configure("R");
    view->playOnce();
    loop().runFor(0.5);
    view->pause();
    const double frozen = view->elapsed();
    loop().runFor(3);
    EXPECT_EQ(view->elapsed(), frozen) << "time paused does not count";
    EXPECT_FALSE(loop().nextTimerDeadline());
    view->resume();
    loop().runFor(0.2);
    EXPECT_GT(view->elapsed(), frozen);
    // Only the 0.2 seconds after resume may count. Were the 3 paused seconds included, elapsed
    // would be near 3.7 and miss this bound by far.
    EXPECT_LT(view->elapsed(), frozen + 0.25);
    view->playOnce();
    EXPECT_EQ(view->elapsed(), 0) << "playing again starts over";
    // Shown first so that the following hide is a real change of visibility, which is what stops
    // the playback.
    view->show();
    loop().runFor(0.1);
    view->hide();
    EXPECT_EQ(view->playbackState(), PS::idle);
    EXPECT_FALSE(loop().nextTimerDeadline());
    // The entries come from playOnce, pause, resume, the second playOnce and hide.
    EXPECT_EQ(reports, (std::vector{PS::playing, PS::paused, PS::playing, PS::playing, PS::idle}));
    // Stopped: the last frame stays, and rendering again shows that frozen moment.
    const double stoppedAt = view->elapsed();
    // The override already is false; the call serves to make the view render again while idle. The
    // frame it shows must come from the kept elapsed time, about 0.1 seconds in, when the button
    // is still held.
    view->setReduceMotionOverride(false);
    EXPECT_EQ(view->elapsed(), stoppedAt);
    EXPECT_TRUE(view->mouseStage()->isPressed);
}

// With reduced motion the view starts no timer: playOnce goes straight to finished and the steps
// are turned by hand. Three strokes give six steps, where index 0 holds the button, index 1 lights
// the first stroke and index 5 shows the completed result.
TEST_F(GestureDemoViewTest, ReducedMotionPagesThroughStillStepsThatWrap) {
    configure("DRU");
    view->setReduceMotionOverride(true);
    EXPECT_EQ(view->totalReduceMotionSteps(), 6);
    view->playOnce();
    EXPECT_EQ(reports, std::vector{PS::finished});
    EXPECT_FALSE(loop().nextTimerDeadline());
    // The caption counts from 1 while reduceMotionStepIndex counts from 0, so index 0 reads as
    // step 1 of 6.
    EXPECT_EQ(view->captionLabel()->text().toStdString(),
              L10n::tr("teaching.reduce_motion.step_format", 1, 6, GestureDemoTimeline::triggerHoldCaption(TriggerButtonType::rightMouse, std::nullopt)));
    EXPECT_TRUE(view->strokeStage()->isReduceMotionOverview);
    EXPECT_EQ(view->strokeStage()->badges().size(), 3u);
    view->togglePlayPause(); // in the step mode: the next step
    EXPECT_EQ(view->reduceMotionStepIndex(), 1);
    EXPECT_EQ(lit(), (std::vector{true, false, false}));
    // The full track is dimmed so that the highlighted segment drawn over it stands out.
    EXPECT_EQ(view->strokeStage()->strokeOpacity(), 0.35);
    ASSERT_TRUE(view->strokeStage()->highlightLine());
    // Two steps back from index 1: the first reaches 0, the second wraps to 5. The advance further
    // down wraps the other way, from 5 to 0.
    view->stepBackReduceMotion();
    view->stepBackReduceMotion();
    EXPECT_EQ(view->reduceMotionStepIndex(), 5) << "back from the first goes to the last";
    EXPECT_DOUBLE_EQ(view->resultStage()->progress, 1);
    view->advanceReduceMotionStep();
    EXPECT_EQ(view->reduceMotionStepIndex(), 0);
    view->resume();
    // Still a single report, so turning the steps forward and back announces no state either.
    EXPECT_EQ(reports, std::vector{PS::finished}) << "resume does nothing in the step mode";
}

TEST_F(GestureDemoViewTest, LessMotionAskedForDuringPlayEndsTheAnimation) {
    configure("L");
    // Without an override the view follows the shared AppearanceProvider, which the fixture's
    // setup had shut out.
    view->setReduceMotionOverride(std::nullopt);
    // The provider is shared by the tests in this process, so the starting value is set here and
    // put back at the end; a leftover true would make later tests that follow the provider start
    // in the step mode.
    AppearanceProvider::shared().setReduceMotion(false);
    view->playOnce();
    loop().runFor(0.4);
    AppearanceProvider::shared().setReduceMotion(true);
    loop().runUntilIdle();
    EXPECT_EQ(view->playbackState(), PS::finished);
    EXPECT_TRUE(view->strokeStage()->isReduceMotionOverview);
    EXPECT_FALSE(loop().nextTimerDeadline());
    AppearanceProvider::shared().setReduceMotion(false);
}

// Two sources can ask for less motion, the desktop and the program's own setting, and either is
// enough. The test relies on the provider not asking for it at the start, as the count of notices
// depends on that.
TEST(MotionPreferenceTest, TheDesktopOrTheProgramAsksForLessMotion) {
    auto& provider = AppearanceProvider::shared();
    int notices = 0;
    const auto connection = QObject::connect(&provider, &AppearanceProvider::motionPreferenceChanged, [&] { ++notices; });
    provider.applyPortalReducedMotion(1);
    EXPECT_TRUE(provider.prefersReducedMotion()) << "the portal's reduced-motion";
    provider.applyDesktopAnimationsEnabled(true);
    EXPECT_TRUE(provider.prefersReducedMotion()) << "once the portal answered, its key wins over the animation switch";
    provider.applyPortalReducedMotion(0);
    EXPECT_FALSE(provider.prefersReducedMotion());
    provider.setReduceMotion(true);
    EXPECT_TRUE(provider.prefersReducedMotion()) << "the program's own setting";
    provider.setReduceMotion(false);
    // One notice per change of the combined answer: on, off, on, off. The animation switch in
    // between changed nothing and so sent none.
    EXPECT_EQ(notices, 4);
    // The lambda refers to the local counter, and the provider outlives this test, so a connection
    // left in place would write to a dead variable at the next change.
    QObject::disconnect(connection);
}

// Covers both ways of having nothing to show, no rule at all and a rule with an empty pattern.
// Play and toggle must then leave the state idle and announce nothing, as a "playing" without an
// end would leave listeners waiting.
TEST_F(GestureDemoViewTest, WithoutARuleOrPatternNothingPlays) {
    view->configure(std::nullopt, TriggerButtonType::rightMouse, {}, Qt::blue, std::nullopt);
    EXPECT_EQ(view->captionLabel()->text().toStdString(), L10n::tr("teaching.empty.title"));
    view->playOnce();
    view->togglePlayPause();
    configure("");
    view->playOnce();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(view->playbackState(), PS::idle);
}

TEST_F(GestureDemoViewTest, ConfiguringAfterTheEndKeepsFinishedAndShowsTheFirstFrame) {
    configure("R");
    view->playOnce();
    // Three seconds outlast even the 2.4 of a two-stroke pattern, so this single stroke has surely
    // ended.
    loop().runFor(3);
    configure("U");
    EXPECT_EQ(view->playbackState(), PS::finished);
    EXPECT_TRUE(view->mouseStage()->isPressed) << "press and hold, not the overview";
    // Segment 0 of the new pattern is marked, so nothing of the old playback's last frame remains.
    EXPECT_EQ(view->strokeStage()->highlightedSegment, 0);
}

// The mouse stage in the demonstration's stage heights (the learning card's 166-point stage gives
// it 76): the mouse shrinks so "Hold" / "Release" fits under it, measured in its own font, and
// the modifier cap stays inside the stage.
TEST_F(GestureDemoViewTest, TheMouseStagesCaptionFitsUnderTheMouseInEveryStageHeight) {
    const double caption = MouseTriggerDiagramView::captionHeight();
    for (const int height : {166, 200, 232, 320}) {
        view->resize(562, height);
        // Configured again after each resize, so the stage size read next belongs to this height
        // and to a real rule.
        configure("DR");
        const auto* stage = view->mouseStage();
        const QSizeF size = stage->size();
        for (const auto trigger : {TriggerButtonType::rightMouse, TriggerButtonType::leftMouseWithOption, TriggerButtonType::middleMouse}) {
            SCOPED_TRACE(::testing::Message() << "demo " << height << " high, stage " << size.height() << ", trigger " << int(trigger));
            // The geometry is computed from plain numbers, so the checks need no painting. They go
            // from the caption at the bottom up to the body's top and then test the shape.
            const auto g = MouseTriggerDiagramView::geometry(size, trigger, 30, caption);
            EXPECT_LE(g.captionTop + caption, size.height());
            EXPECT_LE(g.body.bottom(), g.captionTop);
            EXPECT_GE(g.body.top(), 0);
            EXPECT_GE(g.body.height(), 20);
            EXPECT_LE(g.body.width(), g.body.height()) << "a mouse, never wider than it is long";
            EXPECT_LE(g.lowerSide.bottom(), g.body.bottom()) << "the side buttons beside the mouse";
            // The key cap is optional, and its bound is tested only for triggers that yield one.
            if (g.keyCap) {
                EXPECT_GE(g.keyCap->top(), 0);
            }
        }
    }
}

// Where "Hold" / "Release" fits under it, the mouse is drawn as designed: a 100 × 100 stage
// gives the worked figures, with the caption of the designed size and with this desktop's.
TEST(MouseTriggerDiagramTest, TheWorked100By100Stage) {
    for (const double caption : {15.0, MouseTriggerDiagramView::captionHeight()}) {
        // The body ends at 10 + 68 = 78 and the caption starts 6 below, at 84. That leaves 16 for
        // the text: a caption of 15 is checked here, one of 17 is skipped.
        if (84 + caption > 100) continue; // a caption this tall is the low-stage case below
        SCOPED_TRACE(::testing::Message() << "caption " << caption);
        const auto g = MouseTriggerDiagramView::geometry(QSizeF(100, 100), TriggerButtonType::leftMouseWithCommand, 20, caption);
        EXPECT_EQ(g.body, QRectF(25, 10, 50, 68));
        // The split lies 42 % down the body: 10 + 0.42 * 68 = 38.56. The side buttons follow from
        // it, the upper 3 below the split and the lower another 3 below the upper: 38.56 + 3 + 11
        // + 3 = 55.56.
        EXPECT_DOUBLE_EQ(g.splitY, 38.56);
        // Centred on the body's middle: 50 - 7 / 2 = 46.5.
        EXPECT_DOUBLE_EQ(g.wheel.x(), 46.5);
        EXPECT_DOUBLE_EQ(g.wheel.y(), 18.84);
        EXPECT_DOUBLE_EQ(g.wheel.width(), 7);
        EXPECT_DOUBLE_EQ(g.wheel.height(), 0.19 * 68);
        EXPECT_EQ(g.upperSide, QRectF(21, 41.56, 5, 11));
        EXPECT_EQ(g.lowerSide, QRectF(21, 55.56, 5, 11));
        ASSERT_TRUE(g.keyCap);
        // The cap is centred on the body's left edge, 25 - 20 / 2 = 15, so half of it overlaps the
        // mouse.
        EXPECT_EQ(*g.keyCap, QRectF(15, 8, 20, 18));
        EXPECT_DOUBLE_EQ(g.captionTop, 84);
    }
    // Wide and high: the body keeps its caps of 50 by 76, centred, 10 from the top at least.
    const auto wide = MouseTriggerDiagramView::geometry(QSizeF(106, 200), TriggerButtonType::rightMouse, 20, 15);
    EXPECT_EQ(wide.body, QRectF(28, 53, 50, 76));
    // Too low for the caption under the designed mouse: the mouse shrinks and the caption fits.
    const auto low = MouseTriggerDiagramView::geometry(QSizeF(90, 76), TriggerButtonType::rightMouse, 20, 17);
    EXPECT_LE(low.captionTop + 17, 76);
    EXPECT_LT(low.body.height(), 0.68 * 76);
}

// Drives the stage directly, without the view. Its public fields are plain inputs: badges, points
// and cursor are derived in rebuildPaths, so it is called after each group of changes and before
// anything is read.
TEST(StrokeStageTest, BadgesSitOnTheSegmentsAndACircleHasOne) {
    StrokeAnimationStageView stage;
    stage.resize(240, 140);
    stage.geometry = GestureTrajectoryGeometry("RD");
    stage.isReduceMotionOverview = true;
    stage.highlightedSegment = 1;
    stage.rebuildPaths();
    ASSERT_EQ(stage.badges().size(), 2u);
    const auto& pts = stage.fittedPoints();
    // Two strokes have three points, and a badge sits halfway along its segment.
    EXPECT_EQ(stage.badges()[0].center, (pts[0] + pts[1]) / 2);
    EXPECT_FALSE(stage.badges()[0].highlighted);
    EXPECT_TRUE(stage.badges()[1].highlighted);
    EXPECT_EQ(stage.strokeOpacity(), 0.35);

    stage.geometry = GestureTrajectoryGeometry("CIRCLE");
    stage.highlightedSegment = 0;
    stage.rebuildPaths();
    ASSERT_EQ(stage.badges().size(), 1u);
    // A circle has no straight segments, so its one badge sits at the start of the track, and
    // highlighting it means the whole track.
    EXPECT_EQ(stage.badges()[0].center, stage.fittedPoints().front());
    EXPECT_TRUE(stage.highlightsWholeTrack());

    // Animated: the cursor rides the tip; a highlight means nothing there.
    stage.geometry = GestureTrajectoryGeometry("R");
    stage.isReduceMotionOverview = false;
    // A fraction of 0 puts the tip on the first point, where the cursor is expected.
    // highlightedSegment is still 0 from the circle, yet no highlight line may appear while
    // animating.
    stage.currentPathFraction = 0;
    stage.showCursorDot = true;
    stage.rebuildPaths();
    EXPECT_TRUE(stage.badges().empty());
    ASSERT_TRUE(stage.cursorCenter());
    EXPECT_EQ(*stage.cursorCenter(), stage.fittedPoints().front());
    EXPECT_FALSE(stage.highlightLine());

    // A stage this small leaves no room for a track. The cursor has to vanish with it, although
    // showCursorDot is still set.
    stage.resize(2, 2);
    stage.rebuildPaths();
    EXPECT_FALSE(stage.hasTrack());
    EXPECT_FALSE(stage.cursorCenter());
}

TEST(DirectionPillLayoutTest, AtMostTwoCentredRowsTheSecondNarrowedToFit) {
    const auto one = GestureDemoLayout::placePills({80}, 400);
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.frames[0], QRectF(160, 0, 80, 24));
    // Two pills and a gap of 6 take 206 of the 220 points and a third would need 312, so the first
    // row holds two. The other four share the second row, since there is never a third, and are
    // narrowed to floor(50.5) = 50.
    const auto many = GestureDemoLayout::placePills({100, 100, 100, 100, 100, 100}, 220);
    EXPECT_EQ(many.rows, 2);
    EXPECT_EQ(many.frames[0].y(), 0);
    EXPECT_EQ(many.frames[2].y(), 28);
    // The second row holds four pills in 220 points with their gaps: (220 - 18) / 400 each.
    EXPECT_EQ(many.frames[2].width(), std::floor(100 * (220.0 - 18) / 400));
    EXPECT_EQ(many.frames[2].x(), 0);
    // No pills still count as one row, so the height kept for the row does not drop to nothing.
    EXPECT_EQ(GestureDemoLayout::pillRowCount({}, 100), 1);
    const auto wide = GestureDemoLayout::placePills({300}, 200);
    // Centring alone would give (200 - 300) / 2 = -50; the row starts at 0 instead and runs over
    // on the right.
    EXPECT_EQ(wide.frames[0], QRectF(0, 0, 300, 24)) << "a single pill wider than the row keeps its width";
    // A view only 40 wide has no usable layout, and the empty optional says so; callers must test
    // it before use.
    EXPECT_FALSE(GestureDemoLayout::frames(QSizeF(40, 300), {}, 18, 16));
    const auto f = GestureDemoLayout::frames(QSizeF(552, 232), {80, 80}, 18, 16);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mouse.x(), 12);
    EXPECT_EQ(f->stroke.x(), f->mouse.right() + 10);
    EXPECT_NEAR(f->detail.bottom(), 232 - 12, 1e-9);
}

} // namespace
} // namespace morvane::app
