/*
 * Carries a drawn gesture from press to result: the trail window's presentation, a sound, usage
 * counts and a journal entry. A start stores the time and the target application and prepares a
 * presentation without running it; the delay's timer, the first update, or an end with a pattern
 * runs it, whichever comes first. Updates then redraw the stroke with suggestions computed from
 * the rules and learning stage cached for it. End, cancel and dismiss each close the window and
 * clear the per-stroke state, but only the end suggests a near match, plays a sound and records
 * anything.
 */
#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/Recognition/GestureSimilarityMatcher.hpp"
#include "MorvaneCore/Recognition/GestureStageManager.hpp"
#include "MorvaneCore/Recognition/GestureSuggestionEngine.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane::app {
namespace {

// The learning stage and the usage figures handed to the trail window both look back this far, so
// they rest on the same period.
constexpr int usageWindowDays = 30;
constexpr int suggestionMaxDistance = 2;
// The engine tells of a press held still at the same delay.
static_assert(AppState::trailPresentationDelay == GestureStrokeTracking::presentationDelay);

// The first profile with the "*" identifier wins, and null means there is none. The pointer leads
// into config.profiles, so it must not be kept across a change of the configuration.
const AppProfile* globalProfile(const AppConfig& config) {
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == "*") return &profile;
    }
    return nullptr;
}

} // namespace

std::vector<GestureRule> AppState::activeRulesFor(const std::optional<std::string>& bundleId) const {
    std::optional<std::string_view> view;
    if (bundleId) view = *bundleId;
    return GestureRuleResolver::activeRules(view, config.profiles, &config.ai);
}

// Only the global profile's rules count here, not those of single applications. The later stage is
// tested first, so a mastered stage 2 gives stage 3 without stage 1 being looked at.
GestureLearningStage AppState::computeLearningStage() {
    std::vector<GestureRule> rules;
    if (const auto* global = globalProfile(config)) rules = global->rules;
    std::vector<UUID> ids;
    for (const auto& rule : rules) ids.push_back(rule.id);
    const auto summaries = engine_.usageSummaries ? engine_.usageSummaries(ids, usageWindowDays)
                                                  : AppStateEngineEnvironment::UsageSummaries{};
    if (GestureStageManager::isStageMastered(GestureLearningStage::stage2Common, summaries, rules)) {
        return GestureLearningStage::stage3Advanced;
    }
    if (GestureStageManager::isStageMastered(GestureLearningStage::stage1Essentials, summaries, rules)) {
        return GestureLearningStage::stage2Common;
    }
    return GestureLearningStage::stage1Essentials;
}

void AppState::gestureDidStart(platform::Point point) {
    gestureDidStart(point, engine_.activeTargetBundleId ? engine_.activeTargetBundleId() : std::nullopt);
}

void AppState::gestureDidStart(platform::Point point, const std::optional<std::string>& targetBundleId) {
    beginGesture(point, targetBundleId, 0);
}

// The elapsed time is how long ago the press happened, in seconds; it shortens the wait for the
// trail. The start time and application are stored before the screen is looked up, so a point on
// no screen still leaves the end its duration and target.
void AppState::beginGesture(platform::Point point, const std::optional<std::string>& targetBundleId, double elapsed) {
    if (!isEnabled) return;
    gestureStartedAt = platform::clock().wall();
    std::optional<std::string> heldTarget = targetBundleId;
    if (!heldTarget && engine_.activeTargetBundleId) heldTarget = engine_.activeTargetBundleId();
    auto resolved = heldTarget;
    // The frontmost application is a fallback for the resolved target only; heldTarget stays empty
    // when the engine has none.
    if (!resolved && engine_.frontmostBundleId) resolved = engine_.frontmostBundleId();
    activeGestureBundleID = resolved;
    lastResolvedGestureBundleID = resolved;

    const auto screen = engine_.screenForPoint ? engine_.screenForPoint(point) : std::nullopt;
    if (!screen) return;
    trailPresentationTimer_.cancel();
    trailPresentationTimer_ = {};
    isTrailWindowPresented = false;
    // With neither the stroke nor the coach, badge and cheat sheet shown there is nothing to
    // present (and the engine sends no updates then).
    if (!config.general.showGestureTrail && !config.general.showActionHUD) {
        // A presentation left from an earlier stroke must go, or the next update would run it.
        pendingTrailPresentation_ = nullptr;
        return;
    }
    windows_.trail->prepareForStrokes();
    cachedLearningStage = computeLearningStage();
    trailSuggestions_.reset();

    // The closure is stored in the state itself, so a strong pointer in it would keep the state
    // alive for good.
    std::weak_ptr<AppState> weak = weak_from_this();
    pendingTrailPresentation_ = [weak, heldTarget, screen = *screen, point] {
        auto state = weak.lock();
        if (!state || state->isTrailWindowPresented) return;
        state->isTrailWindowPresented = true;
        state->trailPresentationTimer_.cancel();
        state->trailPresentationTimer_ = {};
        state->pendingTrailPresentation_ = nullptr;
        GestureTrailWindow::Presentation presentation;
        presentation.screen = screen;
        presentation.startPoint = point;
        presentation.appBundleID = state->activeGestureBundleID ? state->activeGestureBundleID : heldTarget;
        // The cheat sheet's title names the application under the pointer.
        if (presentation.appBundleID && state->engine_.applicationName) {
            presentation.appName = state->engine_.applicationName(*presentation.appBundleID).value_or(*presentation.appBundleID);
        }
        presentation.activeRules = state->activeRulesFor(state->activeGestureBundleID);
        presentation.coachEnabled = state->config.general.showActionHUD;
        presentation.suggestions = GestureSuggestionEngine::suggestions("", presentation.activeRules, state->cachedLearningStage);
        // Updates compute their suggestions from this copy, so the rules are resolved once per
        // presentation rather than at each point.
        state->trailRules_ = presentation.activeRules;
        state->trailSuggestions_.reset();
        if (state->engine_.usageSummaries) {
            std::vector<UUID> ids;
            for (const auto& rule : presentation.activeRules) ids.push_back(rule.id);
            presentation.usage = state->engine_.usageSummaries(ids, usageWindowDays);
        }
        state->windows_.trail->show(presentation);
    };
    // A press reported after the whole delay has passed is presented at once; one reported at half
    // the delay waits for the other half.
    if (elapsed >= trailPresentationDelay) {
        presentPendingTrailIfNeeded();
        return;
    }
    trailPresentationTimer_ = platform::MainLoop::shared().after(trailPresentationDelay - elapsed, [weak] {
        // The gesture can end or be cancelled between the timer and this posted call. Both clear
        // the pending presentation, and the call then does nothing.
        platform::MainLoop::shared().post([weak] {
            auto state = weak.lock();
            if (!state || state->isTrailWindowPresented) return;
            state->presentPendingTrailIfNeeded();
        });
    });
}

// Reported at 100.0 with secondsAgo 0.3, the start becomes 99.7, so an end at 100.5 gives a
// duration of 0.8 seconds.
void AppState::gestureDidStartLate(platform::Point point, const std::optional<std::string>& targetBundleId, double secondsAgo) {
    beginGesture(point, targetBundleId, secondsAgo);
    // The stroke's duration runs from its press.
    if (gestureStartedAt) *gestureStartedAt -= secondsAgo;
}

void AppState::presentPendingTrailIfNeeded() {
    if (isTrailWindowPresented) return;
    trailPresentationTimer_.cancel();
    trailPresentationTimer_ = {};
    // The closure clears pendingTrailPresentation_ while it runs. Moving it into a local first
    // keeps it and its captures alive until it returns.
    auto presentation = std::move(pendingTrailPresentation_);
    pendingTrailPresentation_ = nullptr;
    if (presentation) presentation();
}

void AppState::gestureDidUpdate(const std::vector<platform::Point>& points, const std::string& pattern,
                                const std::optional<GestureRule>& candidateRule) {
    if (!isEnabled) return;
    presentPendingTrailIfNeeded();
    GestureTrailWindow::StrokeStyle style;
    style.colorHex = config.general.trailColorHex;
    style.width = config.general.trailWidth;
    style.showsActionBadge = config.general.showActionHUD;
    if (config.general.showActionHUD) {
        // Many updates add points without changing the pattern; these reuse the last suggestions.
        if (!trailSuggestions_ || trailSuggestions_->pattern != pattern)
            trailSuggestions_ = TrailSuggestions{pattern, GestureSuggestionEngine::suggestions(pattern, trailRules_, cachedLearningStage)};
        style.suggestions = trailSuggestions_->suggestions;
    }
    windows_.trail->update(points, pattern, candidateRule, style);
}

void AppState::gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule) {
    gestureDidEnd(pattern, matchedRule, engine_.activeTargetBundleId ? engine_.activeTargetBundleId() : std::nullopt);
}

// Unlike the start and the updates, the end does not ask isEnabled, so a stroke under way when
// gestures are switched off still closes its window and clears its state.
void AppState::gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule,
                             const std::optional<std::string>& targetBundleId) {
    trailPresentationTimer_.cancel();
    trailPresentationTimer_ = {};
    // A stroke finished before the delay is still shown, so that its result has a window to appear
    // in. A press without a pattern shows nothing new.
    if (!pattern.empty() && !isTrailWindowPresented) presentPendingTrailIfNeeded();
    pendingTrailPresentation_ = nullptr;

    // The application found at the start comes first, so switching applications in mid-stroke does
    // not change where the gesture counts.
    auto resolved = activeGestureBundleID ? activeGestureBundleID : targetBundleId;
    if (!resolved && engine_.activeTargetBundleId) resolved = engine_.activeTargetBundleId();
    if (!resolved && engine_.frontmostBundleId) resolved = engine_.frontmostBundleId();
    lastResolvedGestureBundleID = resolved;

    std::optional<GestureRule> suggested;
    // A near match is only offered to the window; the stroke is still recorded as unrecognized.
    if (!matchedRule && !pattern.empty()) {
        const auto rules = activeRulesFor(resolved);
        if (auto match = GestureSimilarityMatcher::findBestMatch(pattern, rules, suggestionMaxDistance)) {
            suggested = match->rule;
        }
    }
    if (isTrailWindowPresented) {
        windows_.trail->complete(pattern, matchedRule, suggested, config.general.showActionHUD,
                                 config.general.hudInstantDismiss);
        isTrailWindowPresented = false;
    }
    if (config.general.soundFeedback) {
        if (matchedRule) {
            windows_.sounds->play("Tink");
        } else if (!pattern.empty()) {
            windows_.sounds->play("Funk");
        }
    }
    const double now = platform::clock().wall();
    // The wall clock can be set back during a stroke: a start at 100.0 and an end at 98.0 give 0,
    // not -2. An end without a stored start also gives 0.
    const double duration = gestureStartedAt ? std::max(0.0, now - *gestureStartedAt) : 0.0;
    const bool assisted = windows_.trail->coachWasShown() || windows_.trail->cheatSheetWasShown();
    // The usage counts behind the home page, the rules page and the report are written whatever
    // the consent; only the journal entry beside them needs a current recording lease, taken here
    // and checked again at the write.
    readCurrentConfiguration();
    const auto lease = privacy_->authorizeRecording();
    if (!pattern.empty()) {
        std::shared_ptr<const RuntimePrivacy> gate = privacy_;
        if (matchedRule) {
            if (engine_.recordSuccess) engine_.recordSuccess(matchedRule->id, assisted, duration, now, nullptr);
            if (lease && engine_.journal)
                engine_.journal(BehaviorEvent::fromHit(pattern, *matchedRule, resolved, assisted, duration, now), lease, gate);
        } else {
            if (engine_.recordUnrecognized) engine_.recordUnrecognized(now, nullptr);
            if (lease && engine_.journal) engine_.journal(BehaviorEvent::fromMiss(pattern, resolved, duration, now), lease, gate);
        }
    }
    // Cleared so that the next stroke cannot inherit them; lastResolvedGestureBundleID is kept on
    // purpose beyond the stroke.
    gestureStartedAt.reset();
    activeGestureBundleID.reset();
    cachedLearningStage.reset();
}

// Stops only a presentation still waiting. A window already shown is left to the caller, which
// closes it in its own way.
void AppState::dropTrailPresentation() {
    trailPresentationTimer_.cancel();
    trailPresentationTimer_ = {};
    pendingTrailPresentation_ = nullptr;
}

void AppState::gestureDidCancel() {
    dropTrailPresentation();
    if (isTrailWindowPresented) {
        windows_.trail->cancel(config.general.showActionHUD);
        isTrailWindowPresented = false;
    }
    gestureStartedAt.reset();
    activeGestureBundleID.reset();
    cachedLearningStage.reset();
}

// Differs from a cancel only in how the window goes: it is hidden at once, whatever the action
// display setting.
void AppState::gestureDidDismiss() {
    dropTrailPresentation();
    if (isTrailWindowPresented) {
        windows_.trail->hideInstantly();
        isTrailWindowPresented = false;
    }
    gestureStartedAt.reset();
    activeGestureBundleID.reset();
    cachedLearningStage.reset();
}

} // namespace morvane::app
