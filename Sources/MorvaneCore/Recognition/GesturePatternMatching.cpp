/*
 * Decides which reading of a stroke to use and which rule it triggers. Both steps normalise
 * patterns before comparing them and skip rules that are disabled or not mouse strokes. Matching
 * comes in two forms, one that walks plain rules and one that asks a prepared vocabulary, and both
 * try the circle token, then an exact match, then the closed-loop fallback.
 */
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <vector>

namespace morvane::GesturePattern {
namespace {

bool isStrokeCandidate(const GestureRule& rule) { return rule.isEnabled && rule.gestureType.isMouseStroke(); }

} // namespace

std::string resolve(std::string_view cardinal, std::string_view eightWay, std::span<const GestureRule> activeRules) {
    std::string c = normalized(cardinal);
    std::string e = normalized(eightWay);
    // Without a valid diagonal the eight-way reading has nothing to add, so the rules need not be
    // looked at.
    if (!containsDiagonal(e) || !isValid(e)) return c;

    std::vector<std::string> patterns;
    for (const GestureRule& rule : activeRules) {
        if (!isStrokeCandidate(rule)) continue;
        std::string n = normalized(rule.pattern);
        if (isValid(n)) patterns.push_back(std::move(n));
    }
    if (std::find(patterns.begin(), patterns.end(), e) != patterns.end()) return e;

    const std::vector<std::string> eCharacters = PatternText::characters(e);
    if (eCharacters.size() < 2) return c;
    // A four-way reading of two or more tokens already describes a turn, so it is kept unless the
    // eight-way reading matched a rule exactly above.
    if (PatternText::characterCount(c) != 1) return c;

    std::set<std::string> usedDiagonals;
    for (const std::string& p : patterns) {
        for (std::string& ch : PatternText::characters(p)) {
            if (diagonalTokens().contains(ch)) usedDiagonals.insert(std::move(ch));
        }
    }
    for (const std::string& ch : eCharacters) {
        // One shared diagonal is enough, even if no rule has the whole pattern; the stroke then
        // stays a near miss of that rule and does not turn into a plain straight one.
        if (usedDiagonals.contains(ch)) return e;
    }
    return c;
}

std::optional<GestureRule> matchedRule(std::string_view pattern, bool isClosedLoop, std::span<const GestureRule> activeRules) {
    const auto firstCircle = [&]() -> std::optional<GestureRule> {
        for (const GestureRule& rule : activeRules) {
            if (isStrokeCandidate(rule) && normalized(rule.pattern) == circleToken) return rule;
        }
        return std::nullopt;
    };

    const std::string p = normalized(pattern);
    // Returns here in both cases, so a circle reading without a closed loop never reaches the
    // exact comparison, where a circle rule could match it.
    if (p == circleToken) return isClosedLoop ? firstCircle() : std::nullopt;
    for (const GestureRule& rule : activeRules) {
        if (!isStrokeCandidate(rule)) continue;
        const std::string n = normalized(rule.pattern);
        // Rules are tried in span order, so of two rules with the same pattern the earlier one
        // wins.
        if (n == p && isValid(n)) return rule;
    }
    return isClosedLoop ? firstCircle() : std::nullopt;
}

std::optional<std::size_t> matchedRuleIndex(std::string_view pattern, bool isClosedLoop, const StrokeRuleVocabulary& activeRules) {
    const std::string p = normalized(pattern);
    if (p == circleToken) return isClosedLoop ? activeRules.firstCircleRule() : std::nullopt;
    if (const auto index = activeRules.firstRuleMatching(p)) return index;
    return isClosedLoop ? activeRules.firstCircleRule() : std::nullopt;
}

std::optional<GestureRule> matchedRule(std::string_view pattern, bool isClosedLoop, const StrokeRuleVocabulary& activeRules) {
    const auto index = matchedRuleIndex(pattern, isClosedLoop, activeRules);
    if (!index) return std::nullopt;
    // The index refers to this vocabulary's own rules and must not be used with another list.
    return activeRules.rules()[*index];
}

} // namespace morvane::GesturePattern
