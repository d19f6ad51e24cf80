/*
 * Tests how a practice stroke is judged against one target rule, both after release and while it
 * is still being drawn. Points are read into a pattern, which is compared with the target to give
 * a neutral, failed or succeeded evaluation, or a live hint for the next move. Session statistics
 * then count those evaluations. Screen coordinates apply, with y growing downwards, so a move to y
 * = -80 is up.
 */
#include "MorvaneCore/Recognition/GesturePracticeEvaluator.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

using platform::Point;
using testing::polyline;
using testing::strokeRule;
using Eval = GesturePracticeEvaluation;
using Reason = GesturePracticeFailureReason;

std::string name(const char* key) { return L10n::tr(key); }

TEST(GesturePracticeEvaluatorTest, NeutralWhenNothingCountsAsAStroke) {
    const GestureRule target = strokeRule("UR");
    const std::vector<Point> still{{5, 5}, {5, 5}};
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(still, target, {}, 25, false), Eval::neutral());
    // With the last argument true even a correct UR stroke is neutral.
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {0, -80}, {80, -80}}), target, {}, 25, true), Eval::neutral());
    // This path is about 12.3 long but spans only 5 by 3, so its length alone does not make it a
    // stroke. The straight line of 12 below does count.
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {3, 2}, {-2, 3}, {0, 0}}, 1), target, {}, 25, false), Eval::neutral());
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {11, 0}}, 1), target, {}, 25, false), Eval::neutral());
    // 12 is enough to be an attempt but below the minimum length of 25, so no direction is read
    // and the failed pattern is empty.
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {12, 0}}, 1), target, {}, 25, false),
              Eval::failed("", Reason::strokeTooShort()));
}

TEST(GesturePracticeEvaluatorTest, FailureReasons) {
    const GestureRule ur = strokeRule("UR");
    const GestureRule u = strokeRule("U");
    struct Case { const GestureRule* target; std::vector<Point> corners; Eval expected; };
    // The reason follows from how the reading differs from the target. A proper prefix such as U
    // for UR is an early release at 1 of 2, and a reading that continues past the whole target is
    // an extra stroke. At equal length the first mismatch is named. Otherwise a shorter reading
    // such as R for UR is too short, and a longer one such as LR for U is unrecognised.
    const Case cases[] = {
        {&ur, {{0, 0}, {0, -80}}, Eval::failed("U", Reason::releasedEarly(1, 2, name("direction.right")))},
        {&ur, {{0, 0}, {0, -80}, {80, -80}, {80, 0}}, Eval::failed("URD", Reason::extraStroke(name("direction.down")))},
        {&ur, {{0, 0}, {0, -80}, {-80, -80}}, Eval::failed("UL", Reason::wrongDirection(name("direction.right"), name("direction.left")))},
        {&ur, {{0, 0}, {80, 0}}, Eval::failed("R", Reason::strokeTooShort())},
        {&u, {{0, 0}, {80, 0}}, Eval::failed("R", Reason::wrongDirection(name("direction.up"), name("direction.right")))},
        {&u, {{0, 0}, {-80, 0}, {0, 0}}, Eval::failed("LR", Reason::unrecognized())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline(c.corners), *c.target, {}, 25, false), c.expected) << c.target->pattern;
    }
}

TEST(GesturePracticeEvaluatorTest, SuccessCarriesTheTargetEvenWhenAnotherRuleMatched) {
    const GestureRule target = strokeRule("UR");
    const GestureRule twin = strokeRule("ur");
    // Both rules normalise to UR and the twin is listed first, so a plain lookup would return the
    // twin. The result must still name the rule being practised.
    const std::vector<GestureRule> active{twin, target};
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {0, -80}, {80, -80}}), target, active, 25, false),
              Eval::succeeded("UR", target));
}

// A rule that is switched off can still be practised: a correct stroke succeeds whether or not the
// caller's list holds the disabled target.
TEST(GesturePracticeEvaluatorTest, DisabledTargetSucceeds) {
    const GestureRule target = strokeRule("UR", false);
    const auto stroke = polyline({{0, 0}, {0, -80}, {80, -80}});
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(stroke, target, {}, 25, false), Eval::succeeded("UR", target));
    const std::vector<GestureRule> withTarget{strokeRule("D"), target};
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(stroke, target, withTarget, 25, false), Eval::succeeded("UR", target));
    // A diagonal target needs the target in the vocabulary to be read as a diagonal at all.
    const GestureRule diagonal = strokeRule("↘", false);
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {80, 80}}), diagonal, {}, 25, false),
              Eval::succeeded("↘", diagonal));
}

// Builds 100 points on a circle of radius 60 around (100, 100), starting at the top. Dividing by
// 99 puts the last point exactly at the full sweep, so 360 degrees ends back at the start apart
// from rounding.
std::vector<Point> circle(double sweepDegrees) {
    std::vector<Point> out;
    for (int i = 0; i < 100; ++i) {
        const double t = (-90 + sweepDegrees * i / 99) * std::numbers::pi / 180;
        out.push_back({100 + 60 * std::cos(t), 100 + 60 * std::sin(t)});
    }
    return out;
}

TEST(GesturePracticeEvaluatorTest, CircleTargets) {
    const GestureRule target = strokeRule("CIRCLE");
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(polyline({{0, 0}, {0, -80}, {80, -80}}), target, {}, 25, false),
              Eval::failed("UR", Reason::loopNotClosed()));
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(circle(360), target, {}, 25, false), Eval::succeeded("CIRCLE", target));
    const GestureRule otherCircle = strokeRule("circle");
    // The target itself is missing from this list, and success still carries it and not the circle
    // rule that is present.
    const std::vector<GestureRule> active{otherCircle};
    EXPECT_EQ(GesturePracticeEvaluator::evaluate(circle(360), target, active, 25, false), Eval::succeeded("CIRCLE", target));
    // A closed square matched by its own rule is not the circle.
    const auto square = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    // The square is closed, but an exact RDLU match takes precedence over the circle, so the
    // attempt is reported as a loop that was not closed.
    const std::vector<GestureRule> squareRule{strokeRule("RDLU")};
    const auto judged = GesturePracticeEvaluator::evaluate(square, target, squareRule, 25, false);
    // Checked first because std::get throws when the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<Eval::Failed>(judged.value));
    EXPECT_EQ(std::get<Eval::Failed>(judged.value).reason, Reason::loopNotClosed());
}

TEST(GesturePracticeEvaluatorTest, LiveFeedback) {
    const GestureRule target = strokeRule("URD");
    // A single point has no movement yet, so the hint names the first direction of the target.
    const auto start = GesturePracticeEvaluator::liveFeedback(std::vector<Point>{{0, 0}}, target, {}, 25);
    EXPECT_EQ(start, (GesturePracticeLiveFeedback{"", 0, L10n::tr("teaching.practice.live.start_direction_format", name("direction.up")), false}));
    const auto halfway = GesturePracticeEvaluator::liveFeedback(polyline({{0, 0}, {0, -80}, {80, -80}}), target, {}, 25);
    EXPECT_EQ(halfway, (GesturePracticeLiveFeedback{"UR", 2, L10n::tr("teaching.practice.live.next_direction_format", name("direction.down")), false}));
    const auto done = GesturePracticeEvaluator::liveFeedback(polyline({{0, 0}, {0, -80}, {80, -80}, {80, 0}}), target, {}, 25);
    EXPECT_EQ(done, (GesturePracticeLiveFeedback{"URD", 3, L10n::tr("teaching.practice.live.release_now"), true}));
    // UL agrees with URD only in its first token, so progress stays at 1. After a wrong turn the
    // hint names no next direction.
    const auto wrong = GesturePracticeEvaluator::liveFeedback(polyline({{0, 0}, {0, -80}, {-80, -80}}), target, {}, 25);
    EXPECT_EQ(wrong, (GesturePracticeLiveFeedback{"UL", 1, L10n::tr("teaching.practice.live.keep_holding"), false}));
    // Five units are too short to read a direction, yet they change the hint from starting to keep
    // moving.
    const auto barely = GesturePracticeEvaluator::liveFeedback(polyline({{0, 0}, {0, -5}}), target, {}, 25);
    EXPECT_EQ(barely, (GesturePracticeLiveFeedback{"", 0, L10n::tr("teaching.practice.live.keep_moving_format", name("direction.up")), false}));
    // A circle counts as one step, finished when the loop closes.
    const auto loop = GesturePracticeEvaluator::liveFeedback(circle(360), strokeRule("CIRCLE"), {}, 25);
    EXPECT_EQ(loop, (GesturePracticeLiveFeedback{"CIRCLE", 1, L10n::tr("teaching.practice.live.release_now"), true}));
}

TEST(GesturePracticeSessionStatsTest, Record) {
    const GestureRule rule = strokeRule("U");
    GesturePracticeSessionStats stats;
    stats.record(Eval::succeeded("U", rule));
    stats.record(Eval::succeeded("U", rule));
    stats.record(Eval::failed("R", Reason::unrecognized()));
    stats.record(Eval::neutral());
    // Passed rules form a set, so two successes with one rule leave one id while passCount still
    // reaches 2. The neutral evaluation is not an attempt, so four records give a count of 3.
    EXPECT_EQ(stats.passedRuleIDs, (std::set<UUID>{rule.id}));
    EXPECT_EQ(stats.attemptCount, 3);
    EXPECT_EQ(stats.passCount, 2);
}

TEST(GesturePracticeFailureReasonTest, Messages) {
    EXPECT_EQ(Reason::wrongDirection("a", "b").localizedMessage(), L10n::tr("teaching.practice.fail.wrong_direction_format", "a", "b"));
    EXPECT_EQ(Reason::loopNotClosed().localizedMessage(), L10n::tr("teaching.practice.fail.loop_not_closed"));
}

} // namespace
} // namespace morvane
