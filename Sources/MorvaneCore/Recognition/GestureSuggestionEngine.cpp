/*
 * Looks one direction ahead of a stroke and picks the rule to show for each way it may go on. The
 * rules are reduced to usable candidates with normalised patterns, then to those that continue the
 * prefix, then by learning stage; the loop over the eight tokens takes the best one under each.
 * The candidates point into the caller's rules and live for one call only.
 */
#include "MorvaneCore/Recognition/GestureSuggestionEngine.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <array>

namespace morvane::GestureSuggestionEngine {
namespace {

struct Candidate {
    const GestureRule* rule;
    std::string pattern;
    std::size_t length;
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.starts_with(prefix); }

} // namespace

std::vector<GestureCoachSuggestion> suggestions(std::string_view after, std::span<const GestureRule> rules,
                                                std::optional<GestureLearningStage> stage) {
    const std::string prefix = GesturePattern::normalized(after);
    const std::size_t prefixLength = PatternText::characterCount(prefix);

    std::vector<Candidate> active;
    for (const GestureRule& rule : rules) {
        if (!rule.isEnabled || !rule.gestureType.isMouseStroke() || !GesturePattern::isValid(rule.pattern)) continue;
        std::string p = GesturePattern::normalized(rule.pattern);
        // Measured before the text is moved into the candidate.
        const std::size_t length = PatternText::characterCount(p);
        active.push_back({&rule, std::move(p), length});
    }

    std::vector<Candidate> continuing;
    for (const Candidate& c : active) {
        // Strictly longer, so a rule that the prefix already completes is not offered as its own
        // continuation.
        if (startsWith(c.pattern, prefix) && c.length > prefixLength) continuing.push_back(c);
    }
    std::vector<Candidate> eligible = continuing;
    if (stage && *stage != GestureLearningStage::stage3Advanced) {
        std::vector<Candidate> staged;
        for (const Candidate& c : continuing) {
            if (GestureLearningStages::stage(c.pattern) <= *stage) staged.push_back(c);
        }
        // The stage is a preference, not a barrier: if no continuing rule belongs to a reached
        // stage, all continuing rules stay eligible.
        if (!staged.empty()) eligible = std::move(staged);
    }

    static constexpr std::array<std::string_view, 8> kOrder{"U", "R", "D", "L", "↖", "↗", "↙", "↘"};
    std::vector<GestureCoachSuggestion> out;
    for (std::string_view token : kOrder) {
        const std::string candidate = prefix + std::string(token);
        std::vector<const Candidate*> matches;
        for (const Candidate& c : eligible) {
            if (startsWith(c.pattern, candidate)) matches.push_back(&c);
        }
        // Before the first direction is drawn, a token that the stage filter left empty falls back
        // to all active rules, so later-stage rules can still show there.
        if (matches.empty() && prefix.empty()) {
            for (const Candidate& c : active) {
                if (startsWith(c.pattern, candidate)) matches.push_back(&c);
            }
        }
        if (matches.empty()) continue;
        // The rule completed by this very step wins, then the shorter pattern, then the name.
        // After U, the token R prefers UR to URD.
        std::stable_sort(matches.begin(), matches.end(), [&](const Candidate* a, const Candidate* b) {
            const bool aExact = a->pattern == candidate;
            const bool bExact = b->pattern == candidate;
            if (aExact != bExact) return aExact;
            if (a->length != b->length) return a->length < b->length;
            return PatternText::localizedStandardCompare(a->rule->name, b->rule->name) < 0;
        });
        const Candidate& chosen = *matches.front();
        out.push_back({std::string(token), chosen.pattern, chosen.rule->localizedName(), chosen.pattern == candidate, chosen.rule->action});
    }
    return out;
}

} // namespace morvane::GestureSuggestionEngine
