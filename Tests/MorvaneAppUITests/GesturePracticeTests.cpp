// The practice canvas and window: strokes drawn with any button judged against the target rule
// (a match, a near match, a wrong stroke, one too short), the window's states and buttons, and
// what it tells the event tap while it is open.
#include "KitTestSupport.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TestSupport.hpp"

#include "MorvaneApp/AppState/SheetPresentationSafety.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using morvane::testing::strokeRule;
using Kind = GesturePracticePanelController::PanelState::Kind;

// A drag through the given points with one button, as the mouse gives it.
void drag(QWidget* w, Qt::MouseButton button, const std::vector<QPoint>& points) {
    // The first point is pressed and the last released; the loop sends moves only for the points
    // after the first. A single point therefore gives a press and a release with no move between
    // them, which is how the click case is made. The list must hold at least one point.
    QTest::mousePress(w, button, {}, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        // A move event names no button as its cause; the held button goes in the set of pressed
        // buttons, where the canvas can see that the drag goes on.
        QMouseEvent move(QEvent::MouseMove, points[i], w->mapToGlobal(points[i]), Qt::NoButton, button, {});
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, button, {}, points.back());
}
// Gives steps + 1 points with both ends included, so steps must be at least 1. Multiplying before
// dividing leaves one rounding per point, and errors do not add up: (200,100) to (204,101) in 3
// steps gives (200,100), (201,100), (203,101), (204,101).
std::vector<QPoint> line(QPoint from, QPoint to, int steps = 12) {
    std::vector<QPoint> out;
    for (int i = 0; i <= steps; ++i) out.push_back(from + (to - from) * i / steps);
    return out;
}
// Joins two legs into one stroke. The corner appears twice, as the end of one line and the start
// of the next, so two default lines make 26 points, and one move covers no distance.
std::vector<QPoint> operator+(std::vector<QPoint> a, const std::vector<QPoint>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The canvas is never shown: events are sent to it directly, and its three callbacks are recorded
// so a test can count them and read what they carried.
class PracticeCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The points the tests draw, up to 300 across and 190 down, all lie inside this size.
        canvas.resize(552, 232);
        // The second active rule is the beginning of the target. A lone stroke to the right is
        // thus a complete rule in its own right, and the tests below still expect it to fail
        // against the target.
        target = strokeRule("RD", ActionModel::window(WindowActionType::leftHalf));
        canvas.setTargetRule(target);
        canvas.activeRules = {target, strokeRule("R", ActionModel::window(WindowActionType::maximize))};
        canvas.onStrokeBegan = [this] { ++began; };
        canvas.onLiveFeedback = [this](const GesturePracticeLiveFeedback& f) { live.push_back(f); };
        canvas.onStrokeEvaluated = [this](const GesturePracticeEvaluation& e) { evaluations.push_back(e); };
    }
    GesturePracticeCanvasView canvas;
    GestureRule target;
    // Counters and lists grow over the whole test. A test that wants the result of one stroke
    // clears the list first or compares with the running total.
    int began = 0;
    std::vector<GesturePracticeLiveFeedback> live;
    std::vector<GesturePracticeEvaluation> evaluations;
};

// Each row is drawn on the same canvas and must give exactly one verdict, with a colour that goes
// with it.
TEST_F(PracticeCanvasTest, StrokesWithAnyButtonAreJudgedAgainstTheTarget) {
    struct Case {
        const char* what;
        Qt::MouseButton button;
        std::vector<QPoint> points;
        // The number is compared with the index of the evaluation's variant, so it depends on the
        // order in which the alternatives are declared there.
        int outcome; // 0 succeeded, 1 failed, 2 neutral
    };
    // The matching stroke runs 160 to the right and 130 down, in moves of about 13 and 11 pixels.
    // The last row moves 4 across and 1 down in all, and must count like the click: neutral, not
    // failed.
    const std::vector<Case> cases = {
        {"right then down with the right button: a match", Qt::RightButton, line({100, 60}, {260, 60}) + line({260, 60}, {260, 190}), 0},
        {"the same with the middle button", Qt::MiddleButton, line({100, 60}, {260, 60}) + line({260, 60}, {260, 190}), 0},
        {"right alone: released early", Qt::LeftButton, line({100, 60}, {300, 60}), 1},
        {"left then down: the wrong direction", Qt::RightButton, line({300, 60}, {140, 60}) + line({140, 60}, {140, 190}), 1},
        {"a click without movement", Qt::RightButton, {QPoint(200, 100)}, 2},
        {"a stroke too short to count", Qt::RightButton, line({200, 100}, {204, 101}, 3), 2},
    };
    // The order of the rows matters to the colour check: the neutral rows come after a failed one,
    // so finding no colour there also shows that the earlier verdict's colour was cleared.
    for (const auto& c : cases) {
        evaluations.clear();
        drag(&canvas, c.button, c.points);
        // Stops the test here if there is no verdict, because the next line reads the first
        // element.
        ASSERT_EQ(evaluations.size(), 1u) << c.what;
        EXPECT_EQ(int(evaluations[0].value.index()), c.outcome) << c.what;
        EXPECT_FALSE(canvas.isDrawing());
        const auto tint = canvas.outcomeColor();
        // Theme colours are resolved for the canvas's own appearance, so the comparison holds in
        // whichever appearance the tests run.
        if (c.outcome == 0) {
            EXPECT_EQ(tint, ModernTheme::accentGreen().resolve(KitAppearance::of(&canvas))) << c.what;
        } else if (c.outcome == 1) {
            EXPECT_EQ(tint, ModernTheme::accentOrange().resolve(KitAppearance::of(&canvas))) << c.what;
        } else {
            EXPECT_FALSE(tint) << c.what;
        }
    }
    // The early release once more, now with the right button, to look at the reason inside the
    // verdict.
    evaluations.clear();
    drag(&canvas, Qt::RightButton, line({100, 60}, {300, 60}));
    ASSERT_EQ(evaluations.size(), 1u);
    // The pointer leads into the recorded list, so the list must not be cleared or added to while
    // it is in use.
    const auto* failed = std::get_if<GesturePracticeEvaluation::Failed>(&evaluations[0].value);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(std::get_if<GesturePracticeFailureReason::ReleasedEarly>(&failed->reason.value)) << "a near match says what is missing";
}

// One stroke is cancelled with Escape, the next is ended by a change of target, and a last one is
// tried with no target. The number of verdicts stays at one from the Escape on.
TEST_F(PracticeCanvasTest, LiveHintsEscapeAndANewTarget) {
    // The press alone begins the stroke and already gives one live hint, before any movement.
    QTest::mousePress(&canvas, Qt::RightButton, {}, QPoint(100, 60));
    EXPECT_EQ(began, 1);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_FALSE(live.back().isReadyToRelease);
    // The moves are sent here rather than through drag, which would release the button at the end
    // and close the stroke before Escape could cancel it.
    for (const auto& p : line({100, 60}, {260, 60}) + line({260, 60}, {260, 190})) {
        QMouseEvent move(QEvent::MouseMove, p, canvas.mapToGlobal(p), Qt::NoButton, Qt::RightButton, {});
        QApplication::sendEvent(&canvas, &move);
    }
    // Only the latest hint counts: after the second leg the whole target is drawn, and letting go
    // now would match.
    EXPECT_TRUE(live.back().isReadyToRelease);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    ASSERT_EQ(evaluations.size(), 1u);
    EXPECT_TRUE(std::get_if<GesturePracticeEvaluation::Neutral>(&evaluations[0].value)) << "Escape cancels the stroke";
    // Cancelling also takes the drawn line away.
    EXPECT_TRUE(canvas.userPoints().empty());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(evaluations.size(), 1u) << "Escape while idle does nothing";

    // A second stroke is begun so that the target changes while the button is down.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 60));
    canvas.setTargetRule(strokeRule("U", ActionModel::none()));
    EXPECT_FALSE(canvas.isDrawing());
    // The release comes after the stroke has ended and must not be judged against the new target.
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(evaluations.size(), 1u) << "a new target ends the stroke without a verdict";

    canvas.setTargetRule(std::nullopt);
    drag(&canvas, Qt::RightButton, line({100, 60}, {300, 60}));
    EXPECT_TRUE(canvas.userPoints().empty()) << "without a target the mouse draws nothing";
    EXPECT_EQ(evaluations.size(), 1u);
    // For a stroke that starts at (5, 5), close to the corner, the label's origin is (12, 10),
    // inside the canvas rather than at the point itself.
    EXPECT_EQ(QPointF(12, 10), GesturePracticeCanvasView::startLabelOrigin(QPointF(5, 5), QSizeF(60, 14), 552));
}

// Builds panels over a fake environment: the configuration, the permission and the notification
// centre belong to the fixture, and what the panel tells the outside is counted. The loop and the
// clock are the base class's.
class PracticePanelTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        config = AppConfig::makeFactoryDefault();
        rule = strokeRule("RD", ActionModel::window(WindowActionType::leftHalf));
        rule.name = "Left half";
        rule.nameIsCustom = true;
        // The rule is appended, so it is the last of the first profile; the renaming test finds it
        // there with back().
        config.profiles.front().rules.push_back(rule);
    }
    void TearDown() override {
        // Panels are released before the base class tears down, the reverse of the set-up, so none
        // outlives what the base provides.
        panels.clear();
        VirtualTimeTest::TearDown();
    }
    // The returned reference stays good when another panel is made: the vector may move its shared
    // pointers, but the controllers they point to stay where they are. It ends when the vector is
    // cleared.
    GesturePracticePanelController& make(std::optional<GestureRule> r) {
        GesturePracticePanelController::Environment env;
        // Returns a copy of the fixture's configuration as it is at the call, so an edit made by a
        // test is what the panel reads next.
        env.readConfiguration = [this] { return config; };
        env.configurationCenter = &center;
        env.isAccessibilityGranted = [this] { return granted; };
        env.openAccessibilitySettings = [this] { ++openedSettings; };
        // Reports are kept in order, and the tests compare the whole sequence rather than the last
        // value.
        env.reportActiveCount = [this](int n) { reportedCounts.push_back(n); };
        env.refreshPracticeRects = [this](std::optional<std::uint32_t>) { ++refreshes; };
        // The rule list holds the fixture's rule even when no rule is given to practise, so the
        // empty state comes from the absent rule and not from an empty list.
        panels.push_back(std::make_shared<GesturePracticePanelController>(nullptr, env, std::move(r), std::vector{rule}, "Global"));
        return *panels.back();
    }
    AppConfig config;
    GestureRule rule;
    // A centre of the fixture's own: a change notice posted here reaches only what was given this
    // centre.
    platform::NotificationCenter center;
    bool granted = true;
    int openedSettings = 0, refreshes = 0;
    std::vector<int> reportedCounts;
    std::vector<std::shared_ptr<GesturePracticePanelController>> panels;
};

// The same primary button leads through the window: from the demonstration to practice, and after
// a success out of it.
TEST_F(PracticePanelTest, WatchThenPractiseToSuccessAndDone) {
    auto& panel = make(rule);
    EXPECT_EQ(panel.panelState().kind, Kind::normal);
    int dismissed = 0;
    panel.onDismiss = [&] { ++dismissed; };
    panel.present();
    // A braced list, so this is one report with the value 1.
    EXPECT_EQ(reportedCounts, std::vector{1});
    EXPECT_EQ(GesturePracticePanelController::currentActivePanel(), &panel);
    EXPECT_GT(refreshes, 0) << "the tap learns where the canvas is";
    EXPECT_EQ(panel.demoView()->playbackState(), GestureDemoView::PlaybackState::playing);
    // While the demonstration plays, the replay button offers to pause it.
    EXPECT_EQ(panel.replayButton()->text().toStdString(), L10n::tr("teaching.btn.pause"));
    EXPECT_TRUE(panel.titleLabel()->text().startsWith(QStringLiteral("Left half")));

    panel.primaryActionClicked();
    EXPECT_EQ(panel.panelState().kind, Kind::practicing);
    EXPECT_TRUE(panel.practiceCanvas()->isVisibleTo(panel.window()));
    EXPECT_FALSE(panel.demoView()->isVisibleTo(panel.window()));
    EXPECT_FALSE(panel.demoView()->isAnimationTimerRunning()) << "the hidden demonstration stops";
    // Only the first leg is drawn, which is an error. The panel stays open for another try, and
    // the next stroke is judged afresh.
    drag(panel.practiceCanvas(), Qt::RightButton, line({100, 60}, {300, 60}));
    EXPECT_EQ(panel.panelState().kind, Kind::error);
    drag(panel.practiceCanvas(), Qt::RightButton, line({100, 60}, {260, 60}) + line({260, 60}, {260, 190}));
    EXPECT_EQ(panel.panelState(), (GesturePracticePanelController::PanelState{Kind::success, "Left half"}));
    EXPECT_EQ(panel.feedbackLabel()->text().toStdString(), L10n::tr("teaching.practice.success_format", std::string("Left half")));
    // Both strokes count as attempts, the failed one too; only the second is a pass.
    EXPECT_EQ(panel.sessionStats().attemptCount, 2);
    EXPECT_EQ(panel.sessionStats().passCount, 1);
    EXPECT_EQ(panel.primaryActionButton()->text().toStdString(), L10n::tr("teaching.btn.done"));
    // After a success this click closes the window, so the closePanel call that follows meets a
    // panel already closing.
    panel.primaryActionClicked();
    panel.closePanel();
    // Queued work is run before the count is read, so that a second dismissal still waiting would
    // show up.
    loop().runUntilIdle();
    EXPECT_EQ(dismissed, 1) << "closing twice dismisses once";
    EXPECT_EQ(reportedCounts, (std::vector{1, 0}));
    EXPECT_EQ(GesturePracticePanelController::currentActivePanel(), nullptr);
    // No timer may be left in the loop once the window is closed.
    EXPECT_FALSE(loop().nextTimerDeadline());
}

// At most one practice window is active at a time, and the count and the reports must agree on
// that at every step.
TEST_F(PracticePanelTest, ASecondPanelClosesTheFirstAndTheCountStaysOne) {
    auto& first = make(rule);
    first.present();
    auto& second = make(rule);
    second.present();
    EXPECT_TRUE(first.isClosingPanel);
    EXPECT_EQ(GesturePracticePanelController::activePracticeCount(), 1);
    // The first panel's departure is reported before the second's arrival, so the listener never
    // hears of two.
    EXPECT_EQ(reportedCounts, (std::vector{1, 0, 1}));
    EXPECT_EQ(GesturePracticePanelController::currentActivePanel(), &second);
    // With no rule this call would lead to the empty state if the panel took it; the unchanged
    // state shows that it did not.
    first.reconfigureAndReplay(std::nullopt, {}, std::nullopt);
    EXPECT_EQ(first.panelState().kind, Kind::normal) << "a closing panel takes no new rule";
    // The second panel was never closed, so this checks that destroying it is enough to lower the
    // count. Both references are dead from here on, and only static functions are asked.
    panels.clear();
    EXPECT_EQ(GesturePracticePanelController::activePracticeCount(), 0) << "a released panel leaves the count";
}

// The permission is withheld throughout, first for a panel without a rule, then for one with a
// rule.
TEST_F(PracticePanelTest, EmptyStateButtonsAndPermissionPrompt) {
    granted = false;
    auto& panel = make(std::nullopt);
    EXPECT_EQ(panel.panelState().kind, Kind::empty);
    EXPECT_FALSE(panel.primaryActionButton()->isEnabled());
    // There is nothing to practise yet, so the permission button stays hidden although the grant
    // is absent.
    EXPECT_FALSE(panel.permissionButton()->isVisibleTo(panel.window()));
    EXPECT_TRUE(panel.emptyHost()->isVisibleTo(panel.window()));
    int added = 0;
    panel.onRequestAddGesture = [&] { ++added; };
    panel.present();
    // Asking to add a gesture passes the request on and closes the window with the same click.
    panel.emptyAddClicked();
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(panel.isClosingPanel);

    auto& withRule = make(rule);
    // This panel is never presented. isVisibleTo tells whether the button would show if its window
    // did, so the check works on a hidden window.
    EXPECT_TRUE(withRule.permissionButton()->isVisibleTo(withRule.window())) << "without the grant the settings button shows";
    EXPECT_EQ(withRule.feedbackLabel()->text().toStdString(), L10n::tr("teaching.practice.permission_hint"));
    withRule.enterPracticeMode();
    EXPECT_TRUE(withRule.permissionButton()->isVisibleTo(withRule.window()));
    withRule.openAccessibilityClicked();
    EXPECT_EQ(openedSettings, 1);
}

// The return value of keyDown tells whether the panel used the key; false leaves it to others.
TEST_F(PracticePanelTest, KeysAndAnEditedRule) {
    auto& panel = make(rule);
    panel.present();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {});
    EXPECT_TRUE(panel.keyDown(&space));
    EXPECT_EQ(panel.demoView()->playbackState(), GestureDemoView::PlaybackState::paused);
    panel.enterPracticeMode();
    // The same event object as before gives another answer, because the state of the panel has
    // changed.
    EXPECT_FALSE(panel.keyDown(&space)) << "Space outside the demonstration is passed on";
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, {});
    EXPECT_FALSE(panel.keyDown(&other));
    // The rule is renamed in the settings: the panel shows the new name after the change notice.
    config.profiles.front().rules.back().name = "Snap left";
    // Changing the fixture's configuration alone tells the panel nothing; the notice makes it read
    // again, and the loop is run so that any queued update is done.
    center.post(std::string(ConfigManager::configChangedNotification));
    loop().runUntilIdle();
    EXPECT_TRUE(panel.titleLabel()->text().startsWith(QStringLiteral("Snap left")));
    EXPECT_EQ(panel.panelState().kind, Kind::practicing) << "a configuration change keeps the state";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    EXPECT_TRUE(panel.keyDown(&escape));
    EXPECT_TRUE(panel.isClosingPanel);
}

TEST_F(PracticePanelTest, KeysTypedAtOpenReachTheWindowNotItsFirstButton) {
    // Typed as a person types them: to whatever holds the focus once the window is active. No
    // button holds it before the person tabs to one, so Space pauses the demonstration and R plays
    // it again instead of pressing Close.
    auto& panel = make(rule);
    panel.present();
    // Keyboard focus exists only in an active window, so the test cannot go on without activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    // The receiver is looked up for every key, since the steps below move the focus, and falls
    // back to the window when no widget has it.
    const auto type = [&](Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : panel.window();
        QTest::keyClick(target, key);
    };
    EXPECT_EQ(QApplication::focusWidget(), panel.window());
    type(Qt::Key_Space);
    EXPECT_FALSE(panel.isClosingPanel) << "Space pressed the focused Close button";
    EXPECT_EQ(panel.demoView()->playbackState(), GestureDemoView::PlaybackState::paused);
    type(Qt::Key_R);
    EXPECT_EQ(panel.demoView()->playbackState(), GestureDemoView::PlaybackState::playing);
    // Back from drawing to the demonstration: the canvas leaves the keyboard to the window again.
    panel.enterPracticeMode();
    EXPECT_EQ(QApplication::focusWidget(), panel.practiceCanvas());
    // The replay button leads from practice back to the demonstration. That Space then pauses it
    // proves two things: the key reached the window, and the demonstration was playing again.
    panel.replayClicked();
    EXPECT_EQ(QApplication::focusWidget(), panel.window());
    type(Qt::Key_Space);
    EXPECT_FALSE(panel.isClosingPanel);
    EXPECT_EQ(panel.demoView()->playbackState(), GestureDemoView::PlaybackState::paused);
    // A person who tabs to a button presses it with Space, as everywhere else.
    QTest::keyClick(panel.window(), Qt::Key_Tab);
    // Tab must have moved the focus off the window, or the check of the button would say nothing.
    ASSERT_NE(QApplication::focusWidget(), panel.window());
    EXPECT_NE(dynamic_cast<ModernGlassButton*>(QApplication::focusWidget()), nullptr);
    type(Qt::Key_Escape);
    EXPECT_TRUE(panel.isClosingPanel);
}

// After a stroke the canvas keeps the keyboard: Escape there closes the window, as it does
// anywhere else in it; during a stroke it only cancels the stroke.
TEST_F(PracticePanelTest, EscapeAfterAStrokeClosesTheWindow) {
    auto& panel = make(rule);
    panel.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    panel.enterPracticeMode();
    auto* canvas = panel.practiceCanvas();
    // An early release: the error state stays, and so does the focus on the canvas.
    drag(canvas, Qt::RightButton, line({100, 60}, {300, 60}));
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    ASSERT_EQ(panel.panelState().kind, Kind::error);
    // Mid-stroke: the stroke goes, the window stays.
    QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(100, 60));
    // The canvas uses this Escape for its stroke, so the window must not get it as well.
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->isDrawing());
    EXPECT_FALSE(panel.isClosingPanel);
    // The button that was pressed is let go, so the next Escape meets a canvas with no button
    // held.
    QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(100, 60));
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_TRUE(panel.isClosingPanel) << "Escape after the stroke was swallowed";
}

// Opened from a window, the practice window is a sheet of it: modal to it, its transient, centred
// over it, and it is the sheet that window carries until it closes. A window hidden or carrying a
// sheet already, or one still rolling up the sheet it just ended, gets a window of its own instead.
TEST_F(PracticePanelTest, OpenedFromAWindowItIsASheetOfIt) {
    // This state is shared by all windows of the process, so a cooldown left by another test could
    // refuse the first sheet.
    SheetPresentationSafety::reset();
    auto owner = std::make_unique<QWidget>();
    owner->setGeometry(40, 20, 700, 560);
    owner->show();
    // The owner needs its native window before a sheet can be made transient to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    const auto ownerWindow = QtSheetWindow::of(owner.get());

    auto& sheet = make(rule);
    int dismissed = 0;
    sheet.onDismiss = [&] { ++dismissed; };
    sheet.present(ownerWindow);
    EXPECT_TRUE(sheet.isSheet());
    EXPECT_EQ(sheet.window()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(sheet.window()->windowHandle());
    EXPECT_EQ(sheet.window()->windowHandle()->transientParent(), owner->windowHandle());
    EXPECT_EQ(sheet.window()->parentWidget(), nullptr) << "its controller keeps its window";
    EXPECT_EQ(sheet.window()->windowType(), Qt::Dialog);
    EXPECT_EQ(ownerWindow->attachedSheet(), QtSheetWindow::of(sheet.window()));
    // The two centres may differ by 8 pixels in all, across and down added together.
    EXPECT_LE((sheet.window()->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength(), 8)
        << "centred over it (up to its frame)";
    EXPECT_EQ(sheet.panelState().kind, Kind::normal);
    EXPECT_EQ(reportedCounts, std::vector{1});

    sheet.closeClicked();
    // Hiding and detaching are checked before the loop runs, the dismissal only after it.
    EXPECT_FALSE(sheet.window()->isVisible());
    EXPECT_EQ(ownerWindow->attachedSheet(), nullptr);
    loop().runUntilIdle();
    EXPECT_EQ(dismissed, 1);

    // Just after a sheet rolled up from it, the owner takes none: the next is a window of its own.
    auto& rolling = make(rule);
    rolling.present(ownerWindow);
    EXPECT_FALSE(rolling.isSheet());
    EXPECT_TRUE(rolling.window()->isVisible());
    EXPECT_EQ(rolling.window()->windowModality(), Qt::NonModal);
    rolling.closePanel();
    // Steps just past the cooldown in virtual time, so nothing waits.
    clock().advance(SheetPresentationSafety::rollupCooldown + 0.1);

    // The rows build on one another: once hidden, the owner stays hidden for the row after it.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool sheet;
    } rows[] = {
        {"visible owner", [] {}, true},
        {"owner hidden", [&] { owner->hide(); }, false},
        {"no owner", [] {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The sheet of the row before has just rolled up, and without this step its cooldown would
        // decide the outcome instead of the row.
        clock().advance(SheetPresentationSafety::rollupCooldown + 0.1);
        row.arrange();
        auto& panel = make(rule);
        // The last row is told apart by its name and passes no owner at all. In the rows without a
        // sheet the panel must still appear.
        panel.present(std::string(row.name) == "no owner" ? nullptr : ownerWindow);
        EXPECT_EQ(panel.isSheet(), row.sheet);
        EXPECT_TRUE(panel.window()->isVisible());
        // A second panel over the same owner replaces the first: the count stays at one.
        EXPECT_EQ(GesturePracticePanelController::activePracticeCount(), 1);
        panel.closePanel();
        loop().runUntilIdle();
    }
}

TEST(PracticeLayoutTest, TheButtonRowShrinksStepButtonsButNeverBelowTheirFloor) {
    using namespace GesturePracticeLayout;
    // Stands in for text measurement. The lambda adds padding of at least 20 to the content and
    // never goes below the minimum: content 60 with m 100 and p 30 gives the larger of 100 and 90,
    // so 100.
    const auto titles = [](double primary, double replay, double close, double prev, double next) {
        return [=](Button b, double m, double p) {
            const double content = b == Button::primary ? primary : b == Button::replay ? replay : b == Button::close ? close : b == Button::previous ? prev : next;
            return std::max(m, std::ceil(content + std::max(p, 20.0)));
        };
    };
    const auto plain = buttonRow(titles(60, 50, 40, 50, 40), false);
    // The primary button keeps a width of 104, although its content with the least padding needs
    // only 80, and it ends at 576. The replay button ends 10 before it, at 462.
    EXPECT_EQ(plain.primary, QRectF(576 - 104, 22, 104, 30));
    EXPECT_EQ(plain.replay.right(), plain.primary.x() - 10);
    EXPECT_EQ(plain.close.x(), 24);
    // With the step buttons in the row the gap before the primary button narrows from 10 to 8.
    const auto steps = buttonRow(titles(60, 50, 40, 50, 40), true);
    EXPECT_EQ(steps.replay.right(), steps.primary.x() - 8);
    EXPECT_EQ(steps.previous.x(), steps.close.right() + 8);
    EXPECT_EQ(steps.next.x(), steps.previous.right() + 6);
    const auto longTexts = buttonRow(titles(160, 150, 120, 140, 140), true);
    // The floor is two equal buttons in 110 with a gap of 6 between them: 104 halved is 52 each.
    EXPECT_GE(longTexts.previous.width(), std::floor((110 - 6) / 2.0));
    EXPECT_EQ(longTexts.previous.width(), longTexts.next.width()) << "squeezed to equal halves of the gap";

    const auto h = header(1000, 16, 24);
    EXPECT_EQ(h.badge.width(), 280) << "a long trigger caption is cut at 280 points";
    // The title takes what the badge leaves it, less 36, but never under 150.
    EXPECT_EQ(h.title.width(), std::max(150.0, h.badge.x() - 36));
    const auto f = feedback(552, 62, 120.0, [](double) { return 10.0; });
    ASSERT_TRUE(f.permissionButton);
    // With a button 120 wide and a margin of 12, it starts at 420.
    EXPECT_EQ(f.permissionButton->x(), 552 - 120 - 12);
    EXPECT_EQ(f.label.height(), 17) << "a one-line text is at least 17 high";
    // The measured height of 10 is raised to 17 and centred in 62: half of 45 is 22.5, rounded
    // down to 22.
    EXPECT_EQ(f.label.y(), std::floor((62 - 17) / 2.0));
    const auto tall = feedback(552, 62, std::nullopt, [](double) { return 300.0; });
    // A text measured at 300 is held to 50. With no permission button the label gets the full
    // width less 28, which is 524.
    EXPECT_EQ(tall.label.height(), 50);
    EXPECT_EQ(tall.label.width(), 552 - 28);
}

} // namespace
} // namespace morvane::app
