#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What the stroke studio shows for a drawing: the pattern it reads, the stroke's length and the
// rule it would run where no application profile applies. Pure.
struct StrokeStudioEvaluation {
    enum class Match { waiting, noMatch, matched };
    std::string displayedPattern = "--"; // "--" when nothing was recognised
    int length = 0;
    Match match = Match::waiting;
    std::optional<GestureRule> rule;
    std::optional<UUID> profileID;
    std::string matchText; // localized
    bool showsEdit = false, showsLocate = false, showsCreate = false;

    // The recognisers' minimum segment: the configured minimum stroke distance, at least 10.
    static double minSegmentLength(const AppConfig& config);
    static StrokeStudioEvaluation evaluate(const std::vector<platform::Point>& points, const AppConfig& config);
    // The rule the demonstration shows: the first active rule with the displayed pattern, else the
    // first active rule.
    static std::optional<GestureRule> demonstrationRule(const std::string& displayedPattern, const AppConfig& config);
};

} // namespace morvane::app
