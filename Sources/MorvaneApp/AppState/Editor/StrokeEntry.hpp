#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// How the rule editor and its enlarged pad turn taps, typing and drawing into a stroke pattern,
// and what they say about it. Pure.
namespace StrokeEntry {

// The direction pad: tags 0 to 3 are left, right, up, down; the diagonal inserter's segments 0 to
// 3 are ↖ ↗ ↙ ↘. Other indexes give none.
std::optional<std::string_view> cardinalToken(int tag);
std::optional<std::string_view> diagonalToken(int segment);

// The pattern after tapping `token`: a circle is replaced, a token equal to the last one is not
// added twice; the result is in normalized form.
std::string appendToken(std::string_view fieldText, std::string_view token);
// The pattern without its last token; a circle or a single token leaves nothing.
std::string undoToken(std::string_view fieldText);

// The first rule of `rules` (in order) that already uses the mouse stroke `normalizedPattern`:
// not the rule being edited, not an AI rule of a kind this build does not offer, a mouse-stroke
// trigger, the same normalized pattern. Disabled rules count.
std::optional<GestureRule> conflictingRule(std::string_view normalizedPattern, const std::vector<GestureRule>& rules,
                                           const std::optional<UUID>& excludingRuleID);

// The line under the pattern while the user works.
struct Hint {
    enum class Kind { waiting, invalid, conflict, available };
    Kind kind = Kind::waiting;
    std::string text; // localized
    std::optional<GestureRule> conflict;
    bool operator==(const Hint&) const = default;
};
Hint hint(std::string_view fieldText, const std::vector<GestureRule>& rules, const std::optional<UUID>& excludingRuleID);

// The pattern of a stroke drawn on an editing canvas (minimum segment 20, both recognisers with
// hysteresis, resolved as a recording): "CIRCLE" for a closed loop; empty for fewer than two
// points or a stroke too short to give a direction.
std::string recognizeRecordingStroke(const std::vector<platform::Point>& points, const std::vector<GestureRule>& existingRules,
                                     double minSegmentLength = 20);

} // namespace StrokeEntry
} // namespace morvane::app
