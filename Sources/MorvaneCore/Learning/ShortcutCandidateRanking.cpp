/*
 * Turns prepared shortcut entries into two ranked lists: commands that get a proposed gesture, and
 * commands a rule already covers. Unbound entries are merged per host and command concept, scored,
 * and given patterns in score order, so a stronger command picks before a weaker one. A set of
 * taken patterns per host is carried from one allocation to the next. The result is sorted again
 * with the cost of its pattern included, then spread across hosts. Bound entries skip allocation,
 * because their pattern comes from the matched rule.
 */
#include "MorvaneCore/Learning/ShortcutSuggestionInternals.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

namespace morvane::ShortcutSuggestionEngine::detail {
namespace {

// Lowercasing makes ids that differ only in case share one group. The bundle id stands in when the
// canonical host is empty.
std::string hostOf(std::string_view canonicalHost, std::string_view appBundleId) {
    return ExclusionText::lowercased(canonicalHost.empty() ? appBundleId : canonicalHost);
}

// Counts the five lowest bits and ignores higher ones, so a mask of 5 (bits 1 and 4) gives 2.
int modifierCount(std::uint32_t mask) {
    int count = 0;
    for (const std::uint32_t bit : {1u, 2u, 4u, 8u, 16u}) count += (mask & bit) ? 1 : 0;
    return count;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

ShortcutGestureCandidate candidateFrom(const PreparedEntry& entry) {
    ShortcutGestureCandidate candidate;
    candidate.candidateID = entry.candidateID;
    candidate.feedbackKey = entry.feedbackKey;
    candidate.appBundleId = entry.appBundleId;
    candidate.canonicalHostBundleId = entry.canonicalHostBundleId;
    candidate.appName = entry.appName;
    candidate.commandTitle = entry.commandTitle;
    candidate.menuPath = entry.menuPath;
    candidate.shortcut = entry.shortcut;
    candidate.canonicalKey = entry.canonicalKey;
    candidate.evidence = entry.evidence;
    candidate.isAmbiguous = entry.isAmbiguous;
    candidate.actionScope = entry.actionScope;
    candidate.rationale = entry.evidence.productDescription(entry.commandTitle);
    return candidate;
}

std::string upperUUID(const UUID& id) { return UnicodeText::uppercased(id.uuidString()); }

} // namespace

// Adds an evidence base, a recency bonus and a modifier bonus, then subtracts 6 for ambiguity. For
// example, 3 clicks without keyboard use give 22 * log2(4) = 44, last seen 4 days ago adds 12, and
// two modifiers add 12, for 68 in total, or 62 when ambiguous.
double candidateScore(const PreparedEntry& entry, double now) {
    double score = 0;
    if (const auto* click = entry.evidence.as<ShortcutCandidateEvidence::ClickDiscovery>()) {
        score = 22.0 * std::log2(static_cast<double>(std::max<std::int64_t>(click->clickCount, 1)) + 1.0);
        // The keyboard bonus reaches its ceiling of 12 at 7 presses, since 4 * log2(8) = 12.
        if (entry.corroboratingKeyboardCount > 0)
            score += std::min(4.0 * std::log2(static_cast<double>(entry.corroboratingKeyboardCount) + 1.0), 12.0);
    } else if (const auto* keys = entry.evidence.as<ShortcutCandidateEvidence::KeyboardObserved>()) {
        // Both counts are raised to at least 1, so this base cannot fall below 4 + 16 = 20.
        score = 4.0 * static_cast<double>(std::max<std::int64_t>(keys->activeDays, 1)) +
                16.0 * std::log2(static_cast<double>(std::max<std::int64_t>(keys->observedCount, 1)) + 1.0);
    } else {
        // Evidence of any other kind starts at a flat 140, which clicks alone reach only at 82.
        // The keyboard bonus has no ceiling here: 7 presses add 24.
        score = 140.0;
        if (entry.corroboratingKeyboardCount >= 1) score += 8.0 * std::log2(static_cast<double>(entry.corroboratingKeyboardCount) + 1.0);
    }
    // Times are in seconds. A lastSeen later than now counts as zero days, so the bonus stays
    // within 20; it fades by 2 a day and is gone after ten days.
    const double days = std::max((now - entry.lastSeen) / 86400.0, 0.0);
    score += std::max(20.0 - 2.0 * days, 0.0);
    const int modifiers = modifierCount(entry.canonicalKey.modifierMask);
    if (modifiers >= 3) score += 18;
    else if (modifiers == 2) score += 12;
    if (entry.isAmbiguous) score -= 6;
    return score;
}

// Returns the key under which entries of one host are merged. No value means the entry must stay
// separate, which applies to commands with a close scope and to titles that clean to nothing.
std::optional<std::string> commandConceptKey(std::string_view title, std::optional<CloseTargetScope> scope) {
    if (scope) return std::nullopt;
    const auto form = AppMenuCommandCatalog::cleanMenuTitleForMatching(title);
    if (form.empty()) return std::nullopt;
    // Other semantic keys fall through to the word checks and finally to the title key.
    if (const auto key = AppMenuCommandCatalog::semanticKey(form)) {
        if (*key == "reload" || *key == "force_reload") return "concept:reload";
        if (*key == "zoom_in") return "concept:zoom_in";
        if (*key == "zoom_out") return "concept:zoom_out";
    }
    // The listed phrases match anywhere in the title, while the two page forms must match whole,
    // so a longer title that merely contains "reload page" is not merged here.
    if (containsAny(form, {"重新加载", "重新載入", "强制刷新", "強制重新載入", "force reload", "hard reload", "reload ignoring cache"}) ||
        form == "reload page" || form == "reload this page")
        return "concept:reload";
    const std::string_view f = form;
    // The space in "quit " keeps a longer word such as "quite" from counting as quit.
    if (f == "quit" || f.starts_with("quit ") || f.starts_with("退出") || f.starts_with("結束") || f.ends_with("を終了") || f == "log out" ||
        f == "sign out" || f.find("退出登录") != std::string_view::npos)
        return "concept:quit";
    // The prefix keeps a literal title from colliding with a concept key.
    return "title:" + form;
}

// Reorders without dropping anything, so the result can be longer than limit. With limit 6 and
// hosts A A A B C the cap is 2, the first pass takes A A B C, and the third A follows from the
// deferred list.
std::vector<ShortcutGestureCandidate> diversifiedByHost(std::vector<ShortcutGestureCandidate> candidates, std::size_t limit) {
    const auto host = [](const ShortcutGestureCandidate& c) { return hostOf(c.canonicalHostBundleId, c.appBundleId); };
    if (candidates.size() <= 1) return candidates;
    std::map<std::string, std::size_t> hosts;
    for (const auto& c : candidates) ++hosts[host(c)];
    if (hosts.size() == 1) return candidates;
    const std::size_t cap = hosts.size() == 2 ? 3 : 2;
    std::vector<ShortcutGestureCandidate> head, deferred;
    std::map<std::string, std::size_t> taken;
    for (auto& c : candidates) {
        // The host has to be read before the candidate is moved from below.
        auto& count = taken[host(c)];
        if (head.size() < limit && count < cap) {
            ++count;
            head.push_back(std::move(c));
        } else {
            deferred.push_back(std::move(c));
        }
    }
    // The index marks the first deferred candidate not yet moved, so filling up the head and
    // appending the tail never take the same one twice.
    std::size_t next = 0;
    while (head.size() < limit && next < deferred.size()) head.push_back(std::move(deferred[next++]));
    head.insert(head.end(), std::make_move_iterator(deferred.begin() + static_cast<std::ptrdiff_t>(next)),
                std::make_move_iterator(deferred.end()));
    return head;
}

SuggestionBuildResult rankAndAssign(PreparedPools pools, const AppConfig& config, double now) {
    // One entry per everyday command of an application: the best-scored reload, zoom or quit.
    std::vector<PreparedEntry> entries;
    // Holds positions rather than pointers, because entries reallocates as it grows.
    std::unordered_map<std::string, std::size_t> conceptIndex;
    for (auto& entry : pools.unbound) {
        const auto conceptKey = commandConceptKey(entry.commandTitle, entry.actionScope);
        if (!conceptKey) {
            entries.push_back(std::move(entry));
            continue;
        }
        const auto group = hostOf(entry.canonicalHostBundleId, entry.appBundleId) + "|" + *conceptKey;
        // The size before the push is the position the new entry will get.
        const auto [it, inserted] = conceptIndex.try_emplace(group, entries.size());
        if (inserted) {
            entries.push_back(std::move(entry));
            continue;
        }
        auto& kept = entries[it->second];
        // On equal scores the smaller title wins, so the choice between different titles does not
        // depend on pool order.
        const double a = candidateScore(entry, now), b = candidateScore(kept, now);
        if (a > b || (a == b && entry.commandTitle < kept.commandTitle)) kept = std::move(entry);
    }

    std::vector<std::pair<PreparedEntry, double>> scored;
    for (auto& entry : entries) {
        // The score is taken before the entry is moved into the pair.
        const double score = candidateScore(entry, now);
        scored.emplace_back(std::move(entry), score);
    }
    // This order decides who picks a pattern first. Title and id break ties to keep the assignment
    // repeatable.
    std::ranges::stable_sort(scored, [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        if (a.first.commandTitle != b.first.commandTitle) return a.first.commandTitle < b.first.commandTitle;
        return a.first.candidateID < b.first.candidateID;
    });

    // Exclusions are kept per host, so a pattern taken in one application is not excluded for
    // another.
    std::unordered_map<std::string, std::set<std::string>> excludedByHost;
    std::vector<std::pair<ShortcutGestureCandidate, double>> placed;
    for (const auto& [entry, score] : scored) {
        auto& excluded = excludedByHost[hostOf(entry.canonicalHostBundleId, entry.appBundleId)];
        const auto allocation = SmartStrokeAllocator::allocate(entry.appBundleId, config, excluded);
        // An entry without an allocation is left out of the result.
        if (!allocation) continue;
        excluded.insert(allocation->primaryPattern);
        auto candidate = candidateFrom(entry);
        candidate.recommendedPattern = allocation->primaryPattern;
        candidate.alternativePatterns = allocation->alternatives;
        candidate.globalConflictRule = allocation->globalConflictRule;
        // Length costs 1.5 per unit, so a pattern of length 4 loses 6 points. A conflict with a
        // global rule costs 24 if that rule is enabled and 8 if not. This moves the candidate in
        // the list but leaves its assigned pattern alone.
        double placement = score - 1.5 * static_cast<double>(UnicodeText::length(allocation->primaryPattern));
        if (allocation->globalConflictRule) placement -= allocation->globalConflictRule->isEnabled ? 24 : 8;
        placed.emplace_back(std::move(candidate), placement);
    }
    std::ranges::stable_sort(placed, [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        if (a.first.commandTitle != b.first.commandTitle) return a.first.commandTitle < b.first.commandTitle;
        return a.first.candidateID < b.first.candidateID;
    });
    std::vector<ShortcutGestureCandidate> unbound;
    for (auto& [candidate, score] : placed) unbound.push_back(std::move(candidate));

    // Bound entries: one per rule and pattern (per scope for the global close-tab-or-window rule).
    std::vector<std::pair<ShortcutGestureCandidate, double>> kept;
    std::unordered_map<std::string, std::size_t> boundIndex;
    for (const auto& entry : pools.bound) {
        // Every entry in the bound pool must have matchedRule set.
        const auto& match = *entry.matchedRule;
        const auto pattern = GesturePattern::normalized(match.rule.pattern);
        std::string key;
        if (match.isGlobal) {
            // The host is left out of a global key, so applications that hit the same global rule
            // collapse into one entry. The key for an application rule includes it.
            key = "global|" + upperUUID(match.rule.id) + "|" + pattern;
            const auto* semantic = match.rule.action.as<ActionModel::Semantic>();
            if (semantic && semantic->type == SemanticActionType::closeTabOrWindow)
                key += "|" + (entry.actionScope ? std::string(toString(*entry.actionScope)) : std::string());
        } else {
            key = "app|" + hostOf(entry.canonicalHostBundleId, entry.appBundleId) + "|" + upperUUID(match.rule.id) + "|" + pattern;
        }
        const double score = candidateScore(entry, now);
        const auto found = boundIndex.find(key);
        // An equal score keeps the earlier entry.
        if (found != boundIndex.end() && kept[found->second].second >= score) continue;
        auto candidate = candidateFrom(entry);
        candidate.existingGesture = ClickActionMatch{pattern, match.rule.localizedName(), match.isGlobal};
        candidate.recommendedPattern = pattern;
        if (found != boundIndex.end()) {
            // Replacing in place keeps the positions stored in boundIndex valid.
            kept[found->second] = {std::move(candidate), score};
        } else {
            boundIndex.emplace(key, kept.size());
            kept.emplace_back(std::move(candidate), score);
        }
    }
    std::ranges::stable_sort(kept, [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first.commandTitle < b.first.commandTitle;
    });
    std::vector<ShortcutGestureCandidate> bound;
    for (auto& [candidate, score] : kept) bound.push_back(std::move(candidate));

    // Six is the length of the host-balanced head, not a cut-off for the list. Bound candidates
    // keep their pure score order.
    return {diversifiedByHost(std::move(unbound), 6), std::move(bound)};
}

} // namespace morvane::ShortcutSuggestionEngine::detail
