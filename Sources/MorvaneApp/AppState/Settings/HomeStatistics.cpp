/*
 * Turns the rules in the profiles and three usage summaries, over 7, 30 and 365 days, into the
 * finished texts of the home page's cards. It gathers the distinct rule identifiers first, because
 * the provider is asked with that list, and keeps an index from identifier to rule so that the
 * week's leading summary can be traced back to a name and a pattern. The 7-day map feeds the
 * weekly card, the 30-day map the saved-time and mastery cards, and the 365-day map the lifetime
 * count and the header. Nothing is kept between calls, so each call depends on its arguments and
 * on the localized texts.
 */
#include "MorvaneApp/AppState/Settings/HomeStatistics.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GestureStageManager.hpp"

#include <cmath>
#include <optional>

namespace morvane::app {

namespace {
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }
} // namespace

// The index holds pointers into the caller's profiles, which therefore must not change while this
// runs. The texts in the result are strings of their own and do not depend on the profiles
// afterwards.
HomeStatistics HomeStatistics::compute(const std::vector<AppProfile>& profiles, const SummariesProvider& summaries) {
    // Every rule once; the first profile that holds an identifier keeps it.
    std::unordered_map<UUID, const GestureRule*> index;
    // Kept beside the index because an unordered map has no stable order; the identifiers go to
    // the provider in the order the profiles list them.
    std::vector<UUID> ids;
    for (const AppProfile& profile : profiles) {
        for (const GestureRule& rule : profile.rules) {
            // emplace reports false for an identifier already held, so a rule shared by two
            // profiles is asked for once and its uses are not summed twice.
            if (index.emplace(rule.id, &rule).second) ids.push_back(rule.id);
        }
    }
    // Stays empty when no profile has the identifier "*"; the mastery card then counts 0 out of 1.
    std::vector<GestureRule> globalRules;
    for (const AppProfile& profile : profiles) {
        if (profile.bundleIdentifier == "*") {
            globalRules = profile.rules;
            break;
        }
    }
    // An empty std::function throws when called, so a missing provider is replaced by empty maps
    // and the cards fall back to their empty texts.
    const Summaries s7 = summaries ? summaries(ids, 7) : Summaries{};
    const Summaries s30 = summaries ? summaries(ids, 30) : Summaries{};
    const Summaries s365 = summaries ? summaries(ids, 365) : Summaries{};

    HomeStatistics out;
    std::int64_t weekly = 0;
    const GestureUsageSummary* top = nullptr;
    for (const auto& [id, summary] : s7) {
        weekly += summary.successCount;
        // More successes win, and on a tie the later use wins, so the choice does not hang on the
        // map's iteration order unless both values are equal. With 5 successes used on Monday and
        // 5 used on Tuesday, the second is taken.
        if (!top || summary.successCount > top->successCount ||
            (summary.successCount == top->successCount && summary.lastUsedAt > top->lastUsedAt)) {
            top = &summary;
        }
    }
    out.weeklyValue = L10n::tr(L10n::countKey("home.stats.weekly.value_fmt", weekly), weekly);
    // The summary may name a rule that is not in the index; that case and an empty week both end
    // at index.end() and show the empty text.
    const auto topRule = top ? index.find(top->ruleID) : index.end();
    out.weeklySub = topRule != index.end() ? L10n::tr("home.stats.weekly.top_fmt", GesturePattern::displayArrows(topRule->second->pattern),
                                                      topRule->second->localizedName())
                                           : L10n::tr("home.stats.weekly.empty_sub");

    std::int64_t month = 0;
    std::int64_t unassisted = 0;
    for (const auto& [id, summary] : s30) {
        month += summary.successCount;
        const std::int64_t alone = summary.successCount - summary.assistedCount;
        // Floored at zero for each rule before adding: 20 successes with 5 assisted add 15, while
        // 2 with 3 assisted add 0 instead of taking 1 away from the other rules.
        unassisted += alone < 1 ? 0 : alone;
    }
    for (const auto& [id, summary] : s365) out.lifetimeCount += summary.successCount;
    out.headerTitle = L10n::tr(out.lifetimeCount > 0 ? "home.header.title" : "home.header.title_first");
    const double product = static_cast<double>(month) * 1.8;
    const std::int64_t seconds = roundHalfAway(product);
    // The unit is chosen on the rounded seconds: 33 successes give 59.4 and show 59 seconds, 34
    // give 61.2 and show 1 minute, 50 give 90 and show 2 minutes.
    out.savedValue = seconds < 60 ? L10n::tr("home.stats.saved.seconds_fmt", seconds)
                                  : L10n::tr("home.stats.saved.minutes_fmt", std::max<std::int64_t>(roundHalfAway(product / 60), 1));
    out.savedSub = unassisted < 1 ? L10n::tr("home.stats.saved.empty_sub") : L10n::tr(L10n::countKey("home.stats.saved.sub_fmt", unassisted), unassisted);

    std::unordered_map<UUID, bool> counted;
    std::int64_t mastered = 0;
    for (const GestureRule& rule : globalRules) {
        const auto found = s30.find(rule.id);
        // A rule needs 3 successes within 30 days to count, and the emplace lets a repeated
        // identifier count once. Rules with 3, 2 and 5 successes give 2 mastered out of 3.
        if (found != s30.end() && found->second.successCount >= 3 && counted.emplace(rule.id, true).second) ++mastered;
    }
    const auto total = std::max<std::int64_t>(static_cast<std::int64_t>(globalRules.size()), 1);
    out.masteryValue = L10n::tr("home.stats.mastery.value_fmt", mastered, total);
    // Names the stage being worked on, which is the one after the highest mastered. Stage 2 has to
    // be tested first; testing stage 1 first would hold a user who has mastered both at the title
    // of stage 2.
    const std::string stage = GestureStageManager::isStageMastered(GestureLearningStage::stage2Common, s30, globalRules)       ? L10n::tr("stages.stage3.title")
                              : GestureStageManager::isStageMastered(GestureLearningStage::stage1Essentials, s30, globalRules) ? L10n::tr("stages.stage2.title")
                                                                                                                              : L10n::tr("stages.stage1.title");
    out.masterySub = L10n::tr("home.stats.mastery.sub_fmt", stage);
    return out;
}

// Nothing remembers that the threshold was once reached: the answer is true at 100, and false
// again if a later call passes 99.
bool shouldShowMilestoneCard(std::int64_t totalGestures, bool isHealthy, bool isDismissed) {
    if (isDismissed) return false;
    return totalGestures >= milestoneThreshold && isHealthy;
}


} // namespace morvane::app
