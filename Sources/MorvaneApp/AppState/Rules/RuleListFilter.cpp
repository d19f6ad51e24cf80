/*
 * Decides which of a profile's rules are shown on a page and in what order. listableRules turns
 * the profile into rows that remember their original position, and apply then narrows and sorts
 * those rows by category, learning state, scene pack and search text. The steps work on one vector
 * in turn, and the sorts are stable, so a later sort keeps the earlier order among equals. Usage
 * counts come from a map keyed by rule id, where a missing entry means zero uses.
 */
#include "MorvaneApp/AppState/Rules/RuleListFilter.hpp"

#include "MorvaneApp/AppState/Rules/StarterScenePack.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace morvane::app::RuleListFilter {
namespace {

// Canonically equivalent texts share one form (NFC), so "é" typed either way finds the other.
icu::UnicodeString searchForm(std::string_view text) {
    // ICU functions do nothing when handed a status that already holds an error, so it must start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const auto raw = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Without a normalizer the text is searched as typed: equivalent spellings may then miss each
    // other, but search still works.
    if (U_FAILURE(status) || !nfc) return raw;
    auto out = nfc->normalize(raw, status);
    return U_FAILURE(status) ? raw : out;
}

bool contains(std::string_view haystack, const icu::UnicodeString& needle) {
    if (needle.isEmpty()) return false;
    // Lower-cased first and normalized second, the same order as for the needle, so both sides end
    // in the same form.
    return searchForm(ExclusionText::lowercased(haystack)).indexOf(needle) >= 0;
}

// The pointer leads into the map itself, so it is only good while that entry stays there.
const GestureUsageSummary* usageOf(const RuleUsageMap& usage, const UUID& id) {
    const auto found = usage.find(id);
    return found == usage.end() ? nullptr : &found->second;
}

std::int64_t countOf(const RuleUsageMap& usage, const UUID& id) {
    const auto* summary = usageOf(usage, id);
    return summary ? summary->successCount : 0;
}

} // namespace

std::vector<RuleRow> listableRules(const AppProfile& profile) {
    std::vector<RuleRow> rows;
    for (std::size_t i = 0; i < profile.rules.size(); ++i) {
        // Skipped rules still use up an index: if the second of three is unavailable, the rows
        // carry 0 and 2.
        if (!profile.rules[i].action.isAvailable()) continue;
        rows.push_back({i, profile.rules[i]});
    }
    return rows;
}

// Categories overlap: a space switch passes both 1 and 3. Closing a window counts as 1 and is kept
// out of 2, although it is a semantic action. Numbers outside 1 to 4 let everything through.
bool passesCategory(const ActionModel& action, int category) {
    const auto* semantic = action.as<ActionModel::Semantic>();
    const bool closesWindows = semantic && (semantic->type == SemanticActionType::closeWindow || semantic->type == SemanticActionType::closeAllAppWindows);
    switch (category) {
    case 1: {
        if (action.as<ActionModel::Window>() || closesWindows) return true;
        const auto* system = action.as<ActionModel::System>();
        return system && (system->type == SystemActionType::switchSpaceLeft || system->type == SystemActionType::switchSpaceRight);
    }
    case 2:
        return action.as<ActionModel::Shortcut>() || (semantic && !closesWindows) || action.as<ActionModel::UIElementPress>() ||
               action.as<ActionModel::MenuBarItem>();
    case 3: return action.as<ActionModel::System>() != nullptr;
    case 4: return action.as<ActionModel::ShellScript>() || action.as<ActionModel::AppleScript>() || action.as<ActionModel::OpenURL>();
    default: return true;
    }
}

bool isFamiliar(const GestureUsageSummary* usage) {
    if (!usage) return false;
    const auto count = usage->successCount;
    const auto assisted = usage->assistedCount;
    if (count < 5 || count - assisted < 5) return false;
    // With 8 uses, 2 of them assisted, the share is exactly 0.25 and passes; with 7 and 2 it is
    // about 0.29 and fails.
    return static_cast<double>(assisted) / static_cast<double>(count) <= 0.25;
}

bool matchesSearch(const GestureRule& rule, const std::string& query) {
    const auto needle = searchForm(PatternText::trimmingWhitespaceAndNewlines(ExclusionText::lowercased(query)));
    return contains(rule.localizedName(), needle) || contains(rule.name, needle) || contains(rule.pattern, needle) ||
           contains(rule.action.displayName(), needle);
}

std::vector<RuleRow> apply(std::vector<RuleRow> rows, const RuleListFilters& filters, const RuleUsageMap& usage,
                           const std::unordered_set<UUID>& recommendedRuleIDs) {
    std::erase_if(rows, [&](const RuleRow& row) { return !passesCategory(row.rule.action, filters.category); });

    switch (filters.learning) {
    case 1:
        // This must come before the sort: a count above 0 proves a usage entry exists, and the
        // comparator dereferences usageOf without a check.
        std::erase_if(rows, [&](const RuleRow& row) { return countOf(usage, row.rule.id) <= 0; });
        std::stable_sort(rows.begin(), rows.end(), [&](const RuleRow& a, const RuleRow& b) {
            const auto ca = countOf(usage, a.rule.id), cb = countOf(usage, b.rule.id);
            if (ca != cb) return ca > cb;
            return usageOf(usage, a.rule.id)->lastUsedAt > usageOf(usage, b.rule.id)->lastUsedAt;
        });
        break;
    case 2:
        // Rules without usage are not familiar, so they stay and lead the ascending sort with a
        // count of 0.
        std::erase_if(rows, [&](const RuleRow& row) { return isFamiliar(usageOf(usage, row.rule.id)); });
        std::stable_sort(rows.begin(), rows.end(), [&](const RuleRow& a, const RuleRow& b) {
            const auto ca = countOf(usage, a.rule.id), cb = countOf(usage, b.rule.id);
            if (ca != cb) return ca < cb;
            return PatternText::localizedStandardCompare(a.rule.name, b.rule.name) < 0;
        });
        break;
    case 3:
        std::erase_if(rows, [&](const RuleRow& row) {
            // A recommended rule stays even after it has been used; others stay only while their
            // count is 0.
            return !recommendedRuleIDs.contains(row.rule.id) && countOf(usage, row.rule.id) > 0;
        });
        break;
    default: break;
    }

    if (filters.scenePackID) {
        // An unknown pack id leaves the rows as they are.
        if (const auto* pack = StarterScenePack::find(*filters.scenePackID)) {
            std::map<std::string, std::size_t> position;
            // emplace keeps the first position when a pattern occurs twice in the pack.
            for (std::size_t i = 0; i < pack->patterns.size(); ++i) position.emplace(pack->patterns[i], i);
            std::erase_if(rows, [&](const RuleRow& row) {
                return !row.rule.gestureType.isMouseStroke() || !position.contains(GesturePattern::normalized(row.rule.pattern));
            });
            const auto rank = [&](const RuleRow& row) {
                const auto found = position.find(GesturePattern::normalized(row.rule.pattern));
                return found == position.end() ? std::size_t{99} : found->second;
            };
            std::stable_sort(rows.begin(), rows.end(), [&](const RuleRow& a, const RuleRow& b) { return rank(a) < rank(b); });
        }
    }

    // A query of spaces alone is not empty here; it trims to an empty needle and removes all rows.
    if (!filters.searchQuery.empty()) {
        std::erase_if(rows, [&](const RuleRow& row) { return !matchesSearch(row.rule, filters.searchQuery); });
    }
    return rows;
}

} // namespace morvane::app::RuleListFilter
