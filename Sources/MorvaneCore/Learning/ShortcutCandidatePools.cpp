/*
 * Merges recorded, clicked and typed shortcuts into one list of suggestion entries.
 * prepareEntries() filters each of the three inputs and collects what is left in buckets, one per
 * host app, key chord and close scope. It then drops buckets with too little evidence or with
 * feedback against them, and picks a title, a menu path and one kind of evidence for the others.
 * Entries that match an existing rule go to the bound pool, the others to the unbound one.
 * buildCandidatePools() passes both pools on for ranking, and buildLocalCandidates() joins the
 * result into a single list.
 */
#include "MorvaneCore/Learning/ShortcutSuggestionInternals.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace morvane::ShortcutSuggestionEngine::detail {
namespace {

// Start value for the last-seen fields, below any real date, so the first record replaces it even
// when its date is 0.
constexpr double distantPast = -std::numeric_limits<double>::max();

std::string trimmed(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text); }
// Titles are compared in this form but never shown in it.
std::string form(std::string_view text) { return AppMenuCommandCatalog::cleanMenuTitleForMatching(text); }
std::string lower(std::string_view text) { return ExclusionText::lowercased(text); }
std::size_t characters(std::string_view text) { return UnicodeText::length(text); }
bool equalIgnoringCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }
bool hasLineBreak(std::string_view text) { return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos; }

// Falls back from the canonical host to the app id and then to "*". A canonical host of only
// spaces with the app id "com.a" is resolved from "com.a". The "*" itself is returned as it is,
// without a lookup.
std::string resolvedHostBundleId(std::string_view appId, std::string_view canonicalHost) {
    auto host = trimmed(canonicalHost);
    if (host.empty()) host = trimmed(appId);
    if (host.empty()) return "*";
    if (host == "*") return host;
    return ProcessRelationship::canonicalBundleId(host);
}

bool isShell(std::string_view id) { return SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(id)); }

// An app without an exclusion policy is not excluded. The manual and click inputs use this test;
// the keyboard input asks for the apps ignored by shortcut learning instead.
bool gesturesExcluded(const AppConfig& config, std::string_view id) {
    const auto policy = config.general.exclusionPolicy(id);
    return policy && policy->disables(AppExclusionFeature::mouseGestures);
}

// Generic titles of a close button, which a close command keeps because its scope explains it.
bool isGenericCloseTitle(std::string_view matchingForm) {
    return CloseScopeUI::isBareCloseTitle(matchingForm) || matchingForm == "×" || matchingForm == "x";
}
bool isGenericCommandWord(std::string_view matchingForm) { return ElementWordTables::isGenericCommandTitle(matchingForm); }

// All evidence for one chord in one host app, kept apart by source so that prepareEntries() can
// weigh the sources at the end. appBundleId starts as the id of the first record and changes to
// that of a record from the host itself when one turns up.
struct MergedBucket {
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    ShortcutAction shortcut;
    CanonicalShortcutKey canonicalKey;
    std::optional<CloseTargetScope> actionScope;
    // Further keys under which feedback may be stored; they are looked up together with the
    // canonical key.
    std::set<std::string> legacyFeedbackKeys;
    std::optional<ShortcutLearningAggregate> manualAgg;
    std::int64_t clickCountTotal = 0;
    double clickLastSeen = distantPast;
    std::optional<std::string> clickIdentityKey;
    std::optional<std::string> clickTitle;
    ClickShortcutSource clickSource = ClickShortcutSource::none;
    std::vector<std::string> clickMenuPath;
    std::optional<ShortcutLearningAggregate> keyboardAgg;
    std::int64_t keyboardTotalCount = 0;
    std::int64_t keyboardActiveDays = 0;
    double keyboardLastSeen = distantPast;
    std::vector<std::string> keyboardMenuPath;
    bool keyboardAmbiguous = false;
};

// Buckets in the order they were first met, found by host, chord and scope.
class Buckets {
public:
    // Returns the bucket for the key and calls make only when there is none yet. The reference is
    // good until the next get(), because adding a bucket can move the vector's storage.
    MergedBucket& get(const std::string& host, const CanonicalShortcutKey& key, std::optional<CloseTargetScope> scope,
                      const std::function<MergedBucket()>& make) {
        // Host "Com.A", key code 13, mask 256 and no scope give "com.a|13|256|". Hosts that differ
        // only in case share a bucket, and a chord with a close scope stays apart from the same
        // chord without one.
        const std::string id = lower(host) + "|" + std::to_string(key.keyCode) + "|" + std::to_string(key.modifierMask) + "|" +
                               (scope ? std::string(toString(*scope)) : std::string());
        // The size before the push is the index the new bucket will have.
        const auto [it, inserted] = index_.try_emplace(id, buckets_.size());
        if (inserted) buckets_.push_back(make());
        return buckets_[it->second];
    }
    std::vector<MergedBucket>& all() { return buckets_; }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<MergedBucket> buckets_;
};

MergedBucket newBucket(std::string appBundleId, std::string host, std::string appName, ShortcutAction shortcut,
                       const CanonicalShortcutKey& key, std::optional<CloseTargetScope> scope) {
    MergedBucket bucket;
    bucket.appBundleId = std::move(appBundleId);
    bucket.canonicalHostBundleId = std::move(host);
    bucket.appName = std::move(appName);
    bucket.shortcut = std::move(shortcut);
    bucket.canonicalKey = key;
    bucket.actionScope = scope;
    return bucket;
}

// Chooses between the title a bucket has and the one a new record brings. The tests run from
// strongest to weakest: an empty title loses, then equal forms, the menu leaf, containment and
// finally the source decide. No value comes back when both are empty, and the caller then leaves
// the bucket's title unset.
std::optional<std::string> preferredClickTitle(const std::optional<std::string>& current, ClickShortcutSource currentSource,
                                               std::string_view candidate, ClickShortcutSource candidateSource,
                                               const std::vector<std::string>& menuPath) {
    auto fresh = ClickCoachStore::cleanDisplayTitle(candidate);
    if (!current || current->empty()) {
        if (!fresh.empty()) return fresh;
        return std::nullopt;
    }
    if (fresh.empty()) return current;
    const auto cur = form(*current), nw = form(fresh);
    // The two differ at most in spelling here, so the new spelling is taken if its source is at
    // least as strong.
    if (cur == nw) return sourcePriority(candidateSource) >= sourcePriority(currentSource) ? std::optional(fresh) : current;
    const auto leaf = menuPath.empty() ? std::string() : form(menuPath.back());
    // A title equal to the last menu component beats one that is not. If both or neither match,
    // the later tests decide.
    if (!leaf.empty()) {
        if (nw == leaf && cur != leaf) return fresh;
        if (cur == leaf && nw != leaf) return current;
    }
    // A longer title that contains the other says more: with the forms "close" and "close tab",
    // the second wins whichever came first.
    if (characters(cur) < characters(nw) && nw.find(cur) != std::string::npos) return fresh;
    if (characters(nw) < characters(cur) && cur.find(nw) != std::string::npos) return current;
    // Unrelated titles are settled by source, and a tie keeps the current one.
    return sourcePriority(currentSource) >= sourcePriority(candidateSource) ? current : std::optional(fresh);
}

// Picks the path shown for a bucket. A recorded path with two or more real components wins, then
// the more specific of the click and keyboard paths, then a recorded path of one component.
// Without a recording, a click path read from a menu wins over a keyboard path, even a deeper one.
std::vector<std::string> preferredMenuPath(const MergedBucket& bucket) {
    const auto& base = isMoreSpecificMenuPath(bucket.clickMenuPath, bucket.keyboardMenuPath) ? bucket.clickMenuPath : bucket.keyboardMenuPath;
    if (bucket.manualAgg) {
        std::vector<std::string> cleaned;
        for (const auto& component : bucket.manualAgg->menuPath) {
            const auto t = trimmed(component);
            // Drops blank parts and the placeholder "manual": "Manual", "File", "Save" leaves two
            // components and is used, while "manual", "Save" leaves one and gives way to an
            // observed path.
            if (t.empty() || lower(t) == "manual") continue;
            cleaned.push_back(component);
        }
        if (cleaned.size() >= 2) return cleaned;
        if (!base.empty()) return base;
        if (cleaned.size() == 1) return cleaned;
    }
    if ((bucket.clickSource == ClickShortcutSource::axMenu || bucket.clickSource == ClickShortcutSource::menuCatalog) &&
        !bucket.clickMenuPath.empty())
        return bucket.clickMenuPath;
    return base;
}

// Picks the title shown for an entry. A recorded title comes first, then a bare close title if the
// command has a close scope, then the menu leaf, then the keyboard or click title. The fallback is
// used when none of them yields text.
std::string preferredCommandTitle(const std::optional<std::string>& manualTitle, const std::optional<std::string>& clickTitle,
                                  ClickShortcutSource clickSource, const std::optional<std::string>& keyboardTitle,
                                  const std::vector<std::string>& menuPath, std::optional<CloseTargetScope> scope,
                                  const std::string& fallback) {
    const auto cleaned = [](const std::string& text) { return ClickCoachStore::cleanDisplayTitle(text); };
    if (manualTitle && !cleaned(*manualTitle).empty()) return cleaned(*manualTitle);
    if (scope) {
        // Has to come before the leaf and the word tests below, which would pass over a bare "×"
        // although the scope explains it.
        if (clickTitle && isGenericCloseTitle(form(*clickTitle))) return cleaned(*clickTitle);
        if (keyboardTitle && isGenericCloseTitle(form(*keyboardTitle))) return cleaned(*keyboardTitle);
    }
    const auto leaf = menuPath.empty() ? std::string() : cleaned(menuPath.back());
    const auto leafForm = form(leaf);
    std::optional<std::string> lastResort;
    bool skipToClick = false;
    if (!leafForm.empty() && leafForm != "manual") {
        const bool generic = AppMenuCommandCatalog::isGenericRoleDescription(leafForm);
        // With a close scope the leaf does not win here; it is only kept as a last resort. A leaf
        // that merely describes a role is not even that.
        if (!scope && !generic) {
            // A click title replaces the leaf only if it comes from outside the menus, no keyboard
            // title exists, it is at least as long as the leaf and it is not a generic word. The
            // leaf is still kept in case the click title cleans to nothing.
            const bool clickOverLeaf = clickSource != ClickShortcutSource::axMenu && clickSource != ClickShortcutSource::menuCatalog &&
                                       !keyboardTitle && clickTitle && characters(form(*clickTitle)) >= characters(leafForm) &&
                                       !isGenericCommandWord(form(*clickTitle));
            if (!clickOverLeaf) return leaf;
            lastResort = leaf;
            skipToClick = true;
        } else if (!generic) {
            lastResort = leaf;
        }
    }
    if (keyboardTitle && !skipToClick) {
        const auto kt = cleaned(*keyboardTitle);
        if (clickTitle) {
            const auto ct = cleaned(*clickTitle);
            if (ct.empty()) return kt;
            // Equal forms take the click's spelling. Otherwise a shorter click title loses, so
            // "save" gives way to "save as", and one of equal or greater length wins unless it is
            // a generic word.
            if (form(kt) == form(ct)) return ct;
            if (characters(form(ct)) < characters(form(kt))) return kt;
            return isGenericCommandWord(form(ct)) ? kt : ct;
        }
        if (!kt.empty()) return kt;
    }
    if (!keyboardTitle && clickTitle) {
        const auto ct = cleaned(*clickTitle);
        if (!ct.empty()) return ct;
    }
    return lastResort ? *lastResort : fallback;
}

} // namespace

// True only when a is strictly better: deeper, or equally deep with the longer text. "File>Save
// As" with 12 characters beats "File>Save" with 9. Equal paths give false, so callers that replace
// on true keep the path they met first.
bool isMoreSpecificMenuPath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty()) return false;
    if (b.empty()) return true;
    if (a.size() != b.size()) return a.size() > b.size();
    const auto joined = [](const std::vector<std::string>& path) {
        std::string text;
        for (std::size_t i = 0; i < path.size(); ++i) text += (i ? ">" : "") + path[i];
        return text;
    };
    return characters(joined(a)) > characters(joined(b));
}

// Works in two passes: the three loops fill the buckets, then the last loop turns each bucket into
// at most one entry. Manual records are read first, so their buckets lead the pools, followed by
// those first met in clicks and then those from the keyboard.
PreparedPools prepareEntries(const std::vector<ShortcutMiningRecord>& clickRecords,
                             const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                             const std::vector<ShortcutLearningAggregate>& manualAggregates, const FeedbackMap& feedback,
                             const AppConfig& config, const ShortcutSuggestionPolicy& policy, double now) {
    // The floor of 1 matters when a policy says 0: a bucket without clicks would otherwise meet
    // the click limit and be presented as found by clicking, with distantPast as its date.
    const auto minClick = std::max<std::int64_t>(policy.minClickCount, 1);
    const auto minKeyboard = std::max<std::int64_t>(policy.minKeyboardCount, 1);
    const auto minDays = std::max<std::int64_t>(policy.minKeyboardActiveDays, 1);
    Buckets buckets;

    for (const auto& agg : manualAggregates) {
        const auto host = resolvedHostBundleId(agg.appId, agg.canonicalHostId);
        // Both ids are tested, since the app that produced the record and its host can differ and
        // either may be excluded.
        if (isShell(agg.appId) || isShell(host) || gesturesExcluded(config, agg.appId) || gesturesExcluded(config, host)) continue;
        const auto title = trimmed(agg.title);
        if (title.empty() || hasLineBreak(title)) continue;
        const auto key = agg.canonicalKey();
        const auto shortcut = key.shortcutAction();
        if (!shortcut) continue; // a key the key table cannot name cannot be sent
        // The scope is part of the bucket key, so it has to be worked out before the lookup.
        // Recorded and keyboard data carry no scope of their own, hence the empty argument.
        const auto scope = inferredCloseScope(key, host, std::nullopt, agg.menuPath, title);
        auto& bucket = buckets.get(host, key, scope, [&] { return newBucket(agg.appId, host, agg.appName, *shortcut, key, scope); });
        // The recording seen last speaks for the bucket; on equal days the earlier one in the
        // input stays.
        if (!bucket.manualAgg || agg.lastSeenDay > bucket.manualAgg->lastSeenDay) bucket.manualAgg = agg;
        if (equalIgnoringCase(agg.appId, host)) bucket.appBundleId = agg.appId;
        for (const auto prefix : {"manual", "record"})
            insertLegacyFeedbackKeys(bucket.legacyFeedbackKeys, prefix, agg.appId, host, key, shortcut->modifiers, scope);
    }

    for (const auto& record : clickRecords) {
        // Clicks without a shortcut have nothing to suggest.
        if (!record.hasShortcut() || record.isNoiseRecord()) continue;
        const auto host = resolvedHostBundleId(record.bundleId, record.canonicalBundleId);
        if (isShell(record.bundleId) || isShell(host) || gesturesExcluded(config, record.bundleId) || gesturesExcluded(config, host))
            continue;
        const auto shortcut = record.resolvedShortcutAction();
        if (!shortcut) continue;
        // Falls back to the key derived from the action, so that a record without a canonical key
        // still lands in the same bucket as others for that chord.
        const auto key = record.canonicalShortcutKey().value_or(CanonicalShortcutKey(*shortcut));
        // Applies to clicks and keyboard use. The loop above has no such test, so a chord recorded
        // by hand still gets its bucket.
        if (policy.suppressedSensitiveShortcuts.contains(key)) continue;
        const auto scope = inferredCloseScope(key, host, record.actionScope, record.menuPath, record.title);
        auto& bucket = buckets.get(host, key, scope, [&] {
            return newBucket(record.bundleId, host, record.appName.empty() ? record.bundleId : record.appName, *shortcut, key, scope);
        });
        // Counts of all records for the chord add up, and a negative count adds 0 instead of
        // taking from the others.
        bucket.clickCountTotal += std::max<std::int64_t>(record.clickCount, 0);
        if (record.lastClickedAt > bucket.clickLastSeen) bucket.clickLastSeen = record.lastClickedAt;
        const bool ownHost = equalIgnoringCase(record.bundleId, host);
        // The first identity is a stopgap until a record from the host itself arrives. It later
        // becomes part of the candidate id.
        if (!bucket.clickIdentityKey || ownHost) bucket.clickIdentityKey = record.identityKey;
        if (ownHost) {
            bucket.appBundleId = record.bundleId;
            if (!record.appName.empty()) bucket.appName = record.appName;
        }
        if (sourcePriority(record.shortcutSource) >= sourcePriority(bucket.clickSource)) bucket.clickSource = record.shortcutSource;
        if (auto title = preferredClickTitle(bucket.clickTitle, bucket.clickSource, record.title, record.shortcutSource, record.menuPath))
            bucket.clickTitle = std::move(title);
        if (isMoreSpecificMenuPath(record.menuPath, bucket.clickMenuPath)) bucket.clickMenuPath = record.menuPath;
        for (const auto prefix : {"click", "record"})
            insertLegacyFeedbackKeys(bucket.legacyFeedbackKeys, prefix, record.bundleId, host, key, shortcut->modifiers, scope);
    }

    // Typed shortcuts pass a stricter title filter than recorded ones.
    for (const auto& agg : keyboardAggregates) {
        const auto host = resolvedHostBundleId(agg.appId, agg.canonicalHostId);
        if (isShell(agg.appId) || isShell(host) || config.general.isBundleIgnoredForShortcutLearning(agg.appId) ||
            config.general.isBundleIgnoredForShortcutLearning(host))
            continue;
        const auto title = trimmed(agg.title);
        // A title of exactly 64 characters still passes.
        if (title.empty() || hasLineBreak(title) || characters(title) > 64 ||
            AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(agg.menuPath, title, true))
            continue;
        const auto key = agg.canonicalKey();
        if (policy.suppressedSensitiveShortcuts.contains(key)) continue;
        const auto shortcut = key.shortcutAction();
        if (!shortcut) continue;
        const auto scope = inferredCloseScope(key, host, std::nullopt, agg.menuPath, title);
        auto& bucket = buckets.get(host, key, scope, [&] { return newBucket(agg.appId, host, agg.appName, *shortcut, key, scope); });
        bucket.keyboardTotalCount += std::max<std::int64_t>(agg.observedCount, 0);
        // Uses add up, but days do not, as two aggregates may cover the same days: 3 and 4 active
        // days count as 4, not 7.
        bucket.keyboardActiveDays = std::max(bucket.keyboardActiveDays, agg.activeDays);
        if (agg.lastSeenDay > bucket.keyboardLastSeen) bucket.keyboardLastSeen = agg.lastSeenDay;
        // One ambiguous aggregate marks the whole bucket, and later ones do not clear the mark.
        if (agg.isAmbiguous) bucket.keyboardAmbiguous = true;
        // The first aggregate stands in until one from the host itself replaces it. Its title and
        // command id are used below.
        if (!bucket.keyboardAgg || equalIgnoringCase(agg.appId, host)) bucket.keyboardAgg = agg;
        if (isMoreSpecificMenuPath(agg.menuPath, bucket.keyboardMenuPath)) bucket.keyboardMenuPath = agg.menuPath;
        bucket.legacyFeedbackKeys.insert("kbd|" + agg.appId + "|" + agg.commandId);
        bucket.legacyFeedbackKeys.insert("kbd|" + host + "|" + agg.commandId);
        for (const auto prefix : {"kbd", "record"})
            insertLegacyFeedbackKeys(bucket.legacyFeedbackKeys, prefix, agg.appId, host, key, shortcut->modifiers, scope);
    }

    // Built once from the feedback and shared by all buckets.
    const auto matchers = legacyMatchers(feedback, now);
    PreparedPools pools;
    for (auto& bucket : buckets.all()) {
        // Keyboard use needs both enough presses and enough days: with limits of 5 and 2, ten
        // presses on a single day are not enough.
        const bool keyboardQualifies = bucket.keyboardTotalCount >= minKeyboard && bucket.keyboardActiveDays >= minDays;
        // One sufficient source is enough, and a manual recording needs no count at all.
        if (!bucket.manualAgg && bucket.clickCountTotal < minClick && !keyboardQualifies) continue;
        const auto feedbackKey = canonicalFeedbackKey(bucket.canonicalHostBundleId, bucket.canonicalKey, bucket.actionScope);
        std::vector<std::string> keys{feedbackKey};
        keys.insert(keys.end(), bucket.legacyFeedbackKeys.begin(), bucket.legacyFeedbackKeys.end());
        // Only a recording passes its date to the feedback check; for other buckets the date is
        // empty.
        const auto evidenceDate = bucket.manualAgg ? std::optional(bucket.manualAgg->lastSeenDay) : std::nullopt;
        if (isSuppressedByFeedback(keys, bucket.canonicalHostBundleId, bucket.canonicalKey, bucket.shortcut, bucket.actionScope,
                                   evidenceDate, feedback, now, matchers))
            continue;

        PreparedEntry entry;
        // The path comes first because the title may be taken from its last component.
        entry.menuPath = preferredMenuPath(bucket);
        entry.commandTitle = preferredCommandTitle(
            bucket.manualAgg ? std::optional(bucket.manualAgg->title) : std::nullopt, bucket.clickTitle, bucket.clickSource,
            bucket.keyboardAgg ? std::optional(bucket.keyboardAgg->title) : std::nullopt, entry.menuPath, bucket.actionScope,
            bucket.shortcut.displayString());
        // An entry names one kind of evidence: a recording before clicks, and clicks before
        // keyboard use. With a click limit of 3, a bucket with 5 clicks and 40 presses is a click
        // discovery that carries the 40 as corroboration.
        if (bucket.manualAgg) {
            entry.evidence = ShortcutCandidateEvidence::manualRecorded(bucket.manualAgg->lastSeenDay);
            entry.candidateID = "man_" + bucket.manualAgg->commandId;
            entry.lastSeen = bucket.manualAgg->lastSeenDay;
            entry.corroboratingKeyboardCount = bucket.keyboardTotalCount;
        } else if (bucket.clickCountTotal >= minClick) {
            entry.evidence = ShortcutCandidateEvidence::clickDiscovery(bucket.clickCountTotal, bucket.clickLastSeen);
            // Takes at most 12 characters of the identity, or of the feedback key if there is
            // none; the prefix is not counted. A shorter identity is used whole.
            entry.candidateID = "clk_" + bucket.clickIdentityKey.value_or(feedbackKey).substr(0, 12);
            entry.lastSeen = bucket.clickLastSeen;
            entry.corroboratingKeyboardCount = bucket.keyboardTotalCount;
        } else if (bucket.keyboardAgg) {
            // The floors above ensure that a bucket which got here through keyboard use has an
            // aggregate. The presses are the evidence itself here, so no corroborating count is
            // set.
            entry.evidence = ShortcutCandidateEvidence::keyboardObserved(bucket.keyboardTotalCount, bucket.keyboardActiveDays,
                                                                         bucket.keyboardLastSeen);
            entry.candidateID = "kbd_" + bucket.keyboardAgg->commandId;
            entry.lastSeen = bucket.keyboardLastSeen;
            entry.isAmbiguous = bucket.keyboardAmbiguous;
        } else {
            continue;
        }
        entry.feedbackKey = feedbackKey;
        entry.appBundleId = bucket.appBundleId;
        entry.canonicalHostBundleId = bucket.canonicalHostBundleId;
        entry.appName = bucket.appName;
        entry.shortcut = bucket.shortcut;
        entry.canonicalKey = bucket.canonicalKey;
        entry.actionScope = bucket.actionScope;
        entry.isManual = bucket.manualAgg.has_value();
        // Needs the final title, so it comes after the title is chosen. Whether a rule is found
        // decides the pool.
        entry.matchedRule = existingRuleMatch(bucket.canonicalKey, bucket.appBundleId, config, bucket.actionScope, entry.commandTitle);
        (entry.matchedRule ? pools.bound : pools.unbound).push_back(std::move(entry));
    }
    return pools;
}

} // namespace morvane::ShortcutSuggestionEngine::detail

namespace morvane::ShortcutSuggestionEngine {

SuggestionBuildResult buildCandidatePools(const std::vector<ShortcutMiningRecord>& clickRecords,
                                          const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                                          const std::vector<ShortcutLearningAggregate>& manualAggregates, const FeedbackMap& feedback,
                                          const AppConfig& config, const ShortcutSuggestionPolicy& policy, double now) {
    return detail::rankAndAssign(detail::prepareEntries(clickRecords, keyboardAggregates, manualAggregates, feedback, config, policy, now),
                                 config, now);
}

// Puts the candidates without a matching rule first and the bound ones after them, each group in
// the order the ranking gave it.
std::vector<ShortcutGestureCandidate> buildLocalCandidates(const std::vector<ShortcutMiningRecord>& clickRecords,
                                                           const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                                                           const std::vector<ShortcutLearningAggregate>& manualAggregates,
                                                           const FeedbackMap& feedback, const AppConfig& config,
                                                           const ShortcutSuggestionPolicy& policy, double now) {
    auto result = buildCandidatePools(clickRecords, keyboardAggregates, manualAggregates, feedback, config, policy, now);
    auto all = std::move(result.unbound);
    all.insert(all.end(), std::make_move_iterator(result.bound.begin()), std::make_move_iterator(result.bound.end()));
    return all;
}

} // namespace morvane::ShortcutSuggestionEngine
