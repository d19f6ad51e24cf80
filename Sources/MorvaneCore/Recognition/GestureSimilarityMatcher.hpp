#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct GestureSimilarityMatch {
    GestureRule rule;
    int distance = 0;          // edit distance to the drawn pattern (1 for the circle case)
    double similarityScore = 0; // >= 0, higher is better, may exceed 1
    bool operator==(const GestureSimilarityMatch&) const = default;
};

// Near matches of a stroke that matched no rule, so that the gesture the user may have meant can
// be suggested. Patterns are compared upper-cased, by edit distance over characters.
namespace GestureSimilarityMatcher {

std::vector<GestureSimilarityMatch> findTopMatches(std::string_view pattern, std::span<const GestureRule> rules, int limit,
                                                   int maxDistance);
std::optional<GestureSimilarityMatch> findBestMatch(std::string_view pattern, std::span<const GestureRule> rules, int maxDistance);
// Plain edit distance over grapheme clusters (insertion, deletion, substitution; no transposition).
int levenshteinDistance(std::string_view a, std::string_view b);

} // namespace GestureSimilarityMatcher

} // namespace morvane
