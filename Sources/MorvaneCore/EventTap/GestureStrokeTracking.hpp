#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane {

// The pure decisions of a tracked mouse gesture: how the points before the start threshold are
// kept, when the live preview is due, what a stroke resolves to and what a release without a
// stroke means. The tap manager owns the state; these only compute.
namespace GestureStrokeTracking {

// A right button that travelled this far is no longer a press-and-hold for the context menu.
inline constexpr double holdMenuCancelDistance = 6;
// The buffer of points below the threshold is halved when it reaches this size.
inline constexpr std::size_t preThresholdThinningSize = 64;
// Live preview: at most one update per interval unless the pointer jumped this far.
inline constexpr double previewInterval = 0.016;
inline constexpr double previewJumpDistance = 8;
// Longest press (io.now seconds) that still counts as a click to replay or a side-button press.
inline constexpr double clickReplayMaxDuration = 1.2;
// A right press held this long without moving opens the context menu at once.
inline constexpr double holdForMenuDelay = 0.26;
// A gesture without a release is cancelled after this long.
inline constexpr double watchdogDelay = 10;
// A press held still this long shows the trail window (with the action badge's coach and cheat
// sheet): the main thread is told of the gesture then if nothing told it before.
inline constexpr double presentationDelay = 0.15;
// A press held still this long is no longer taken for a click: Escape is taken for the gesture
// from then on (from its first move past the threshold when that comes first).
inline constexpr double escapeGrabDelay = 0.15;


// Appends a point below the threshold. At the thinning size the buffer keeps its even positions
// (first, third, ...) plus its last point; works in place.
void appendPreThresholdPoint(std::vector<platform::Point>& buffer, platform::Point point);

// Whether a progress update is due: the first update (lastTime 0) always is.
bool isPreviewDue(double uptime, double lastTime, platform::Point point, platform::Point lastPoint);
// Whether a due update also looks the stroke up again (its pattern and candidate rule): once an
// interval, as the main thread shows at most one update a frame, and at once when a recogniser
// took another direction (`tokens`: the two recognisers' direction counts together, which only grow
// during a stroke). Updates in between carry the new points with the pattern last looked up.
bool isResolutionDue(double uptime, double lastTime, std::size_t tokens, std::size_t lastTokens);

// What a stroke resolves to. The live preview and the release use this same lookup over the
// same vocabulary, so that the preview always names the rule the release will run; no rule
// pattern is normalised here.
struct StrokeOutcome {
    std::string analysedPattern;  // the analysis' pattern, possibly empty
    std::string pattern;          // the pattern shown and reported ("CIRCLE" for a loop)
    bool isClosedLoop = false;
    std::optional<GestureRule> matchedRule;
    bool operator==(const StrokeOutcome&) const = default;
};
StrokeOutcome resolveStroke(const GestureRecognizer& cardinal, const GestureRecognizer& eightWay,
                            const StrokeRuleVocabulary& activeRules);
// The same lookup for the live preview, which runs many times a stroke: the matched rule is
// pointed to in `activeRules` rather than copied, so the caller copies it only when it changed.
struct StrokePreview {
    std::string pattern;                        // as StrokeOutcome::pattern
    const GestureRule* matchedRule = nullptr;   // an element of activeRules.rules(), or none
};
StrokePreview previewStroke(const GestureRecognizer& cardinal, const GestureRecognizer& eightWay,
                            const StrokeRuleVocabulary& activeRules);
// "CIRCLE" when the matched rule (its normalised pattern given) is a circle rule or a loop matched
// nothing; the pattern otherwise.
std::string finalPattern(const std::string* matchedNormalizedPattern, bool isClosedLoop, const std::string& pattern);

// What a release of the tracked button means.
enum class ReleaseKind {
    runRule,        // a stroke: look the rule up and run it
    sideAction,     // a short press of a side button with its own mapped action
    replayClick,    // a short press: give the swallowed click back
    drop,           // a long press without a stroke
};
struct ReleaseFacts {
    bool movedPastThreshold = false;
    bool hasPattern = false;
    bool isClosedLoop = false;
    double elapsed = 0;
    bool hasTarget = false;
    bool hasSideButton = false;
    bool hasSideAction = false;
};
ReleaseKind decideRelease(const ReleaseFacts& facts);
bool isStroke(const ReleaseFacts& facts);
bool isShortPress(double elapsed);

// The button a replayed click uses.
std::uint32_t replayButton(bool isRightButton, std::optional<std::int64_t> sideButton, TriggerButtonType trigger);

} // namespace GestureStrokeTracking

} // namespace morvane
