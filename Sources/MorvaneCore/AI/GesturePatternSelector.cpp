/*
 * Validates gesture patterns and picks a free one by generating candidates length by length and
 * skipping the taken ones. Both entry points normalise their input first, so differently written
 * forms of a pattern compare equal once normalised.
 */
#include "MorvaneCore/AI/GesturePatternSelector.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <set>

namespace morvane::GesturePatternSelector {
namespace {

constexpr std::string_view kLetters = "UDLR";

// Depth-first: prefix is shared by all levels and restored by pop_back after each branch. Length 1
// yields U, D, L, R; length 2 yields 4 × 3 = 12, starting with UD.
void enumerate(std::string& prefix, std::size_t length, std::vector<std::string>& out) {
    if (prefix.size() == length) {
        out.push_back(prefix);
        return;
    }
    for (char c : kLetters) {
        if (!prefix.empty() && prefix.back() == c) continue;
        prefix.push_back(c);
        enumerate(prefix, length, out);
        prefix.pop_back();
    }
}

} // namespace

bool isValid(std::string_view pattern) {
    const auto normal = GesturePattern::normalized(pattern);
    if (normal.empty() || normal.size() > 4) return false;
    if (normal.find_first_not_of(kLetters) != std::string::npos) return false;
    return GesturePattern::isValid(normal);
}

std::optional<std::string> bestAvailable(const std::vector<std::string>& excluding, std::optional<std::string_view> preferred) {
    std::set<std::string> taken;
    for (const std::string& p : excluding) taken.insert(GesturePattern::normalized(p));
    const std::optional<std::string> wanted =
        preferred ? std::optional<std::string>(GesturePattern::normalized(*preferred)) : std::nullopt;

    for (std::size_t length = 1; length <= 4; ++length) {
        std::vector<std::string> candidates;
        std::string prefix;
        enumerate(prefix, length, candidates);
        std::optional<std::string> first;
        for (std::string& c : candidates) {
            if (taken.contains(c)) continue;
            if (wanted && c == *wanted) return c;
            // The first free candidate is only remembered, because the preferred one may come
            // later at this same length.
            if (!first) first = std::move(c);
        }
        if (first) return first;
    }
    return std::nullopt;
}

} // namespace morvane::GesturePatternSelector
