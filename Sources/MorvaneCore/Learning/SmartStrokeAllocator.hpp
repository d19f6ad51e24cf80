#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The stroke chosen for a shortcut: the best free pattern, up to five next-best ones, and the
// global rule the choice would override in its application (when there is one).
struct StrokeAllocationResult {
    std::string primaryPattern;
    std::vector<std::string> alternatives;
    std::optional<GestureRule> globalConflictRule;
    bool operator==(const StrokeAllocationResult&) const = default;
};

// Chooses easy, free and unambiguous strokes for new shortcut rules from a fixed pool of 32
// short patterns, and tells which rules a chosen pattern collides with. Pure; any thread.
namespace SmartStrokeAllocator {

// In order of preference: a pattern's position is part of its score.
const std::array<std::string, 32>& candidatePool();

// The free pool pattern with the lowest score for the target application (empty or "*": the
// global profile), avoiding `excludingAdditional` too; none when every pattern is taken.
// Score: position + 25 per character, + 400 (enabled) or 120 (disabled) when a global rule
// with the pattern would be overridden, + 60 per rule in force that is a prefix of it or that it
// is a prefix of, + 25 when a rule in force is within two edits of it.
std::optional<StrokeAllocationResult> allocate(std::string_view forAppBundleId, const AppConfig& config,
                                               const std::set<std::string>& excludingAdditional = {});

struct PatternConflictInspection {
    // The first rule of the target profile using the pattern, enabled or not: it blocks.
    std::optional<GestureRule> targetProfileConflict;
    // For an application target: the first enabled global rule with the pattern, which the new
    // rule would shadow (never blocks).
    std::optional<GestureRule> globalShadowedRule;
    bool hasBlockingTargetConflict() const { return targetProfileConflict.has_value(); }
    bool operator==(const PatternConflictInspection&) const = default;
};

PatternConflictInspection inspectConflict(std::string_view pattern, std::string_view targetBundleId, const AppConfig& config);

} // namespace SmartStrokeAllocator

} // namespace morvane
