// Gesture start and target capture, drag tracking with the live preview, the release with its
// rule match or click-replay decision, the cancellation, and the two gesture timers.
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Logging/LogValueText.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogFormatted.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Input/PostEventAccessGate.hpp"
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"
#include "MorvaneCore/Input/SideButtonManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/InputEvents.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

// A press with no application in front that is not over the bare desktop either (a window is
// under the pointer with nothing active, or there is no window list yet) has no target, and goes
// on unchanged to the window under it. Said at most every 30 s, rather than a stroke that is
// simply not seen.
void noteWhenNoApplicationIsInFront() {
    static std::atomic<double> lastSaid{-std::numeric_limits<double>::infinity()};
    const double now = platform::clock().uptime();
    const double last = lastSaid.load(std::memory_order_relaxed);
    if (last <= now && now - last < 30.0) return;
    if (FocusRecoveryProcess::frontmost()) return;
    lastSaid.store(now, std::memory_order_relaxed);
    FenroLog::info("EventTap", "stroke not taken: no application is in front and the pointer is not over the bare desktop (a window "
                               "with nothing active is under it, or no window list was read yet); the press goes on unchanged");
}

namespace G = GestureStrokeTracking;
namespace EventField = platform::EventField;
// A backend lets a grab go after its own limit; the gesture must have given up before.
static_assert(G::watchdogDelay < platform::grabHoldLimitSeconds);
using platform::InputEvent;

constexpr std::string_view category = "EventTap";
constexpr double postEventDeniedLogInterval = 5;

double uptime() { return platform::clock().uptime(); }

// Whether the program may post synthetic events (a swallowed press can then be given back).
bool postEventAllowed() { return PostEventAccessGate::shared().isAllowed(); }

std::string pointText(platform::Point p) { return fmt::format("({}, {})", p.x, p.y); }


bool isWindowRelated(const ActionModel& action) {
    if (action.as<ActionModel::Window>()) return true;
    if (const auto* semantic = action.as<ActionModel::Semantic>()) {
        return semantic->type == SemanticActionType::closeWindow || semantic->type == SemanticActionType::closeAllAppWindows;
    }
    return false;
}

// The front process of a replayed click when the captured one is unknown: the frontmost process,
// else this process itself.
FocusRecoveryProcess replayFrontProcess(std::int64_t ownPID) {
    if (auto front = FocusRecoveryProcess::frontmost(); front && front->isValid()) return *front;
    return FocusRecoveryProcess{static_cast<std::int32_t>(ownPID), std::max(1.0, uptime())};
}

} // namespace

// ---- Exclusion policies ------------------------------------------------------------------------

AppExclusionPolicy EventTapManager::exclusionPolicy(const std::optional<std::string>& bundleId, const InputDeliveryTarget* target,
                                                    const AppConfig& config, FrontExclusion* seen) {
    const auto& general = config.general;
    if (general.ignoredBundleIdentifiers.empty() && !general.enableBuiltInGameAndCADProtection) return {};
    AppExclusionPolicy policy;
    const auto join = [&](const std::optional<AppExclusionPolicy>& found) {
        if (found) policy = policy.unionWith(*found);
        return policy.isBlockAll();
    };
    // Views of the names asked about: every press asks several times, and none of them is kept.
    using Name = std::optional<std::string_view>;
    const auto nonEmpty = [](const std::optional<std::string>& text) -> Name {
        if (!text || text->empty()) return std::nullopt;
        return std::string_view(*text);
    };
    const auto view = [](const std::optional<std::string>& text) -> Name {
        if (!text) return std::nullopt;
        return std::string_view(*text);
    };
    const Name bundle = nonEmpty(bundleId);
    const Name hovered = target ? nonEmpty(target->hoveredBundle) : std::nullopt;

    if (bundle && join(general.exclusionPolicy(*bundle))) return policy;
    if (hovered && hovered != bundle && join(general.exclusionPolicy(*hovered, *hovered, *hovered))) return policy;

    if (target && !RuntimeStorage::isTestProcess()) {
        std::optional<platform::ProcessID> seen;
        for (const auto pid : {target->hoveredPID, target->owner ? std::optional(target->owner->pid) : std::nullopt}) {
            if (!pid || *pid <= 0 || seen == pid) continue;
            seen = pid;
            bool blocked = false;
            readProcessSnapshot(*pid, [&](const CachedProcessSnapshot& snapshot) {
                const Name id = snapshot.bundleIdentifier ? view(snapshot.bundleIdentifier) : hovered ? hovered : bundle;
                blocked = join(general.exclusionPolicy(id, view(snapshot.localizedName), view(snapshot.executableName)));
            });
            if (blocked) return policy;
        }
    }

    FrontExclusion own;
    FrontExclusion& known = seen ? *seen : own;
    if (!known.info) known.info = io_.frontProcessInfo ? io_.frontProcessInfo() : EventTapProcessInfo{};
    const EventTapProcessInfo& front = *known.info;
    const Name frontId = target ? view(front.bundleId) : (bundle ? bundle : view(front.bundleId));
    // Worked out again unless already answered for the same identifier (none included): a front
    // application without one is still known by its process and executable names.
    const bool same = known.id && (frontId ? *known.id && **known.id == *frontId : !*known.id);
    if (!same) {
        known.policy = general.exclusionPolicy(frontId, view(front.processName), view(front.executableName));
        known.id = frontId ? std::optional<std::string>(std::in_place, *frontId) : std::optional<std::string>();
    }
    join(known.policy);
    return policy;
}

AppExclusionPolicy EventTapManager::exclusionPolicyAt(platform::Point point, const AppConfig& config) {
    const auto& general = config.general;
    if (general.ignoredBundleIdentifiers.empty() && !general.enableBuiltInGameAndCADProtection) return {};
    if (io_.hoveredProcessAt) {
        if (const auto hovered = io_.hoveredProcessAt(point)) {
            return general.exclusionPolicy(hovered->bundleId, hovered->processName, hovered->executableName).value_or(AppExclusionPolicy{});
        }
    }
    if (!general.ignoredBundleIdentifiers.empty() && !io_.lazyDragCapture) {
        if (auto target = delivery_->capture(point)) return exclusionPolicy(target->bundle, &*target, config);
    }
    return {};
}

// ---- Start -------------------------------------------------------------------------------------

void EventTapManager::noteForeignReleaseOfHeldGesture(std::uint32_t button, std::int64_t sourcePID) {
    // Kept as it is (a tool may end a stuck press on purpose), but never silently.
    static std::atomic<std::uint64_t> count{0};
    const auto n = ++count;
    if (n > 3 && n % 100 != 0) return;
    FenroLog::warning(category, fmt::format("gesture button released by another process button={} sourcePid={} moved={} (total {})", button,
                                            sourcePID, gesture_.hasMovedPastThreshold ? "true" : "false", n));
}

TapDecision EventTapManager::startGesture(InputEvent& event, std::optional<std::int64_t> sideButton,
                                          std::optional<ActionModel> sideAction, const AppConfig& config) {
    auto& g = gesture_;
    const platform::Point location = event.location;

    // A press that reached its application before we saw it (another client holds the pointer:
    // an open pop-up menu) is that client's click, drags and release: a stroke of it would run a
    // rule on top of what the client does with them, and a plain click would be given back to it
    // a second time.
    if (event.isUnswallowable()) {
        noteUnswallowableTrigger(location);
        return TapDecision::pass;
    }

    const auto frontBundle = io_.frontBundle ? io_.frontBundle() : std::nullopt;
    FrontExclusion front;
    if (exclusionPolicy(frontBundle, nullptr, config, &front).disables(AppExclusionFeature::mouseGestures)) {
        FenroLog::debug(category, fmt::format("gesture ignored bundle={} point={}", platform::KnownApplicationNames::ownName(frontBundle.value_or("")), pointText(location)));
        return TapDecision::pass;
    }

    if (isTracking_.load(std::memory_order_acquire)) cancelGesture("a new press of the trigger started another stroke");

    if (!RuntimeStorage::isTestProcess() && !postEventAllowed()) {
        const double now = uptime();
        if (now < g.lastPostEventDeniedLogUptime || now - g.lastPostEventDeniedLogUptime >= postEventDeniedLogInterval) {
            g.lastPostEventDeniedLogUptime = now;
            FenroLog::error(category, "系统合成事件权限（PostEvent）未授予，本次按键原样放行以防右键失灵");
        }
        return TapDecision::pass;
    }

    auto target = delivery_->capture(location);
    // With no application window in front (none is active, or the application still named front
    // closed its last one), a stroke over the bare desktop is the desktop's: the global rules
    // apply and what needs no application runs (a plain click still goes back to the window
    // manager, for its root menu). Only a press with no window under it is asked about.
    if (!target || !target->window) {
        if (auto desktop = delivery_->captureDesktop(location)) target = std::move(desktop);
    }
    if (!target) {
        noteWhenNoApplicationIsInFront();
        return TapDecision::pass;
    }

    if (exclusionPolicy(target->bundle, &*target, config, &front).disables(AppExclusionFeature::mouseGestures)) {
        FenroLog::warning(category,
                          "Gesture target capture rejected: app in ignored list bundle=" + platform::KnownApplicationNames::ownName(target->bundle.value_or("")));
        return TapDecision::pass;
    }

    logFormatted(FenroLog::Level::debug, category,
                 FMT_COMPILE("gesture start point=({}, {}) front={} owner={} window={} eventWindow={}"), location.x,
                 location.y, target->front.pid,
                 logValueText(target->owner ? std::optional(target->owner->pid) : std::nullopt),
                 logValueText(target->window),
                 event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent));

    g.activeSideGestureButton = sideButton;
    g.hasMovedPastThreshold = false;
    g.startPoint = location;
    g.gestureStartTime = io_.now();
    g.gestureStartUptime = uptime();
    const std::int64_t clickState = event.integerField(EventField::mouseEventClickState);
    g.gestureStartClickState = clickState >= 2 ? clickState : 1;
    // The gesture keeps the target; only its name is read from here on.
    const std::optional<std::string> bundle = target->bundle;
    g.gestureTarget = std::move(target);
    g.preThresholdPoints.clear();
    // The buffer never outgrows the thinning size, so it allocates once for the life of the manager.
    g.preThresholdPoints.reserve(G::preThresholdThinningSize);
    g.gestureConfiguration = dispatchConfig_;
    g.gestureSideAction = std::move(sideAction);
    g.gestureRules = io_.strokeRules ? io_.strokeRules(dispatchConfig_, bundle) : nullptr;
    if (!g.gestureRules) {
        g.gestureRules = std::make_shared<const StrokeRuleVocabulary>(
            GestureRuleResolver::activeRules(bundle, config.profiles, &config.ai));
    }

    const std::uint64_t revision = beginTrackedGesture(bundle);
    g.trackingButton = InputMouseOwnership::button(event.type, event.integerField(EventField::mouseEventButtonNumber));
    if (g.trackingButton) mouseOwnership_.claim(*g.trackingButton, false, io_.now());

    for (auto* recognizer : {&g.recognizer, &g.diagonalRecognizer}) {
        recognizer->minSegmentLength = config.general.minStrokeDistance;
        recognizer->start(location);
    }
    g.lastUpdateDispatchTime = 0;
    g.lastUpdatePoint = location;
    g.lastPreviewResolveTime = 0;
    g.lastPreviewTokenCount = 0;
    g.lastPreviewPattern.clear();
    g.lastPreviewRule = nullptr;

    g.gestureTimeoutTimer.invalidate();
    g.rightClickHoldMenuTimer.invalidate();
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    g.gestureTimeoutTimer = io_.later(G::watchdogDelay, [weak, revision] {
        if (auto self = weak.lock()) self->gestureWatchdogFired(revision);
    });
    // Escape is taken for the gesture only once it is no longer a click (see `escapeTaken`).
    g.escapeTaken = false;
    g.escapeTimer.invalidate();
    g.escapeTimer = io_.later(G::escapeGrabDelay, [weak, revision] {
        if (auto self = weak.lock()) self->gestureEscapeDue(revision);
    });
    if (g.trackingButton == 1u && !sideButton && config.general.holdRightClickForImmediateMenu) {
        g.rightClickHoldMenuTimer = io_.later(G::holdForMenuDelay, [weak, revision, location] {
            if (auto self = weak.lock()) self->rightClickHoldMenuFired(revision, location);
        });
    }

    // A press that shows something tells the main thread only when the gesture first needs it:
    // its stroke's first record, or the presentation delay passing with the button held still. A
    // plain click released before either wakes it not at all.
    const bool shows = config.general.showGestureTrail || config.general.showActionHUD;
    g.startPosted = shows && !shownStartToldAtPress_;
    g.presentationTimer.invalidate();
    if (g.startPosted) {
        shownStartToldAtPress_ = true;
        postGestureStarted(revision, bundle, location);
    } else if (shows) {
        const std::uint64_t registration = registration_.load(std::memory_order_acquire);
        g.presentationTimer = io_.later(G::presentationDelay, [weak, revision, registration] {
            if (auto self = weak.lock()) self->gesturePresentationDue(revision, registration);
        });
    }
    return TapDecision::swallow;
}

void EventTapManager::gesturePresentationDue(std::uint64_t revision, std::uint64_t registration) {
    std::optional<std::string> bundle;
    platform::Point at;
    double startTime = 0;
    {
        std::lock_guard guard(tapStateLock_);
        auto& g = gesture_;
        if (!isTracking_.load(std::memory_order_acquire) || gestureRevision() != revision || g.startPosted) return;
        // From here the tap thread's records and closing step queue behind this start.
        g.startPosted = true;
        g.presentationTimer = {};
        if (g.gestureTarget) bundle = g.gestureTarget->bundle;
        at = g.startPoint;
        startTime = g.gestureStartTime;
    }
    if (registration_.load(std::memory_order_acquire) != registration || !deliveryActive()) return;
    // Already on the main loop: told here, not posted to wake it once more.
    tellLateGestureStart(revision, bundle, at, startTime);
}

void EventTapManager::gestureEscapeDue(std::uint64_t revision) {
    std::lock_guard guard(tapStateLock_);
    auto& g = gesture_;
    if (!isTracking_.load(std::memory_order_acquire) || gestureRevision() != revision || g.escapeTaken) return;
    g.escapeTimer = {};
    takeEscapeForGesture();
}

void EventTapManager::takeEscapeForGesture() {
    auto& g = gesture_;
    if (g.escapeTaken) return;
    g.escapeTaken = true;
    // Here on the tap thread the key's grab goes out with its next write; from the main loop the
    // backend sends it at once.
    renewDeclaredGrabs();
}

void EventTapManager::tellStartBeforeFirstRecord() {
    auto& g = gesture_;
    if (g.startPosted) return;
    g.startPosted = true;
    // The record wakes the main thread next, and its loop then drops the cancelled deadline.
    g.presentationTimer.invalidate();
    postLateGestureStart(gestureRevision(), g.gestureTarget ? g.gestureTarget->bundle : std::nullopt, g.startPoint, g.gestureStartTime);
}

void EventTapManager::dropPresentationTimer() {
    auto& g = gesture_;
    if (!g.presentationTimer && !g.escapeTimer) return;
    g.presentationTimer.invalidate();
    g.escapeTimer.invalidate();
    if (io_.timersCancelled) io_.timersCancelled();
}

void EventTapManager::noteUnswallowableTrigger(platform::Point location) {
    // Said for the first few and then every hundredth: a menu held open can see many.
    static std::atomic<std::uint64_t> count{0};
    const auto n = ++count;
    if (n > 3 && n % 100 != 0) return;
    FenroLog::debug(category, fmt::format("trigger press not taken: it reached its window before the tap saw it (another client "
                                          "holds the pointer, or no grab of ours covered it) point={} (total {})",
                                          pointText(location), n));
}

void EventTapManager::gestureWatchdogFired(std::uint64_t revision) {
    std::unique_lock guard(tapStateLock_);
    if (!isTracking_.load(std::memory_order_acquire) || gestureRevision() != revision) return;
    cancelGesture();
    guard.unlock();
    FenroLog::warning(category, "手势超过 10s 未收到 up，看门狗自动取消");
}

void EventTapManager::rightClickHoldMenuFired(std::uint64_t revision, platform::Point startPoint) {
    std::lock_guard guard(tapStateLock_);
    auto& g = gesture_;
    if (!isTracking_.load(std::memory_order_acquire) || g.hasMovedPastThreshold || gestureRevision() != revision ||
        g.trackingButton != 1u) {
        return;
    }
    g.rightClickHoldMenuTimer = {};
    g.gestureTimeoutTimer.invalidate();
    mouseOwnership_.claim(1, true, io_.now());

    auto target = std::move(g.gestureTarget);
    const bool startPosted = g.startPosted;
    clearGestureTracking();

    if (target) {
        target->window.reset();
        target->current = [] { return true; };
        target->listener = delivery_->activeEpoch();
        if (!target->front.isValid()) target->front = replayFrontProcess(feedbackGuard_.ownPID);
        // The button is still down at the server, in our grab: a press of it posted now would be
        // dropped there, or come back to us. Let go of it first; the person's release then meets a
        // button already up and reaches nothing.
        if (io_.letGoOfHeldButton) io_.letGoOfHeldButton(1);
        delivery_->submit(InputDeliveryPayload::click(1, startPoint), *target);
    }
    dropPresentationTimer();
    closeGestureOnMain(revision, startPosted);
    renewDeclaredGrabs();
}

// ---- Drag ----------------------------------------------------------------------------------------

TapDecision EventTapManager::dragGesture(InputEvent& event) {
    auto& g = gesture_;
    const platform::Point p = event.location;
    const double d = platform::distance(g.startPoint, p);
    if (d >= G::holdMenuCancelDistance) g.rightClickHoldMenuTimer.invalidate();

    // The stroke's own configuration, read without taking a share of it on every move.
    std::shared_ptr<const AppConfig> currentConfig;
    const AppConfig* config = g.gestureConfiguration.get();
    if (!config) {
        currentConfig = io_.config();
        config = currentConfig.get();
    }
    if (!g.hasMovedPastThreshold) {
        if (d < config->general.minStrokeDistance) {
            G::appendPreThresholdPoint(g.preThresholdPoints, p);
            return TapDecision::swallow;
        }
        g.hasMovedPastThreshold = true;
        // A stroke from here on: Escape cancels it, and goes no further.
        if (g.escapeTimer) {
            g.escapeTimer.invalidate();
            if (io_.timersCancelled) io_.timersCancelled();
        }
        takeEscapeForGesture();
        for (const auto& buffered : g.preThresholdPoints) {
            g.recognizer.addPoint(buffered);
            g.diagonalRecognizer.addPoint(buffered);
        }
        g.preThresholdPoints.clear();
    }
    g.recognizer.addPoint(p);
    g.diagonalRecognizer.addPoint(p);

    // With neither the trail nor the action badge shown, no preview is worked out or sent: the
    // main thread is not woken while the stroke is drawn.
    if (!config->general.showGestureTrail && !config->general.showActionHUD) return TapDecision::swallow;
    const double now = uptime();
    if (!G::isPreviewDue(now, g.lastUpdateDispatchTime, p, g.lastUpdatePoint)) return TapDecision::swallow;
    g.lastUpdateDispatchTime = now;
    g.lastUpdatePoint = p;

    // The preview names the rule the release would run: the release's own lookup. The rule points
    // into the stroke's vocabulary, which lives as long as the stroke is tracked.
    const std::size_t tokens = g.recognizer.directions().size() + g.diagonalRecognizer.directions().size();
    if (G::isResolutionDue(now, g.lastPreviewResolveTime, tokens, g.lastPreviewTokenCount)) {
        auto preview = G::previewStroke(g.recognizer, g.diagonalRecognizer, g.gestureRules ? *g.gestureRules : StrokeRuleVocabulary::empty());
        g.lastPreviewResolveTime = now;
        g.lastPreviewTokenCount = tokens;
        g.lastPreviewPattern = std::move(preview.pattern);
        g.lastPreviewRule = preview.matchedRule;
    }
    tellStartBeforeFirstRecord();
    postGestureUpdated(gestureRevision(), g.recognizer.points(), g.lastPreviewPattern, g.lastPreviewRule,
                       g.recognizer.pointListGeneration());
    return TapDecision::swallow;
}

// ---- End and cancellation ------------------------------------------------------------------------

void EventTapManager::clearGestureTracking(bool resetRecognizers) {
    auto& g = gesture_;
    isTracking_.store(false, std::memory_order_release);
    g.activeSideGestureButton.reset();
    g.trackingButton.reset();
    g.hasMovedPastThreshold = false;
    g.startPosted = false;
    g.escapeTaken = false;
    g.gestureTarget.reset();
    g.preThresholdPoints.clear();
    g.gestureConfiguration.reset();
    g.gestureSideAction.reset();
    g.gestureRules.reset();
    g.lastPreviewRule = nullptr;
    if (resetRecognizers) {
        g.recognizer.reset();
        g.diagonalRecognizer.reset();
    }
}

TapDecision EventTapManager::endGesture(InputEvent& event, bool isRightButton) {
    // The release is decided by the gesture's own state; the event is passed or swallowed whole.
    (void)event;
    auto& g = gesture_;
    g.gestureTimeoutTimer.invalidate();
    g.rightClickHoldMenuTimer.invalidate();

    const bool wasTracking = isTracking_.load(std::memory_order_acquire);
    const bool moved = g.hasMovedPastThreshold;
    const auto sideButton = g.activeSideGestureButton;
    // Cleared below with the rest of the gesture: taken, not copied.
    auto target = std::move(g.gestureTarget);
    auto sideAction = g.gestureSideAction;
    const std::shared_ptr<const AppConfig> config = g.gestureConfiguration ? g.gestureConfiguration : io_.config();
    const std::uint64_t revision = gestureRevision();
    const platform::Point start = g.startPoint;
    const double startTime = g.gestureStartTime;
    const double elapsed = io_.now() - startTime;
    const bool startPosted = g.startPosted;

    const auto rules = std::move(g.gestureRules);
    // Cleared before the decision: a second release of the same button passes unchanged.
    clearGestureTracking(false);
    if (!wasTracking) {
        dropPresentationTimer();
        return TapDecision::pass;
    }
    // The stroke's Escape is let go before a click is handed back, so that its request goes out
    // ahead of the press (in the same write where the release's thread hands the click back).
    renewDeclaredGrabs();

    auto outcome = G::resolveStroke(g.recognizer, g.diagonalRecognizer, rules ? *rules : StrokeRuleVocabulary::empty());

    G::ReleaseFacts facts{.movedPastThreshold = moved,
                          .hasPattern = !outcome.analysedPattern.empty(),
                          .isClosedLoop = outcome.isClosedLoop,
                          .elapsed = elapsed,
                          .hasTarget = target.has_value(),
                          .hasSideButton = sideButton.has_value(),
                          .hasSideAction = sideAction.has_value()};
    const auto kind = G::decideRelease(facts);

    if (kind == G::ReleaseKind::runRule) {
        const std::optional<std::string> bundle = target ? target->bundle : std::nullopt;
        const auto bounds = g.recognizer.boundingRect();
        auto points = g.recognizer.points();
        logFormatted(FenroLog::Level::debug, category,
                     FMT_COMPILE("gesture end pattern={} matched={} start=({}, {}) points={} window={}"), outcome.pattern,
                     outcome.matchedRule ? "true" : "false", start.x, start.y, points.size(),
                     logValueText(target ? target->window : std::nullopt));
        auto binding = gestureBindingCheck(sideButton, config->general.triggerButton, outcome.matchedRule, bundle);
        if (outcome.matchedRule && target) {
            const auto& action = outcome.matchedRule->action;
            // Over one of this program's own windows the points tell the window manager which.
            const auto payload = (isWindowRelated(action) && !target->window && !target->ownWindow)
                                     ? InputDeliveryPayload::action(action, {}, {})
                                     : InputDeliveryPayload::action(action, bounds, std::move(points));
            delivery_->submit(payload, *target, binding);
            // Refused over the desktop (the failure toast says why): the stroke ends as one that
            // ran nothing, neither shown as done nor counted.
            if (target->desktop && !InputDeliveryController::runsWithoutApplication(action) &&
                !(target->ownWindow && InputDeliveryController::runsOnOwnWindow(action))) {
                target.reset();
            }
        }
        // Not told at the press (it showed nothing for the stroke): told now, ahead of the end.
        if (!startPosted) postLateGestureStart(revision, bundle, start, startTime);
        postGestureEndStep(revision, std::move(target), std::move(binding), std::move(outcome.pattern),
                           std::move(outcome.matchedRule), bundle);
    } else {
        bool dismissed = false;
        const bool isShort = G::isShortPress(elapsed);
        const std::int64_t loggedButton = isRightButton ? 1 : sideButton.value_or(0);
        logFormatted(FenroLog::Level::debug, category,
                     FMT_COMPILE("gesture end (click replay) button={} shouldReplay={} exceeded={} isShortPress={} "
                                 "elapsed={:.3f}s point=({}, {})"),
                     loggedButton, isShort, moved, isShort, elapsed, start.x, start.y);
        if (kind == G::ReleaseKind::sideAction) {
            std::vector<platform::Point> points;
            if (target->window) points.push_back(start);
            delivery_->submit(InputDeliveryPayload::action(*sideAction, {}, std::move(points)), *target,
                              sideButtonBindingCheck(*sideButton, sideAction));
        } else if (kind == G::ReleaseKind::replayClick) {
            const std::uint32_t button = G::replayButton(isRightButton, sideButton, config->general.triggerButton);
            const auto front = replayFrontProcess(feedbackGuard_.ownPID);
            InputDeliveryTarget replay;
            if (target) {
                replay = std::move(*target);
            } else {
                replay.front = front;
                replay.point = start;
                replay.ownerCanActivate = true;
            }
            replay.window.reset();
            replay.current = [] { return true; };
            replay.listener = delivery_->activeEpoch();
            if (!replay.front.isValid()) replay.front = front;
            SyntheticMouseEventFactory::recordPhysicalClickHint(button, g.gestureStartClickState, start, uptime());
            delivery_->submit(InputDeliveryPayload::click(button, start), replay);
            // The click showed nothing: its presentation deadline is let go, after the press.
            if (g.presentationTimer || g.escapeTimer) {
                g.presentationTimer.invalidate();
                g.escapeTimer.invalidate();
                const bool later = io_.timersCancelled && delivery_->afterHandBackHere([weak = weak_from_this()] {
                    if (auto self = weak.lock()) self->io_.timersCancelled();
                });
                if (!later && io_.timersCancelled) io_.timersCancelled();
            }
            // Where the click is handed back on this thread, the main thread is told after its
            // press has gone out: waking it first would hold the press back. Bound to the
            // registration of now, as a step posted now would be.
            const std::uint64_t registration = registration_.load(std::memory_order_acquire);
            if (startPosted && delivery_->afterHandBackHere([weak = weak_from_this(), revision, registration] {
                    if (auto self = weak.lock()) self->postGestureDismissed(revision, registration);
                })) {
                dismissed = true;
            }
        }
        if (!dismissed) closeGestureOnMain(revision, startPosted);
    }
    g.recognizer.reset();
    g.diagonalRecognizer.reset();
    dropPresentationTimer();
    // Declared once above; again only if what they depend on changed since.
    renewDeclaredGrabsIfStale();
    return TapDecision::swallow;
}

void EventTapManager::cancelGesture(std::string_view why) {
    if (!isTracking_.load(std::memory_order_acquire)) return;
    auto& g = gesture_;
    const bool moved = g.hasMovedPastThreshold;
    // A stroke that runs nothing is never dropped without a word.
    if (moved && !why.empty()) FenroLog::info(category, fmt::format("stroke cancelled: {}", why));
    const std::uint64_t revision = gestureRevision();
    const bool startPosted = g.startPosted;
    g.gestureTimeoutTimer.invalidate();
    g.rightClickHoldMenuTimer.invalidate();
    mouseOwnership_.suppressHeldButtons(io_.now());
    clearGestureTracking();
    dropPresentationTimer();
    if (startPosted) {
        postGestureCancelled(revision, moved);
    } else {
        clearActiveTargetBundleId(revision);
    }
    renewDeclaredGrabs();
}

// ---- Binding checks (main thread) ----------------------------------------------------------------

std::function<bool()> EventTapManager::gestureBindingCheck(std::optional<std::int64_t> sideButton, TriggerButtonType trigger,
                                                           std::optional<GestureRule> matched,
                                                           std::optional<std::string> bundle) const {
    return [config = io_.config, strokeRules = io_.strokeRules, sideButton, trigger, matched = std::move(matched),
            bundle = std::move(bundle)] {
        const auto current = config();
        if (sideButton) {
            if (!SideButtonManager::shared().isGestureTrigger(*sideButton, current->general.triggerButton,
                                                     current->sideButtons)) {
                return false;
            }
        } else if (current->general.triggerButton != trigger) {
            return false;
        }
        if (!matched) return true;
        const auto holds = [&](const std::vector<GestureRule>& rules) {
            return std::ranges::any_of(rules, [&](const GestureRule& rule) {
                return rule.pattern == matched->pattern && rule.action == matched->action && rule.isEnabled;
            });
        };
        // The configuration manager's shared vocabulary when there is one: no copy of the rules.
        if (strokeRules) {
            if (const auto vocabulary = strokeRules(current, bundle)) return holds(vocabulary->rules());
        }
        return holds(GestureRuleResolver::activeRules(bundle, current->profiles, &current->ai));
    };
}

std::function<bool()> EventTapManager::sideButtonBindingCheck(std::int64_t sideButton, std::optional<ActionModel> sideAction) const {
    return [config = io_.config, sideButton, sideAction = std::move(sideAction)] {
        const auto current = config();
        if (!SideButtonManager::shared().isGestureTrigger(sideButton, current->general.triggerButton,
                                                 current->sideButtons)) {
            return false;
        }
        return SideButtonManager::shared().action(sideButton, current->sideButtons) == sideAction;
    };
}

void EventTapManager::postGestureEndStep(std::uint64_t revision, std::optional<InputDeliveryTarget> target,
                                         std::function<bool()> binding, std::string pattern, std::optional<GestureRule> matched,
                                         std::optional<std::string> bundle) {
    // Whether the target is still current and the rule still bound is asked on the main thread.
    performGuardedOnMain([revision, target = std::move(target), binding = std::move(binding), pattern = std::move(pattern),
                          matched = std::move(matched), bundle = std::move(bundle)](EventTapManager& self) mutable {
        if (self.gestureRevision() != revision) return;
        const bool stillCurrent = target && (!target->current || target->current()) && binding();
        self.postGestureEnded(revision, stillCurrent, std::move(pattern), std::move(matched), std::move(bundle));
    });
}

} // namespace morvane
