#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pattern operations that look at rules. Of a rule they read only its pattern, whether its
// trigger is a mouse stroke, and whether it is enabled.
namespace morvane::GesturePattern {

// Picks between the four-way and the eight-way reading of one stroke: the eight-way reading with
// a diagonal wins only when it is a rule's pattern, or when the four-way reading collapsed the
// stroke into one token and the eight-way reading uses a diagonal that some rule uses.
std::string resolve(std::string_view cardinal, std::string_view eightWay, std::span<const GestureRule> activeRules);

// The rule a finished stroke triggers: an exact pattern match first; a closed loop that matches
// nothing falls back to the first circle rule; "CIRCLE" matches nothing without a closed loop.
std::optional<GestureRule> matchedRule(std::string_view pattern, bool isClosedLoop, std::span<const GestureRule> activeRules);
// The same over a vocabulary's rules, without normalising them again; the index into its rules.
std::optional<std::size_t> matchedRuleIndex(std::string_view pattern, bool isClosedLoop, const StrokeRuleVocabulary& activeRules);
std::optional<GestureRule> matchedRule(std::string_view pattern, bool isClosedLoop, const StrokeRuleVocabulary& activeRules);

} // namespace morvane::GesturePattern
