#include "MorvaneApp/AppState/Editor/StrokeStudioEvaluation.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <algorithm>

namespace morvane::app {

double StrokeStudioEvaluation::minSegmentLength(const AppConfig& config) { return std::max(config.general.minStrokeDistance, 10.0); }

StrokeStudioEvaluation StrokeStudioEvaluation::evaluate(const std::vector<platform::Point>& points, const AppConfig& config) {
    StrokeStudioEvaluation e;
    e.matchText = L10n::tr("studio.inspector.waiting");
    if (points.empty()) return e;
    const auto fed = StrokeTrajectoryResolver::feedRecordedStroke(points, minSegmentLength(config));
    const auto& cardinal = fed.cardinal;
    const auto active = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    const auto analysis = StrokeTrajectoryResolver::analyze(cardinal, fed.eightWay, StrokeResolutionMode::studioInspection(active));
    const bool loop = cardinal.isClosedLoop();
    const auto matched = GesturePattern::matchedRule(analysis.pattern, loop, active);
    std::string shown = analysis.pattern;
    if (loop || (matched && PatternText::uppercased(matched->pattern) == GesturePattern::circleToken)) shown = GesturePattern::circleToken;
    e.displayedPattern = shown.empty() ? "--" : shown;
    e.length = int(cardinal.totalLength());
    auto rule = matched;
    if (!rule && !shown.empty()) rule = GestureRuleResolver::findRule(shown, std::nullopt, config.profiles, &config.ai);
    if (!rule) {
        e.match = shown.empty() ? Match::waiting : Match::noMatch;
        e.matchText = L10n::tr(shown.empty() ? "studio.inspector.waiting" : "studio.inspector.no_match");
        e.showsCreate = !shown.empty() && GesturePattern::isValid(shown);
        return e;
    }
    e.match = Match::matched;
    e.rule = rule;
    for (const auto& profile : config.profiles) {
        if (std::any_of(profile.rules.begin(), profile.rules.end(), [&](const GestureRule& r) { return r.id == rule->id; })) {
            e.profileID = profile.id;
            break;
        }
    }
    if (!e.profileID) {
        for (const auto& profile : config.profiles) {
            if (profile.isGlobal()) {
                e.profileID = profile.id;
                break;
            }
        }
    }
    e.matchText = "✓ " + rule->localizedName();
    e.showsEdit = e.showsLocate = true;
    return e;
}

std::optional<GestureRule> StrokeStudioEvaluation::demonstrationRule(const std::string& displayedPattern, const AppConfig& config) {
    const auto active = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    if (displayedPattern != "--") {
        const auto wanted = GesturePattern::normalized(displayedPattern);
        for (const auto& rule : active) {
            if (GesturePattern::normalized(rule.pattern) == wanted) return rule;
        }
    }
    if (!active.empty()) return active.front();
    return std::nullopt;
}

} // namespace morvane::app
