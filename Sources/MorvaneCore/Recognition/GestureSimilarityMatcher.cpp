/*
 * Ranks the enabled rules whose patterns lie close to a drawn pattern, best first. findTopMatches
 * normalises the drawn text, leaves out exact matches, measures the others with editDistance (the
 * circle rule apart) and turns the distance into a score with similarity before it sorts and cuts
 * the list. findBestMatch is the same search with a limit of one. No state is kept between calls,
 * and the results hold their own copies of the rules.
 */
#include "MorvaneCore/Recognition/GestureSimilarityMatcher.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace morvane::GestureSimilarityMatcher {
namespace {

using Characters = std::vector<std::string>;

int editDistance(const Characters& a, const Characters& b) {
    if (a.empty()) return static_cast<int>(b.size());
    if (b.empty()) return static_cast<int>(a.size());
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Equal characters carry the diagonal over at no cost; otherwise the cheapest of
            // deletion, insertion and substitution is taken, plus one.
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] : 1 + std::min({previous[j], current[j - 1], previous[j - 1]});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

double similarity(const Characters& q, const Characters& p, int d) {
    const std::size_t m = std::max(q.size(), p.size());
    if (m < 1) return 0;
    // The distance never exceeds m, so dividing by m + 1 keeps this base above 0. For UR against
    // URD it is 1 - 1/4 = 0.75, and the two shared leading characters lift it to 1.05.
    double score = 1 - static_cast<double>(d) / static_cast<double>(m + 1);
    std::size_t common = 0;
    while (common < q.size() && common < p.size() && q[common] == p[common]) ++common;
    score += 0.15 * static_cast<double>(common);
    if (!q.empty() && !p.empty() && q.back() == p.back()) score += 0.05;
    return std::max(score, 0.0);
}

} // namespace

int levenshteinDistance(std::string_view a, std::string_view b) {
    return editDistance(PatternText::characters(a), PatternText::characters(b));
}

std::vector<GestureSimilarityMatch> findTopMatches(std::string_view pattern, std::span<const GestureRule> rules, int limit,
                                                   int maxDistance) {
    const std::string q = PatternText::trimmingSpacesAndTabs(PatternText::uppercased(pattern));
    if (q.empty()) return {};
    const Characters qCharacters = PatternText::characters(q);
    const std::set<std::string> qSet(qCharacters.begin(), qCharacters.end());
    const bool coversAllDirections = qSet.contains("U") && qSet.contains("D") && qSet.contains("L") && qSet.contains("R");
    // A single drawn character tolerates one edit at most; with two edits it would be near every
    // two-character pattern.
    const int k = qCharacters.size() == 1 && maxDistance > 0 ? 1 : maxDistance;

    std::vector<GestureSimilarityMatch> matches;
    for (const GestureRule& rule : rules) {
        if (!rule.isEnabled || rule.pattern.empty()) continue;
        const std::string p = PatternText::uppercased(rule.pattern);
        if (p == q) continue; // an exact match is no near match
        if (p == GesturePattern::circleToken) {
            // The circle token is a word, so letter edits say nothing about it. A stroke such as
            // URDL, which went through all four main directions, gets a fixed distance and score,
            // whatever maxDistance is.
            if (coversAllDirections) matches.push_back({rule, 1, 0.85});
            continue;
        }
        if (q == GesturePattern::circleToken) continue;
        const Characters pCharacters = PatternText::characters(p);
        const int d = editDistance(qCharacters, pCharacters);
        if (d > k) continue;
        matches.push_back({rule, d, similarity(qCharacters, pCharacters, d)});
    }

    std::stable_sort(matches.begin(), matches.end(), [](const GestureSimilarityMatch& a, const GestureSimilarityMatch& b) {
        if (std::fabs(a.similarityScore - b.similarityScore) > 0.001) return a.similarityScore > b.similarityScore;
        if (a.distance != b.distance) return a.distance < b.distance;
        const std::size_t la = PatternText::characterCount(a.rule.pattern);
        const std::size_t lb = PatternText::characterCount(b.rule.pattern);
        if (la != lb) return la < lb;
        return PatternText::localizedStandardCompare(a.rule.name, b.rule.name) < 0;
    });
    // A limit of zero or less still yields one match if there is one; clamping before the cast
    // keeps a negative limit from becoming a huge size.
    matches.resize(std::min(matches.size(), static_cast<std::size_t>(std::max(limit, 1))));
    return matches;
}

std::optional<GestureSimilarityMatch> findBestMatch(std::string_view pattern, std::span<const GestureRule> rules, int maxDistance) {
    std::vector<GestureSimilarityMatch> top = findTopMatches(pattern, rules, 1, maxDistance);
    if (top.empty()) return std::nullopt;
    return std::move(top.front());
}

} // namespace morvane::GestureSimilarityMatcher
