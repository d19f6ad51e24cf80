#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/StrokeDirection.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A rule list with every pattern normalised once, for resolving many strokes against the same
// rules: whoever holds the rules in force builds it when they change, and each finished stroke
// then reads it without normalising a pattern or allocating.
//
// A direction key spells a pattern as one byte per direction token (the token's
// StrokeDirection::Value), so a run of stroke segments compares with the patterns directly.
class StrokeRuleVocabulary {
public:
    StrokeRuleVocabulary() = default;
    explicit StrokeRuleVocabulary(std::vector<GestureRule> rules);
    // A vocabulary without rules, shared.
    static const StrokeRuleVocabulary& empty();

    const std::vector<GestureRule>& rules() const { return rules_; }
    // `GesturePattern::normalized` of rule i's pattern.
    const std::string& normalizedPattern(std::size_t i) const { return entries_[i].normalized; }

    // Whether a valid mouse-stroke pattern other than the circle spells `key`: of the enabled
    // rules, or (`includeDisabled`) of all of them.
    bool containsKey(std::string_view key, bool includeDisabled) const;
    // The diagonals that begin such a pattern.
    const std::set<StrokeDirection>& leadingDiagonals(bool includeDisabled) const {
        return includeDisabled ? allLeadingDiagonals_ : enabledLeadingDiagonals_;
    }
    // Whether an enabled rule's valid pattern holds the diagonal anywhere.
    bool enabledPatternsUse(StrokeDirection diagonal) const { return usedDiagonals_[diagonal.value]; }

    // The first enabled mouse-stroke rule whose normalised pattern is `normalizedPattern` and valid.
    std::optional<std::size_t> firstRuleMatching(std::string_view normalizedPattern) const;
    // The first enabled mouse-stroke rule whose pattern is the circle.
    std::optional<std::size_t> firstCircleRule() const { return firstCircleRule_; }

    // The direction key of a normalised pattern made of direction tokens only; none otherwise.
    static std::optional<std::string> directionKey(std::string_view normalizedPattern);

private:
    struct Entry {
        std::string normalized;
        bool isStrokeCandidate = false; // enabled and a mouse stroke
        bool isValid = false;
    };

    std::vector<GestureRule> rules_;
    std::vector<Entry> entries_;
    std::vector<std::string> enabledKeys_; // sorted, unique
    std::vector<std::string> allKeys_;     // sorted, unique
    std::set<StrokeDirection> enabledLeadingDiagonals_;
    std::set<StrokeDirection> allLeadingDiagonals_;
    std::array<bool, 8> usedDiagonals_{};
    std::optional<std::size_t> firstCircleRule_;
};

} // namespace morvane
