/*
 * Normalises a rule list once and indexes it, so that later lookups only compare strings. The
 * constructor fills one entry per rule plus two key lists, which it sorts at the end for binary
 * search. Keys cover valid patterns other than the circle; the circle is remembered by the index
 * of its first enabled rule.
 */
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>

namespace morvane {
namespace {

void sortUnique(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool containsSorted(const std::vector<std::string>& keys, std::string_view key) {
    const auto found = std::lower_bound(keys.begin(), keys.end(), key, [](const std::string& a, std::string_view b) { return a < b; });
    return found != keys.end() && *found == key;
}

} // namespace

StrokeRuleVocabulary::StrokeRuleVocabulary(std::vector<GestureRule> rules) : rules_(std::move(rules)) {
    // Entries are pushed for every rule, also for invalid or disabled ones, so entries_[i] always
    // belongs to rules_[i].
    entries_.reserve(rules_.size());
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const GestureRule& rule = rules_[i];
        Entry entry;
        entry.normalized = GesturePattern::normalized(rule.pattern);
        entry.isValid = GesturePattern::isValid(entry.normalized);
        entry.isStrokeCandidate = rule.isEnabled && rule.gestureType.isMouseStroke();
        if (entry.isStrokeCandidate && entry.normalized == GesturePattern::circleToken && !firstCircleRule_) firstCircleRule_ = i;

        if (rule.gestureType.isMouseStroke() && entry.isValid && entry.normalized != GesturePattern::circleToken) {
            if (auto key = directionKey(entry.normalized)) {
                const StrokeDirection first(static_cast<StrokeDirection::Value>((*key)[0]));
                if (first.isDiagonal()) allLeadingDiagonals_.insert(first);
                if (rule.isEnabled) {
                    if (first.isDiagonal()) enabledLeadingDiagonals_.insert(first);
                    for (char c : *key) {
                        // The byte is the direction's value and doubles as the index, so diagonal
                        // values must stay below 8, the array's size.
                        if (StrokeDirection(static_cast<StrokeDirection::Value>(c)).isDiagonal()) usedDiagonals_[static_cast<std::size_t>(c)] = true;
                    }
                    enabledKeys_.push_back(*key);
                }
                // The key is moved away here, so everything that reads it has to come before.
                allKeys_.push_back(std::move(*key));
            }
        }
        entries_.push_back(std::move(entry));
    }
    // Rules may share a pattern, and they arrive in rule order; containsKey's binary search needs
    // sorted lists.
    sortUnique(enabledKeys_);
    sortUnique(allKeys_);
}

const StrokeRuleVocabulary& StrokeRuleVocabulary::empty() {
    // Created on first use and never deleted, so the reference stays valid even while other
    // statics are destroyed.
    static const StrokeRuleVocabulary* none = new StrokeRuleVocabulary();
    return *none;
}

bool StrokeRuleVocabulary::containsKey(std::string_view key, bool includeDisabled) const {
    return containsSorted(includeDisabled ? allKeys_ : enabledKeys_, key);
}

// Scans in rule order, so of several rules with the same pattern the earliest wins.
std::optional<std::size_t> StrokeRuleVocabulary::firstRuleMatching(std::string_view normalizedPattern) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.isStrokeCandidate && entry.normalized == normalizedPattern && entry.isValid) return i;
    }
    return std::nullopt;
}

std::optional<std::string> StrokeRuleVocabulary::directionKey(std::string_view normalizedPattern) {
    std::string key;
    while (!normalizedPattern.empty()) {
        bool matched = false;
        for (StrokeDirection d : StrokeDirection::allCases()) {
            if (normalizedPattern.starts_with(d.rawValue())) {
                key.push_back(static_cast<char>(d.value));
                normalizedPattern.remove_prefix(d.rawValue().size());
                matched = true;
                break;
            }
        }
        if (!matched) return std::nullopt;
    }
    // An empty pattern gives none rather than an empty key, which lets the constructor read the
    // first byte unchecked.
    if (key.empty()) return std::nullopt;
    return key;
}

} // namespace morvane
