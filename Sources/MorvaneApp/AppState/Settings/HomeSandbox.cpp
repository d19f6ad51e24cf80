/*
 * Recognises a practice stroke and looks it up among the global rules, reporting the result
 * without running an action. match feeds the same points to two recognizers, lets the trajectory
 * resolver settle on one pattern from both, and then searches for a rule. applyConfiguration
 * should come before match, since it sets the segment length both recognizers share. demoPath
 * stands apart and builds sample strokes from fixed shapes.
 */
#include "MorvaneApp/AppState/Settings/HomeSandbox.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <cmath>

namespace morvane::app {

HomeSandbox::HomeSandbox() : recognizer_(25, false, true), diagonalRecognizer_(25, true, true) {}

void HomeSandbox::applyConfiguration(const AppConfig& config) {
    const double distance = config.general.minStrokeDistance;
    // NaN needs its own test because comparing it with 10 is false and would let it through.
    const double length = std::isnan(distance) || distance < 10 ? 10 : distance;
    recognizer_.minSegmentLength = length;
    diagonalRecognizer_.minSegmentLength = length;
}

void HomeSandbox::reset() {
    recognizer_.reset();
    diagonalRecognizer_.reset();
}

std::optional<HomeSandbox::Result> HomeSandbox::match(const std::vector<platform::Point>& points, const AppConfig& config) {
    // Returns before the reset, so the recognizers keep the previous stroke.
    if (points.size() == 1) return std::nullopt;
    if (points.empty()) return Result{std::string(noPattern), std::nullopt, Readout::waiting};
    reset();
    recognizer_.start(points.front());
    diagonalRecognizer_.start(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        recognizer_.addPoint(points[i]);
        diagonalRecognizer_.addPoint(points[i]);
    }
    // Only the global rules apply: no application is under the pad.
    const auto rules = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    const auto analysis = StrokeTrajectoryResolver::analyze(recognizer_, diagonalRecognizer_, StrokeResolutionMode::studioInspection(rules));
    std::optional<GestureRule> rule = GesturePattern::matchedRule(analysis.pattern, recognizer_.isClosedLoop(), rules);
    // A closed loop or a matched circle rule replaces the resolved pattern with CIRCLE, which the
    // second lookup below then uses.
    const bool circle = recognizer_.isClosedLoop() || (rule && PatternText::uppercased(rule->pattern) == "CIRCLE");
    const std::string shown = circle ? std::string("CIRCLE") : analysis.pattern;
    if (!rule) rule = GestureRuleResolver::findRule(shown, std::nullopt, config.profiles, &config.ai);
    Result result;
    result.pattern = shown.empty() ? std::string(noPattern) : shown;
    result.rule = rule;
    // A rule counts as matched first; only without one does an empty pattern mean waiting.
    result.readout = rule ? Readout::matched : shown.empty() ? Readout::waiting : Readout::unmatched;
    return result;
}

std::vector<platform::Point> HomeSandbox::demoPath(std::string_view pattern, double width, double height) {
    // A canvas too small or not yet sized gets a fixed centre. The strokes keep their size and are
    // not scaled.
    const double cx = width > 80 ? width / 2 : 280;
    const double cy = height > 60 ? height / 2 : 74;
    const std::string upper = PatternText::uppercased(pattern);
    std::vector<platform::Point> keys;
    if (upper == "L") {
        keys = {{cx + 86, cy}, {cx - 86, cy}};
    } else if (upper == "U") {
        // With y down, starting at cy + 46 makes this stroke run upwards.
        keys = {{cx, cy + 46}, {cx, cy - 46}};
    } else if (upper == "RD") {
        keys = {{cx - 64, cy - 34}, {cx + 46, cy - 34}, {cx + 46, cy + 44}};
    } else {
        keys = {{cx - 80, cy}, {cx + 80, cy}};
    }
    std::vector<platform::Point> path;
    for (std::size_t s = 0; s + 1 < keys.size(); ++s) {
        const auto a = keys[s];
        const auto b = keys[s + 1];
        // Later legs skip step 0, which would repeat the corner: RD gives 11 + 10 = 21 points.
        for (int step = s == 0 ? 0 : 1; step <= 10; ++step) {
            const double t = step / 10.0;
            path.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return path;
}

} // namespace morvane::app
