#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <array>

namespace morvane::app::StrokeEntry {

namespace {
// The byte length of the last token of a normalized pattern (letters are one byte, arrows three).
std::size_t lastTokenLength(std::string_view pattern) {
    if (pattern.empty()) return 0;
    if (static_cast<unsigned char>(pattern.back()) < 0x80) return 1;
    std::size_t n = 1;
    while (n < pattern.size() && (static_cast<unsigned char>(pattern[pattern.size() - n]) & 0xC0) == 0x80) ++n;
    return n;
}
} // namespace

std::optional<std::string_view> cardinalToken(int tag) {
    static constexpr std::array<std::string_view, 4> tokens{"L", "R", "U", "D"};
    if (tag < 0 || tag > 3) return std::nullopt;
    return tokens[std::size_t(tag)];
}

std::optional<std::string_view> diagonalToken(int segment) {
    static constexpr std::array<std::string_view, 4> tokens{"↖", "↗", "↙", "↘"};
    if (segment < 0 || segment > 3) return std::nullopt;
    return tokens[std::size_t(segment)];
}

std::string appendToken(std::string_view fieldText, std::string_view token) {
    const auto current = GesturePattern::normalized(fieldText);
    if (current == GesturePattern::circleToken) return std::string(token);
    if (current.empty() || !std::string_view(current).ends_with(token)) return current + std::string(token);
    return current;
}

std::string undoToken(std::string_view fieldText) {
    auto current = GesturePattern::normalized(fieldText);
    if (current == GesturePattern::circleToken) return {};
    const auto last = lastTokenLength(current);
    if (last >= current.size()) return {};
    current.resize(current.size() - last);
    return current;
}

std::optional<GestureRule> conflictingRule(std::string_view normalizedPattern, const std::vector<GestureRule>& rules,
                                           const std::optional<UUID>& excludingRuleID) {
    for (const auto& rule : rules) {
        if (excludingRuleID && rule.id == *excludingRuleID) continue;
        if (!rule.action.isAvailable()) continue;
        if (!rule.gestureType.isMouseStroke()) continue;
        if (GesturePattern::normalized(rule.pattern) == normalizedPattern) return rule;
    }
    return std::nullopt;
}

Hint hint(std::string_view fieldText, const std::vector<GestureRule>& rules, const std::optional<UUID>& excludingRuleID) {
    const auto p = GesturePattern::normalized(fieldText);
    if (p.empty()) return {Hint::Kind::waiting, L10n::tr("gesture_editor.v2.hint_waiting"), std::nullopt};
    if (!GesturePattern::isValid(p)) return {Hint::Kind::invalid, L10n::tr("gesture_editor.v2.hint_invalid"), std::nullopt};
    if (auto rule = conflictingRule(p, rules, excludingRuleID)) {
        return {Hint::Kind::conflict, L10n::tr("gesture_editor.v2.hint_conflict_fmt", rule->localizedName()), rule};
    }
    return {Hint::Kind::available, L10n::tr("gesture_editor.v2.hint_available"), std::nullopt};
}

std::string recognizeRecordingStroke(const std::vector<platform::Point>& points, const std::vector<GestureRule>& existingRules,
                                     double minSegmentLength) {
    if (points.size() < 2) return {};
    const auto fed = StrokeTrajectoryResolver::feedRecordedStroke(points, minSegmentLength);
    const auto analysis = StrokeTrajectoryResolver::analyze(fed.cardinal, fed.eightWay, StrokeResolutionMode::recordingCanvas(existingRules));
    if (fed.cardinal.isClosedLoop()) return std::string(GesturePattern::circleToken);
    return analysis.pattern;
}

} // namespace morvane::app::StrokeEntry
