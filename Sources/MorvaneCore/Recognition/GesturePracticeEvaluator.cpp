/*
 * Replays recorded points through the recognisers and compares the outcome with one target rule.
 * The final verdict first weighs how far the stroke reached, then matches it against the rules,
 * and only then looks for the reason of a miss. Live feedback shares the replay but compares
 * tokens directly with the target, without rule matching. Message building and session counting
 * for the result types also live here.
 */
#include "MorvaneCore/Recognition/GesturePracticeEvaluator.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {
namespace {

using Tokens = std::vector<std::string>;

std::string nameOf(const std::string& token) { return GestureTrajectoryGeometry::directionDisplayName(token); }

bool beginsWith(const Tokens& whole, const Tokens& prefix) {
    // The size test must come first, because std::equal reads as many elements from the whole as
    // the prefix has.
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The rules a practice stroke is recognised and judged against: the active rules with the target
// among them and enabled, so that practising a rule that is switched off still works.
std::vector<GestureRule> practiceRules(const GestureRule& target, std::span<const GestureRule> activeRules) {
    std::vector<GestureRule> rules(activeRules.begin(), activeRules.end());
    auto it = std::find_if(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == target.id; });
    if (it != rules.end()) {
        // The entry is enabled where it stands, so the order of the rules, which decides between
        // equal patterns, stays the same.
        it->isEnabled = true;
    } else {
        GestureRule copy = target;
        copy.isEnabled = true;
        rules.push_back(std::move(copy));
    }
    return rules;
}

// The pattern comes from the resolver, which weighs both readings; loop state and length come from
// the four-way recogniser alone.
struct Recognition {
    std::string pattern;
    bool isClosedLoop = false;
    double totalLength = 0;
};

Recognition recognise(std::span<const platform::Point> points, std::span<const GestureRule> rules, double minSegmentLength) {
    const auto fed = StrokeTrajectoryResolver::feedRecordedStroke(points, minSegmentLength);
    const auto analysis = StrokeTrajectoryResolver::analyze(fed.cardinal, fed.eightWay, StrokeResolutionMode::runtimeExecution(rules));
    return {analysis.pattern, fed.cardinal.isClosedLoop(), fed.cardinal.totalLength()};
}

// Finds the most specific reason for a miss. The order matters: a missing or extra ending is
// looked for before single directions are compared, and the general answer comes last.
GesturePracticeFailureReason classify(const std::string& observed, const Tokens& expected, double totalLength, double m) {
    const Tokens o = GestureTrajectoryGeometry::parseTokens(observed);
    const Tokens& e = expected;
    // With m at 10, an unreadable stroke shorter than 14 along its path is called too short, and a
    // longer one unrecognised.
    if (o.empty()) return totalLength < 1.4 * m ? GesturePracticeFailureReason::strokeTooShort() : GesturePracticeFailureReason::unrecognized();
    // The strict size test keeps e[o.size()] in range, as it names the first direction not yet
    // drawn.
    if (o.size() < e.size() && beginsWith(e, o)) {
        return GesturePracticeFailureReason::releasedEarly(static_cast<int>(o.size()), static_cast<int>(e.size()), nameOf(e[o.size()]));
    }
    if (e.size() < o.size() && beginsWith(o, e)) return GesturePracticeFailureReason::extraStroke(nameOf(o[e.size()]));
    // Only equal lengths are compared position by position; for U, R against a drawn U, L the
    // first difference gives R expected and L actual.
    if (o.size() == e.size()) {
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (o[i] != e[i]) return GesturePracticeFailureReason::wrongDirection(nameOf(e[i]), nameOf(o[i]));
        }
    }
    // Guards the next line, where e.begin() + 1 would be out of range for an empty target.
    if (e.size() < 2) return GesturePracticeFailureReason::unrecognized();
    // Everything but the first direction was drawn, as when R is seen for D, R: the opening stroke
    // was too short to register.
    if (o == Tokens(e.begin() + 1, e.end())) return GesturePracticeFailureReason::strokeTooShort();
    return GesturePracticeFailureReason::unrecognized();
}

} // namespace

std::string GesturePracticeFailureReason::localizedMessage() const {
    struct Visitor {
        std::string operator()(const ReleasedEarly& r) const {
            return L10n::tr("teaching.practice.fail.released_early_format", r.nextDirection);
        }
        std::string operator()(const ExtraStroke& r) const {
            return L10n::tr("teaching.practice.fail.extra_stroke_format", r.extraDirection);
        }
        std::string operator()(const WrongDirection& r) const {
            return L10n::tr("teaching.practice.fail.wrong_direction_format", r.expected, r.actual);
        }
        std::string operator()(const StrokeTooShort&) const { return L10n::tr("teaching.practice.fail.too_short"); }
        std::string operator()(const LoopNotClosed&) const { return L10n::tr("teaching.practice.fail.loop_not_closed"); }
        std::string operator()(const Unrecognized&) const { return L10n::tr("teaching.practice.fail.unrecognized"); }
    };
    return std::visit(Visitor{}, value);
}

// A neutral result matches neither branch and leaves the totals untouched, so a cancelled stroke
// costs no attempt.
void GesturePracticeSessionStats::record(const GesturePracticeEvaluation& evaluation) {
    if (const auto* s = std::get_if<GesturePracticeEvaluation::Succeeded>(&evaluation.value)) {
        ++attemptCount;
        ++passCount;
        passedRuleIDs.insert(s->rule.id);
    } else if (std::holds_alternative<GesturePracticeEvaluation::Failed>(evaluation.value)) {
        ++attemptCount;
    }
}

namespace GesturePracticeEvaluator {

GesturePracticeEvaluation evaluate(std::span<const platform::Point> points, const GestureRule& targetRule,
                                   std::span<const GestureRule> activeRules, double minSegmentLength, bool wasCancelled) {
    if (wasCancelled || points.size() < 2) return GesturePracticeEvaluation::neutral();

    double d = 0;
    // Measures the farthest point from the start and not the end point, so a loop that returns to
    // its start still has a reach.
    for (const platform::Point& p : points) d = std::max(d, std::hypot(p.x - points.front().x, p.y - points.front().y));
    // The floor of 10 applies to the thresholds here only; the recognisers get the length that was
    // passed in.
    const double m = std::max(minSegmentLength, 10.0);
    const std::vector<GestureRule> rules = practiceRules(targetRule, activeRules);
    const Recognition r = recognise(points, rules, minSegmentLength);

    // With m at 10 the limit is 5, and from m at 24 upwards it stays at 12. A recognised pattern
    // or loop is judged further even if it is this small.
    if (d < std::min(12.0, 0.5 * m) && r.pattern.empty() && !r.isClosedLoop) return GesturePracticeEvaluation::neutral();

    // Rule matching needs both enough reach and something recognised; otherwise the stroke can
    // only be too short or neutral.
    if (d >= m && (!r.pattern.empty() || r.isClosedLoop)) {
        const std::string target = GesturePattern::normalized(targetRule.pattern);
        const std::optional<GestureRule> matched = GesturePattern::matchedRule(r.pattern, r.isClosedLoop, rules);
        // A circle target is settled inside this branch, since its misses are about closing the
        // loop and not about directions.
        if (target == GesturePattern::circleToken) {
            if (r.isClosedLoop && matched &&
                (matched->id == targetRule.id || GesturePattern::normalized(matched->pattern) == GesturePattern::circleToken)) {
                return GesturePracticeEvaluation::succeeded(std::string(GesturePattern::circleToken), targetRule);
            }
            return GesturePracticeEvaluation::failed(r.pattern, GesturePracticeFailureReason::loopNotClosed());
        }
        // Compares patterns and not IDs: an earlier rule with the same pattern may be the one
        // matched, yet the target still counts as passed.
        if (matched && GesturePattern::normalized(matched->pattern) == target) {
            return GesturePracticeEvaluation::succeeded(target, targetRule);
        }
        // A closed loop without direction tokens is reported as a circle, so the failure does not
        // show an empty pattern.
        const std::string observed = r.isClosedLoop && r.pattern.empty() ? std::string(GesturePattern::circleToken) : r.pattern;
        return GesturePracticeEvaluation::failed(
            observed, classify(observed, GestureTrajectoryGeometry::parseTokens(target), r.totalLength, m));
    }
    // Reached by strokes below m or without any reading. With m at 30, a reach of 15 fails as too
    // short, while an unread reach of 11 is neutral at any m.
    if (d >= 12) return GesturePracticeEvaluation::failed(r.pattern, GesturePracticeFailureReason::strokeTooShort());
    return GesturePracticeEvaluation::neutral();
}

GesturePracticeLiveFeedback liveFeedback(std::span<const platform::Point> points, const GestureRule& targetRule,
                                         std::span<const GestureRule> activeRules, double minSegmentLength) {
    const std::string target = GesturePattern::normalized(targetRule.pattern);
    const Tokens e = GestureTrajectoryGeometry::parseTokens(target);
    // A single point has no direction yet, so the hint names the first one to draw and no replay
    // is run.
    if (points.size() < 2) {
        std::string hint = e.empty() ? L10n::tr("teaching.practice.live.keep_holding")
                                     : L10n::tr("teaching.practice.live.start_direction_format", nameOf(e.front()));
        return {"", 0, std::move(hint), false};
    }
    const std::vector<GestureRule> rules = practiceRules(targetRule, activeRules);
    const Recognition r = recognise(points, rules, minSegmentLength);

    if (target == GesturePattern::circleToken) {
        // The loop test alone decides here, so the direction tokens drawn on the way do not
        // matter.
        if (r.isClosedLoop) return {std::string(GesturePattern::circleToken), 1, L10n::tr("teaching.practice.live.release_now"), true};
        return {r.pattern, 0, L10n::tr("teaching.practice.live.draw_circle"), false};
    }
    const Tokens o = GestureTrajectoryGeometry::parseTokens(r.pattern);
    // Only an exact token match reports ready; one more direction makes the sequences differ and
    // takes the ready state back.
    if (o == e) return {r.pattern, static_cast<int>(e.size()), L10n::tr("teaching.practice.live.release_now"), true};
    if (o.empty() && !e.empty()) {
        return {"", 0, L10n::tr("teaching.practice.live.keep_moving_format", nameOf(e.front())), false};
    }
    if (o.size() < e.size() && beginsWith(e, o)) {
        return {r.pattern, static_cast<int>(o.size()),
                L10n::tr("teaching.practice.live.next_direction_format", nameOf(e[o.size()])), false};
    }
    // Here the stroke has left the target's path or run past its end. For a target of U, R and a
    // drawn U, L the count is 1.
    int agreeing = 0;
    while (static_cast<std::size_t>(agreeing) < std::min(o.size(), e.size()) && o[agreeing] == e[agreeing]) ++agreeing;
    return {r.pattern, agreeing, L10n::tr("teaching.practice.live.keep_holding"), false};
}

} // namespace GesturePracticeEvaluator

} // namespace morvane
