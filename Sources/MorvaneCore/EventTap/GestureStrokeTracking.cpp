#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <cmath>
#include <limits>

namespace morvane::GestureStrokeTracking {


void appendPreThresholdPoint(std::vector<platform::Point>& buffer, platform::Point point) {
    buffer.push_back(point);
    if (buffer.size() < preThresholdThinningSize) return;
    const platform::Point last = buffer.back();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < buffer.size(); i += 2) buffer[kept++] = buffer[i];
    const bool lastTaken = buffer[kept - 1] == last;
    buffer.resize(kept);
    if (!lastTaken) buffer.push_back(last);
}

bool isPreviewDue(double uptime, double lastTime, platform::Point point, platform::Point lastPoint) {
    return uptime - lastTime >= previewInterval || platform::distance(point, lastPoint) >= previewJumpDistance;
}

bool isResolutionDue(double uptime, double lastTime, std::size_t tokens, std::size_t lastTokens) {
    return lastTime == 0 || uptime - lastTime >= previewInterval || tokens != lastTokens;
}

std::string finalPattern(const std::string* matchedNormalizedPattern, bool isClosedLoop, const std::string& pattern) {
    const bool matched = matchedNormalizedPattern != nullptr;
    const bool circleRule = matched && *matchedNormalizedPattern == GesturePattern::circleToken;
    if (circleRule || (isClosedLoop && !matched)) return std::string(GesturePattern::circleToken);
    return pattern;
}

namespace {
struct Resolution {
    std::string analysedPattern;
    bool isClosedLoop = false;
    std::optional<std::size_t> ruleIndex;
};
Resolution resolve(const GestureRecognizer& cardinal, const GestureRecognizer& eightWay, const StrokeRuleVocabulary& activeRules) {
    Resolution resolution;
    auto analysis = StrokeTrajectoryResolver::analyze(cardinal, eightWay, StrokeResolutionMode::runtimeExecution(activeRules));
    resolution.analysedPattern = std::move(analysis.pattern);
    resolution.isClosedLoop = cardinal.isClosedLoop();
    resolution.ruleIndex = GesturePattern::matchedRuleIndex(resolution.analysedPattern, resolution.isClosedLoop, activeRules);
    return resolution;
}
} // namespace

StrokeOutcome resolveStroke(const GestureRecognizer& cardinal, const GestureRecognizer& eightWay,
                            const StrokeRuleVocabulary& activeRules) {
    auto resolution = resolve(cardinal, eightWay, activeRules);
    StrokeOutcome outcome;
    const auto index = resolution.ruleIndex;
    if (index) outcome.matchedRule = activeRules.rules()[*index];
    outcome.isClosedLoop = resolution.isClosedLoop;
    outcome.pattern = finalPattern(index ? &activeRules.normalizedPattern(*index) : nullptr, outcome.isClosedLoop,
                                   resolution.analysedPattern);
    outcome.analysedPattern = std::move(resolution.analysedPattern);
    return outcome;
}

StrokePreview previewStroke(const GestureRecognizer& cardinal, const GestureRecognizer& eightWay,
                            const StrokeRuleVocabulary& activeRules) {
    const auto resolution = resolve(cardinal, eightWay, activeRules);
    const auto index = resolution.ruleIndex;
    StrokePreview preview;
    preview.pattern = finalPattern(index ? &activeRules.normalizedPattern(*index) : nullptr, resolution.isClosedLoop,
                                   resolution.analysedPattern);
    if (index) preview.matchedRule = &activeRules.rules()[*index];
    return preview;
}

bool isShortPress(double elapsed) { return elapsed < clickReplayMaxDuration; }

bool isStroke(const ReleaseFacts& f) { return f.movedPastThreshold && (f.hasPattern || f.isClosedLoop); }

ReleaseKind decideRelease(const ReleaseFacts& f) {
    if (isStroke(f)) return ReleaseKind::runRule;
    if (!isShortPress(f.elapsed)) return ReleaseKind::drop;
    if (f.hasTarget && f.hasSideButton && f.hasSideAction) return ReleaseKind::sideAction;
    return ReleaseKind::replayClick;
}

std::uint32_t replayButton(bool isRightButton, std::optional<std::int64_t> sideButton, TriggerButtonType trigger) {
    if (isRightButton) return 1;
    if (sideButton && *sideButton >= 0 && *sideButton <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(*sideButton);
    }
    if (trigger == TriggerButtonType::middleMouse) return 2;
    return 0;
}

} // namespace morvane::GestureStrokeTracking
