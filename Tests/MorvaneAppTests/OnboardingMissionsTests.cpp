/*
 * Exercises two parts of onboarding: the practice missions, where a drawn stroke pattern is judged
 * against the current mission, and the readiness lines, which turn a snapshot of the app into a
 * text key and a tone. Mission progress is a value owned by the caller, and evaluate, skip and
 * advanceAfterSuccess change it in place. A success only reports that an advance is due; the index
 * moves in a later advanceAfterSuccess call, or in a skip that comes first. The demonstration
 * paths run through the real recogniser, which ties the drawing to the mission table.
 */
#include "MorvaneApp/AppState/OnboardingMissions.hpp"
#include "MorvaneApp/AppState/OnboardingReadinessSnapshot.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace M = OnboardingMissions;
using Outcome = M::Outcome;
using Tone = M::Tone;

TEST(OnboardingMissions, TheTableAsksForUpLeftAndRightDownWithTheirActions) {
    const auto& list = M::missions();
    // An assertion that ends the test, because the lines below index entries 0 to 2 and would read
    // past the end of a shorter list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pattern, "U");
    EXPECT_EQ(list[0].expectedAction, ActionModel::window(WindowActionType::maximize));
    EXPECT_EQ(list[1].pattern, "L");
    EXPECT_EQ(list[1].expectedAction, ActionModel::shortcut({{KeyModifier::command}, 33, "["}));
    EXPECT_EQ(list[2].pattern, "RD");
    EXPECT_EQ(list[2].expectedAction, ActionModel::shortcut({{KeyModifier::command}, 13, "w"}));
    EXPECT_NE(list[2].expectedAction, ActionModel::shortcut({{KeyModifier::command}, 13, "W"})) << "the key text is compared as stored";
    EXPECT_EQ(list[1].badgeKey, "onboarding.v2.s5.m2_badge");
}

// Each row: the strokes drawn in order, and what the last one gives.
TEST(OnboardingMissions, VerdictsCoachAndCountAsTheyGo) {
    // The after column is in field order: current mission index, completed count, fail count on
    // this mission. So {0, 1, 0} means still on the first mission, one completed, no failures.
    struct Row {
        const char* name;
        std::vector<std::string> strokes;
        Outcome outcome;
        std::string coachingKey, argument;
        Tone tone;
        M::Progress after;
        bool advance, allCompleted, finalBadge;
    };
    // All rows start on mission 1, which wants "U". Traced for "L", "D", "U": the fail count goes
    // 1, 2 and back to 0, while the completed count becomes 1. The index stays 0 even where
    // advance is true, since evaluate leaves the move to the caller.
    const Row rows[] = {
        {"right first time", {"U"}, Outcome::success, "onboarding.v2.s5.m1_success", "", Tone::green, {0, 1, 0}, true, false, false},
        {"a click is not a wrong stroke", {""}, Outcome::tooShort, "onboarding.v2.s5.coach_short", "", Tone::orange, {0, 0, 0}, false, false, false},
        {"wrong once names what was drawn", {"L"}, Outcome::wrong, "onboarding.v2.s5.coach_wrong", "←", Tone::orange, {0, 0, 1}, false, false, false},
        {"wrong twice offers the edge tip", {"L", "D"}, Outcome::rescue, "onboarding.v2.s5.rescue_edge_tip", "", Tone::orange, {0, 0, 2}, false, false, false},
        {"a click between wrong strokes counts nothing", {"L", "", "R"}, Outcome::rescue, "onboarding.v2.s5.rescue_edge_tip", "", Tone::orange, {0, 0, 2}, false, false, false},
        {"success resets the count", {"L", "D", "U"}, Outcome::success, "onboarding.v2.s5.m1_success", "", Tone::green, {0, 1, 0}, true, false, false},
        {"an extra segment fails", {"UL"}, Outcome::wrong, "onboarding.v2.s5.coach_wrong", "↑ ←", Tone::orange, {0, 0, 1}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        M::Progress progress;
        M::Step step;
        // evaluate updates progress on each stroke, but step is overwritten, so the checks below
        // see the verdict of the last stroke against the progress of all of them.
        for (const auto& stroke : row.strokes) step = M::evaluate(progress, stroke);
        EXPECT_EQ(step.outcome, row.outcome);
        EXPECT_EQ(step.coaching.key, row.coachingKey);
        EXPECT_EQ(step.coaching.argument, row.argument);
        EXPECT_EQ(step.coaching.tone, row.tone);
        EXPECT_EQ(progress, row.after);
        EXPECT_EQ(step.advance, row.advance);
        EXPECT_EQ(step.allCompleted, row.allCompleted);
        EXPECT_EQ(step.finalBadge, row.finalBadge);
    }
}

// One Progress value is carried through most of this test, so the order of the calls matters; the
// places where it is assigned anew start a separate scenario.
TEST(OnboardingMissions, TheWholeRunThroughSuccessesSkipsAndTheDelayedAdvance) {
    M::Progress p;
    // Mission 2 wants "L": an up stroke fails there with its arrow.
    p.currentMissionIndex = 1;
    auto step = M::evaluate(p, "U");
    EXPECT_EQ(step.coaching.argument, "↑");
    // "RDL" on mission 3 fails although "RD" was on the way.
    p = {2, 2, 0};
    // The pattern is compared as a whole, so a correct beginning does not count. This miss leaves
    // the index at 2 and the completed count at 2, and the "RD" that follows raises the count to
    // 3.
    EXPECT_EQ(M::evaluate(p, "RDL").outcome, Outcome::wrong);
    step = M::evaluate(p, "RD");
    EXPECT_TRUE(step.allCompleted);
    EXPECT_TRUE(step.finalBadge);
    EXPECT_EQ(p.completedCount, 3);
    // Succeeding again on the last one reports completion again.
    EXPECT_TRUE(M::evaluate(p, "RD").allCompleted);

    // A skip during the delay after a success wins; the delayed advance then does nothing.
    p = {};
    // The success leaves the index at 0; it is the skip on the next line that takes it to 1.
    ASSERT_TRUE(M::evaluate(p, "U").advance);
    ASSERT_TRUE(M::skip(p).advance);
    EXPECT_EQ(p.currentMissionIndex, 1);
    // The argument is the index of the mission that succeeded. Progress now stands at 1, so the 0
    // no longer matches and the call is refused; without that comparison the user would jump over
    // mission 2.
    EXPECT_FALSE(M::advanceAfterSuccess(p, 0));
    EXPECT_EQ(p.currentMissionIndex, 1) << "advanced once, not twice";
    // Without a skip the delayed advance moves on.
    ASSERT_TRUE(M::evaluate(p, "L").advance);
    // Here the index is still the 1 that succeeded, so the call moves it to 2 and returns true.
    EXPECT_TRUE(M::advanceAfterSuccess(p, 1));
    EXPECT_EQ(p.currentMissionIndex, 2);
    // Skipping the last completes all without the final badge.
    p.failCountOnMission = 1;
    // The fail count is set to 1 beforehand so that the comparison with {2, 3, 0} also proves that
    // a skip clears it. The index stays on the last mission instead of running past the list.
    step = M::skip(p);
    EXPECT_TRUE(step.allCompleted);
    EXPECT_FALSE(step.finalBadge);
    EXPECT_EQ(step.coaching.key, "onboarding.v2.s5.m3_success");
    EXPECT_EQ(p, (M::Progress{2, 3, 0}));
    EXPECT_FALSE(M::advanceAfterSuccess(p, 2)) << "nothing after the last";
    // An index outside the list changes nothing.
    p = {5, 0, 0};
    // With three missions, index 5 has no pattern to compare with. The outcome is none and the
    // progress is left as it was, with no failure counted.
    EXPECT_EQ(M::evaluate(p, "U").outcome, Outcome::none);
    EXPECT_EQ(p, (M::Progress{5, 0, 0}));
}

// The demonstration path, fed to the same four-way recogniser as the stage, draws the mission.
TEST(OnboardingMissions, EachDemonstrationPathIsRecognisedAsItsMission) {
    for (const auto& mission : M::missions()) {
        SCOPED_TRACE(mission.pattern);
        // The anchors are the corners of the drawing: a pattern of one stroke has two, and "RD"
        // has three, the middle one being where it turns.
        const auto anchors = M::demoAnchorPoints(mission.pattern, 640, 260);
        const auto path = M::demoPath(anchors);
        // The path adds points between the anchors, 19 in total for two anchors and 21 for three,
        // and must begin and end exactly on the outer ones.
        EXPECT_EQ(path.size(), anchors.size() == 2 ? 19u : 21u);
        EXPECT_EQ(path.front(), anchors.front());
        EXPECT_EQ(path.back(), anchors.back());
        GestureRecognizer recognizer(20, false, true);
        recognizer.start(path.front());
        // addPoint returns the whole pattern recognised so far, hence the assignment rather than
        // an append. Point 0 went to start, so the loop begins at 1.
        std::string pattern;
        // The stage is top-down and the recogniser's "U" is y growing downward on screen.
        for (std::size_t i = 1; i < path.size(); ++i) pattern = recognizer.addPoint(path[i]);
        EXPECT_EQ(pattern, mission.pattern);
    }
    // "R" is no mission, which shows that the anchors follow from any such pattern and the stage
    // size. On a stage 200 wide the line runs from 5 to 195, a margin of 5 on both sides, at one
    // height.
    const auto r = M::demoAnchorPoints("R", 200, 100);
    EXPECT_EQ(r, (std::vector<platform::Point>{{5, 62}, {195, 62}}));
}

using Snapshot = OnboardingReadinessSnapshot;
using Feature = Snapshot::Feature;
using LineTone = Snapshot::LineTone;

TEST(OnboardingReadinessLines, ListedFeaturesTextsAndTones) {
    const AIReadinessChecks checks{.hasRequestURL = [](const AIConfig&) { return true; }, .hasPreflightProblem = [](const AIConfig&) { return false; }};
    Snapshot ready;
    ready.enabled = ready.accessibility = ready.inputMonitoring = ready.gesturesRunning = ready.trackpadRunning = true;
    ready.config.general.enableWindowSnapping = true;
    ready.config.general.enableTrackpadGestures = true;
    // The AI feature is left out while it is switched off; the list at the end of this test has it
    // once it is on.
    EXPECT_EQ(ready.listedFeatures(), (std::vector<Feature>{Feature::gestures, Feature::snapping, Feature::trackpad}));
    struct Row {
        const char* name;
        std::function<void(Snapshot&)> change;
        Feature feature;
        bool running;
        std::string stateKey;
        LineTone tone;
    };
    // In the third row the feature's own switch is asked before the pause, so the key says
    // disabled and not paused. Orange is kept for things that stop a wanted feature, such as a
    // missing grant or a stopped bridge.
    const Row rows[] = {
        {"running", [](Snapshot&) {}, Feature::gestures, true, "onboarding.readiness.state.running", LineTone::running},
        {"paused is muted", [](Snapshot& s) { s.enabled = false; }, Feature::snapping, false, "onboarding.readiness.state.paused", LineTone::muted},
        {"snapping off is muted, even while paused", [](Snapshot& s) { s.enabled = false; s.config.general.enableWindowSnapping = false; },
         Feature::snapping, false, "onboarding.readiness.state.disabled", LineTone::muted},
        {"a missing grant is orange", [](Snapshot& s) { s.inputMonitoring = false; }, Feature::gestures, false, "onboarding.readiness.state.permission", LineTone::warning},
        {"a bridge down is orange", [](Snapshot& s) { s.trackpadRunning = false; }, Feature::trackpad, false, "onboarding.readiness.state.retry", LineTone::warning},
        {"AI on, not set up: optional and muted", [](Snapshot& s) { s.config.ai.isEnabled = true; }, Feature::ai, false,
         "onboarding.readiness.state.optional_unconfigured", LineTone::muted},
        {"AI paused stays muted", [](Snapshot& s) { s.config.ai.isEnabled = true; s.enabled = false; }, Feature::ai, false,
         "onboarding.readiness.state.paused", LineTone::muted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row alters its own copy, so a change made by one row cannot leak into the next.
        Snapshot s = ready;
        row.change(s);
        const auto line = s.line(row.feature, checks);
        EXPECT_EQ(line.running, row.running);
        EXPECT_EQ(line.stateKey, row.stateKey);
        EXPECT_EQ(line.tone, row.tone);
        EXPECT_EQ(line.nameKey, labelKey(row.feature));
    }
    // The AI entry goes between snapping and trackpad, not at the end, and the comparison fixes
    // that order.
    Snapshot ai = ready;
    ai.config.ai.isEnabled = true;
    EXPECT_EQ(ai.listedFeatures(), (std::vector<Feature>{Feature::gestures, Feature::snapping, Feature::ai, Feature::trackpad}));
    EXPECT_EQ(Snapshot::lineText(true, "Global gestures", "Running"), "✓ Global gestures — Running");
    EXPECT_EQ(Snapshot::lineText(false, "AI features", "Off"), "• AI features — Off");
}

} // namespace
} // namespace morvane::app
