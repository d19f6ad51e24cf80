/*
 * Turns a rule, its action and its usage figures into the texts and category a card shows. The
 * functions keep no state and work separately, save that strokeCoachText uses directionText. Each
 * goes through its cases in order and returns at the first that applies, so the order of the
 * checks decides the result. Wording comes from L10n by key, while categoryInfo hands back the key
 * itself.
 */
#include "MorvaneApp/AppState/Rules/RuleCardContent.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

namespace morvane::app::RuleCardContent {
namespace {

std::string directionText(const std::string& token) {
    if (token == "U") return L10n::tr("direction.up");
    if (token == "D") return L10n::tr("direction.down");
    if (token == "L") return L10n::tr("direction.left");
    if (token == "R") return L10n::tr("direction.right");
    if (token == "↖") return L10n::tr("direction.up_left");
    if (token == "↗") return L10n::tr("direction.up_right");
    if (token == "↙") return L10n::tr("direction.down_left");
    if (token == "↘") return L10n::tr("direction.down_right");
    return token;
}

} // namespace

AppRuleGlobalDiffKind globalDiffKind(const GestureRule& rule, const AppProfile& profile, const AppProfile* globalProfile) {
    if (profile.isGlobal()) return AppRuleGlobalDiffKind::none();
    if (!globalProfile) return AppRuleGlobalDiffKind::appExclusive();
    const std::string stroke = GesturePattern::normalized(rule.pattern);
    for (const auto& candidate : globalProfile->rules) {
        bool match = false;
        if (rule.gestureType.isMouseStroke() && candidate.gestureType.isMouseStroke()) {
            // Two empty strokes would be equal, so without the first test rules with no pattern
            // would seem to override each other.
            match = !stroke.empty() && stroke == GesturePattern::normalized(candidate.pattern);
        } else {
            match = rule.gestureType == candidate.gestureType;
        }
        // The search ends at the first match in profile order; later global rules with the same
        // trigger aren't named.
        if (match) return AppRuleGlobalDiffKind::overridesGlobal(candidate.localizedName());
    }
    return AppRuleGlobalDiffKind::appExclusive();
}

std::string usageText(const GestureRule& rule, const std::vector<GestureOptimizationRecommendation>& recommendations,
                      const RuleUsageMap& usage) {
    // Advice wins over figures: a rule with a recommendation returns here even when it has
    // successful uses.
    for (const auto& recommendation : recommendations) {
        if (recommendation.rule.id != rule.id) continue;
        if (recommendation.reason == GestureOptimizationReason::neverUsedInPeriod) return L10n::tr("optimizer.row.unused");
        return L10n::tr("optimizer.row.inactive_format", recommendation.daysAgo);
    }
    if (const auto found = usage.find(rule.id); found != usage.end() && found->second.successCount > 0) {
        const auto s = found->second.successCount;
        const auto a = found->second.assistedCount;
        // Tested before the assisted count, so a familiar rule never shows it. Otherwise 12
        // successes with 3 assisted pass both numbers, with the key chosen by the 12.
        if (RuleListFilter::isFamiliar(&found->second)) return L10n::tr("gestures.usage.familiar_format", s);
        if (a <= 0) return L10n::tr(L10n::countKey("gestures.usage.count_format", s), s);
        return L10n::tr(L10n::countKey("gestures.usage.assisted_format", s), s, a);
    }
    return L10n::tr("gestures.usage.never");
}

RuleCategoryInfo categoryInfo(const ActionModel& action) {
    if (action.as<ActionModel::Shortcut>() || action.as<ActionModel::MenuBarItem>()) return {"gestures.cat.shortcut", RuleCategoryTint::purple};
    if (action.as<ActionModel::System>()) return {"gestures.cat.system", RuleCategoryTint::green};
    if (action.as<ActionModel::Window>()) return {"gestures.cat.window", RuleCategoryTint::blue};
    if (const auto* semantic = action.as<ActionModel::Semantic>()) {
        // These two semantic actions close windows, so they share the window badge; the other
        // semantic ones count as shortcuts.
        if (semantic->type == SemanticActionType::closeWindow || semantic->type == SemanticActionType::closeAllAppWindows) {
            return {"gestures.cat.window", RuleCategoryTint::blue};
        }
        return {"gestures.cat.shortcut", RuleCategoryTint::purple};
    }
    if (action.as<ActionModel::AI>()) return {"gestures.cat.ai", RuleCategoryTint::cyan};
    if (action.as<ActionModel::ShellScript>() || action.as<ActionModel::AppleScript>()) return {"gestures.cat.script", RuleCategoryTint::orange};
    if (action.as<ActionModel::OpenURL>()) return {"gestures.cat.url", RuleCategoryTint::cyan};
    return {"gestures.cat.other", RuleCategoryTint::secondary};
}

std::string actionSummaryText(const ActionModel& action) {
    const std::string name = action.displayName();
    // The ASCII separator is tried first over the whole name. It needs its space, so "10:30" isn't
    // split, while "Shortcut: Copy: All" gives "Copy: All".
    for (std::string_view separator : {std::string_view(": "), std::string_view("：")}) {
        if (const auto at = name.find(separator); at != std::string::npos) {
            auto rest = PatternText::trimmingWhitespaceAndNewlines(std::string_view(name).substr(at + separator.size()));
            if (!rest.empty()) return rest;
        }
    }
    return name;
}

std::string strokeCoachText(const GestureRule& rule, TriggerButtonType triggerButton) {
    if (rule.gestureType.isMouseStroke() && GesturePattern::isValid(rule.pattern)) {
        const std::string n = GesturePattern::normalized(rule.pattern);
        std::string directions;
        // The circle is one whole token, so it has to be caught before the text is split into
        // characters.
        if (n == GesturePattern::circleToken) {
            directions = L10n::tr("teaching.direction.circle");
        } else {
            // Split by character, not byte, because the diagonal arrows take several bytes in
            // UTF-8. "DR" gives the down and right texts joined by " · ".
            for (const auto& token : PatternText::characters(n)) {
                if (!directions.empty()) directions += " · ";
                directions += directionText(token);
            }
        }
        return L10n::tr("gestures.card.stroke_coach_fmt", GestureDemoTimeline::triggerShortName(triggerButton), directions);
    }
    return rule.gestureType.displayName();
}

} // namespace morvane::app::RuleCardContent
