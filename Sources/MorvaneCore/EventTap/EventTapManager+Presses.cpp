// Mouse-button presses in their fixed orders, and the left button's watched clicks, drags and
// releases when no gesture owns them.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/EventTap/TapPressRules.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Input/SideButtonManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Host/Clock.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {

namespace G = GestureStrokeTracking;
namespace R = TapPressRules;
namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;

std::string pointText(platform::Point p) { return fmt::format("({}, {})", p.x, p.y); }
const char* boolText(bool v) { return v ? "true" : "false"; }

// The owner name is optional because a captured target is tested by its bundle alone, while a
// hovered process is tested by bundle and process name together.
bool isInputMethod(const std::optional<std::string>& bundle, const std::optional<std::string>& owner = std::nullopt) {
    return R::isInputMethod(bundle, owner);
}

bool isShellChrome(const std::optional<std::string>& bundle) { return SystemShellChrome::isSystemShellChrome(bundle); }

// When an event happened, in seconds on the clock the open-menu watch looks with.
double eventSeconds(const InputEvent& event) {
    // Timestamps count nanoseconds, so 2,500,000,000 becomes 2.5 seconds. An event stamped zero
    // takes the current raw uptime instead, which keeps it from being placed at the very start of
    // the clock.
    return double(event.timestamp ? event.timestamp : platform::clock().rawUptimeNanoseconds()) / 1e9;
}

} // namespace

// ---- Helpers -------------------------------------------------------------------------------------

std::pair<bool, std::string> EventTapManager::isOwnWindowEvent(const InputEvent& event) {
    // When the ownWindow callback is set, it decides alone and the snapshot cache is not asked.
    // The second value names where the answer came from and is used for the log.
    if (io_.ownWindow) return {io_.ownWindow(event), "override"};
    const std::int64_t field = event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent);
    // The field is a signed 64-bit number but a window id has 32 bits. Zero, negative values and
    // values from 2^32 up become no id, since a plain cast would turn 4294967297 into window 1.
    // The location is handed over as well, so the lookup still has something to go by.
    const std::optional<std::uint32_t> window =
        (field > 0 && field < (std::int64_t{1} << 32)) ? std::optional(static_cast<std::uint32_t>(field)) : std::nullopt;
    const auto hit = MainThreadUISnapshotCache::shared().ownWindowHit(window, event.location);
    return {hit.isOwn, std::string(hit.reason)};
}

bool EventTapManager::isInMenuBarBand(platform::Point point) {
    // Without a layout callback both lists are empty, which leads to the fixed band. The size
    // comparison also protects the loop below, which pairs frames and visible frames by index.
    const auto layout = io_.snapLayout ? io_.snapLayout() : WindowSnapLayout{};
    // The top panel's band where the displays' free parts are known, else the fixed band.
    if (layout.visibleFrames.empty() || layout.visibleFrames.size() != layout.frames.size()) return isPointInMenuBarBand(point, layout.frames);
    std::vector<DisplayFramePair> displays;
    for (std::size_t i = 0; i < layout.frames.size(); ++i) displays.push_back({layout.frames[i], layout.visibleFrames[i]});
    return isPointInMenuBarStrip(point, displays);
}

// Asks about the front application only, which may differ from the one under the pointer. Callers
// that care about the pressed place also consult exclusionPolicyAt or the policy of a captured
// target.
bool EventTapManager::frontPolicyDisables(AppExclusionFeature feature, const AppConfig& config) {
    const auto front = io_.frontBundle ? io_.frontBundle() : std::nullopt;
    return exclusionPolicy(front, nullptr, config).disables(feature);
}

// Returns true only when delivery accepted the request and has not already told it to stop. The
// caller swallows the press on true and passes it on false, so an action that cannot run leaves
// the button to the application.
bool EventTapManager::submitTapAction(const ActionModel& action, std::optional<platform::Point> point,
                                      std::vector<platform::Point> points, AppExclusionFeature feature,
                                      std::function<bool()> validity) {
    if (!action.isAvailable()) return false;
    auto target = delivery_->capture(point);
    if (!target) return false;
    // The policy is judged on the target just captured, not on the front application, because that
    // target is where the action is going to be sent.
    if (exclusionPolicy(target->bundle, &*target, *io_.config()).disables(feature)) return false;
    const bool windowRelated = action.resolvedWindowActionType().has_value();
    // Window actions travel without points, and so does an action that resolves to a window action
    // when no window was captured. This has to come before the points are moved into the payload
    // below.
    if (action.as<ActionModel::Window>() || (windowRelated && !target->window)) points.clear();
    // A caller that gives no validity check gets one that holds at all times, so submit receives a
    // callable function in either case.
    auto request = delivery_->submit(InputDeliveryPayload::action(action, {}, std::move(points)), *target,
                                     validity ? std::move(validity) : std::function<bool()>([] { return true; }));
    return request && !request->shouldStop();
}

// Forgets the press itself but leaves the targets and the dragged window's starting frame alone.
// clearWatchedClick is the one that drops those too.
void EventTapManager::clearPassiveClickState() {
    auto& g = gesture_;
    g.passiveClickStartPoint.reset();
    g.passiveClickHasMoved = false;
    g.passiveClickStartedInMenuBar = false;
    g.passiveClickAllowedForCoach = false;
    g.passiveClickLandedOnSystemShellChrome = false;
    g.passiveClickWindowFrame.reset();
}

// Used when a press turns out not to be watched. With the start point gone, the release finishes
// no click and checks no focus; with the drag target and starting frame gone, no window drag is
// measured from this press.
void EventTapManager::clearWatchedClick(bool landedOnShellChrome) {
    auto& g = gesture_;
    clearPassiveClickState();
    // Written after clearPassiveClickState, which sets the same flag to false and would otherwise
    // wipe the caller's value.
    g.passiveClickLandedOnSystemShellChrome = landedOnShellChrome;
    g.passiveTarget.reset();
    g.dragTarget.reset();
    g.initialDraggedWindowID.reset();
    g.initialDraggedWindowFrame.reset();
    // This press is not read; the clicks released before it keep their reads.
    setAsideActivePassiveInspection();
}

// ---- Presses -------------------------------------------------------------------------------------

TapDecision EventTapManager::handleMouseDown(InputEventType type, InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    // Smooth scrolling ends on a press of any button, before routing, so this also holds for
    // presses that the window switcher takes.
    MouseScrollEnhancer::shared().stopInterpolation();
    g.activeScrollWindowID.reset();
    // A left press drops a snap that is still waiting out its commit delay from the previous
    // release. Any other button ends the menu-bar session here, while a left press settles that
    // session itself once it knows what lies under the pointer.
    if (type == InputEventType::leftMouseDown) {
        g.snapCommitTimer.invalidate();
    } else {
        g.menuBarDropdownSessionActive = false;
    }
    // While the switcher is active it takes the press whatever the button, so none of the handlers
    // below run or record anything for it.
    if (windowSwitcherGate_.isActive()) return handleSwitcherPress(type, event);
    switch (type) {
    case InputEventType::rightMouseDown: return handleRightMouseDown(event, config);
    case InputEventType::leftMouseDown: return handleLeftMouseDown(event, config);
    default: return handleOtherMouseDown(event, config);
    }
}

// Tries the window resize before looking at the trigger button, so resizing with the modifier
// works even when gestures use another button. Each check that fails passes the press on to the
// application, and a gesture starts only when none of them objects.
TapDecision EventTapManager::handleRightMouseDown(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;
    const platform::EventFlags flags = event.flags;
    ++g.triggerDownLogCount;

    const bool popUp = io_.popUpMenuAt && io_.popUpMenuAt(location);
    const auto [isOwn, source] = isOwnWindowEvent(event);
    const bool practiceBypass = isOwn && callShouldBypassGestureAtPoint(location);
    const EventTapGestureState::RightMouseRoute route{source, isOwn, practiceBypass};
    // The route is remembered so that the log gets a line when the press lands on a different kind
    // of surface. The counter was already raised, so "less than 4" logs the first three presses;
    // later ones need a menu, a practice bypass or a changed route.
    const bool routeChanged = !g.lastRightMouseRoute || *g.lastRightMouseRoute != route;
    if (routeChanged) g.lastRightMouseRoute = route;
    if (g.triggerDownLogCount < 4 || popUp || practiceBypass || routeChanged) {
        FenroLog::debug("EventTap",
                        fmt::format("rightMouseDown trigger={} popUpMenu={} ownWindow={} practiceBypass={} ownHit={} eventWindow={} point={}",
                                    toString(general.triggerButton), boolText(popUp), boolText(isOwn), boolText(practiceBypass),
                                    source, event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent),
                                    pointText(location)));
    }
    if (popUp || practiceBypass) return TapDecision::pass;

    const bool overlay = io_.screenshotOverlayAt && io_.screenshotOverlayAt(location);
    if (general.enableAnywhereWindowResize && general.anywhereWindowDragModifier.matchesResizeRightDragFlags(flags) &&
        !isInMenuBarBand(location) && !overlay) {
        // An empty answer means the resize did not take the press, which then goes on to the
        // gesture checks below.
        if (auto taken = startAnywhereResize(event, config, false, 1)) return *taken;
    }
    if (general.triggerButton != TriggerButtonType::rightMouse) return TapDecision::pass;
    // A press with a main modifier held is left to the application, so modified right clicks keep
    // their own meaning there.
    if (R::anyMainModifier(flags)) return TapDecision::pass;
    if (overlay) return TapDecision::pass;
    if (webCanvasBypasses(location, config)) return TapDecision::pass;
    return startGesture(event, std::nullopt, std::nullopt, config);
}

// Identifies the application by the hovered process and falls back to the front one, also when the
// hovered process has no bundle id. True means the right or middle press should reach the page
// instead of starting a gesture.
bool EventTapManager::webCanvasBypasses(platform::Point location, const AppConfig& config) {
    const auto& general = config.general;
    if (!general.enableWebCanvasSmartBypass) return false;
    std::optional<std::string> bundle;
    if (io_.hoveredProcessAt) {
        if (auto hovered = io_.hoveredProcessAt(location)) bundle = hovered->bundleId;
    }
    if (!bundle && io_.frontBundle) bundle = io_.frontBundle();
    // Only a browser's canvas is passed, and its title is read from the window list: a press over
    // any other application is spared that read.
    if (!WebCanvasBypassCatalog::isBrowserBundle(bundle)) return false;
    const auto title = io_.hoveredWindowTitleAt ? io_.hoveredWindowTitleAt(location) : std::nullopt;
    return WebCanvasBypassCatalog::shouldBypassRightClickGesture(bundle, title, general.enableWebCanvasSmartBypass,
                                                                 general.webCanvasBypassKeywords);
}

// Runs its numbered steps in order of precedence, and the first that claims the press ends the
// method. A press that nobody claims ends in watchLeftClick, which records it for the drag and
// release handlers and lets it through.
TapDecision EventTapManager::handleLeftMouseDown(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;
    const platform::EventFlags flags = event.flags;

    // 1. Click teaching: the taught click always reaches the application.
    if (isClickTeachArmed_) {
        // The earlier capture goes first, so each early return below leaves no teach target.
        // handleClickTeachRelease takes a missing target as "nothing was taught" and keeps
        // teaching armed.
        g.teachTarget.reset();
        cancelTeachInspection();
        // A click on one of the program's own windows or menus (the tray's, where teaching is
        // stopped) is never the one taught, and the capture stays armed.
        if (isOwnWindowEvent(event).first || (io_.ownPopUpAt && io_.ownPopUpAt(location))) return TapDecision::pass;
        if (frontPolicyDisables(AppExclusionFeature::mouseGestures, config) ||
            exclusionPolicyAt(location, config).disables(AppExclusionFeature::mouseGestures)) {
            return TapDecision::pass;
        }
        auto target = delivery_->capture(location);
        if (!target) return TapDecision::pass;
        // The policy is asked once more for the captured target, since the capture may name
        // another application than the front one or the one found at the point.
        if (exclusionPolicy(target->bundle, &*target, config).disables(AppExclusionFeature::mouseGestures)) return TapDecision::pass;
        // The target, start point and moved flag are set together for one press. The drag handler
        // measures from this start point, and the release handler reads the other two to tell a
        // click from a drag.
        g.teachTarget = std::move(target);
        g.clickTeachStartPoint = location;
        g.clickTeachHasMoved = false;
        startClickTeachInspection(location);
        return TapDecision::pass;
    }

    // 2. A left click during another button's gesture aborts the stroke; neither its press nor its
    //    release reaches the application.
    if (isTracking_.load(std::memory_order_acquire)) {
        mouseOwnership_.claim(0, true, io_.now());
        cancelGesture("a left click during the stroke");
        return TapDecision::swallow;
    }

    // 3. Menus.
    const bool popUp = io_.popUpMenuAt && io_.popUpMenuAt(location);
    const bool inBand = isInMenuBarBand(location);
    const auto [isOwn, source] = isOwnWindowEvent(event);
    (void)source;
    const bool practiceBypass = isOwn && callShouldBypassGestureAtPoint(location);
    // True sends the press straight to the watching step, skipping the left trigger and the window
    // drags, so that a press inside an open menu cannot start a gesture or move a window.
    bool toWatched = false;
    // The last click's read may have ended only after its release (on a loaded machine): when it
    // tells that click opened a menu from its bar, this press is in that menu as surely as if the
    // release had known it.
    if (!g.menuBarDropdownSessionActive && !inBand) {
        const auto last = activePassiveResult();
        if (last && R::isMenuDropdownRole(last->role)) g.menuBarDropdownSessionActive = true;
    }
    if (inBand) {
        g.menuBarDropdownSessionActive = true;
        g.leftClickStartedOnPopUpMenu = false;
        // In the bar with no menu under the pointer this stays false: the left trigger may still
        // take the press, while moving and resizing windows are ruled out by their own band check.
        toWatched = popUp;
    } else if (popUp && !g.menuBarDropdownSessionActive && !isActivePassiveReadPending()) {
        // (While the last click's read has not ended, whether that click opened this menu from
        // its bar is not known: the press is then watched as a menu's, not passed over.)
        FenroLog::debug("MenuGuard", "leftMouseDown bypassed AX inspect, snap & focus check on active context menu at=" +
                                         pointText(location));
        // This flag keeps handleLeftMouseDragged from tracking a window until the release clears
        // it. Together with the cleared click below, nothing of a press on a context menu is
        // carried into its release.
        g.leftClickStartedOnPopUpMenu = true;
        clearWatchedClick(false);
        return TapDecision::pass;
    } else if (popUp) {
        g.leftClickStartedOnPopUpMenu = false;
        toWatched = true;
    } else {
        // A press outside both the bar and any menu closes the menu session, so a context menu
        // opened later is recognised as one.
        g.menuBarDropdownSessionActive = false;
        g.leftClickStartedOnPopUpMenu = false;
    }

    if (!toWatched) {
        const bool overlay = io_.screenshotOverlayAt && io_.screenshotOverlayAt(location);
        // 4. The left-button trigger.
        if (R::leftTriggerMatches(general.triggerButton, flags) && !overlay) {
            // On a practice surface the press goes through without being watched, so the practice
            // panel receives the stroke itself.
            if (practiceBypass) return TapDecision::pass;
            return startGesture(event, std::nullopt, std::nullopt, config);
        }
        // 5. Window anywhere.
        if (!inBand && !overlay && !practiceBypass) {
            const auto modifier = general.anywhereWindowDragModifier;
            // Resizing is tried before moving, so it wins if the held keys match both. If it does
            // not take the press, moving still gets its turn.
            if (general.enableAnywhereWindowResize && modifier.matchesResizeShiftLeftDragFlags(flags)) {
                if (auto taken = startAnywhereResize(event, config, true, 0)) return *taken;
            }
            if (general.enableAnywhereWindowDrag && modifier.matchesMoveFlags(flags)) {
                if (auto taken = startAnywhereMove(event, config)) return *taken;
            }
        }
    }
    return watchLeftClick(event, config, inBand, popUp, isOwn);
}

// Records what was pressed so that the drag can snap a window and the release can judge the click.
// Two levels of exclusion apply: with the window feature off nothing is recorded, while "quiet"
// keeps the record for snapping but reads no element and coaches nothing.
TapDecision EventTapManager::watchLeftClick(InputEvent& event, const AppConfig& config, bool inBand, bool popUp, bool isOwn) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;

    // 6. A watched click is never swallowed.
    g.passiveClickLandedOnSystemShellChrome = false;
    g.passiveClickWindowFrame.reset();
    if (isOwn || (io_.screenshotOverlayAt && io_.screenshotOverlayAt(location))) return TapDecision::pass;
    const bool coachOff = !general.enablePassiveClickCoach && !general.enableAutoFocusOnWindowClose;
    if (frontPolicyDisables(AppExclusionFeature::windowAndTrackpad, config)) return TapDecision::pass;
    // Quiet starts from the settings and the front application and is only ever raised further
    // down, never lowered: a later policy can silence a click but not bring it back.
    bool quiet = coachOff || frontPolicyDisables(AppExclusionFeature::mouseGestures, config);

    // 7. What was pressed.
    std::optional<InputDeliveryTarget> target;
    // With lazyDragCapture set no target is taken at the press. handleLeftMouseDragged then
    // captures one once the pointer has travelled far enough.
    if (!io_.lazyDragCapture) target = delivery_->capture(location);
    const auto info = io_.hoveredProcessAt ? io_.hoveredProcessAt(location) : std::nullopt;

    // 8. Shell chrome and input-method surfaces are never inspected.
    const auto infoBundle = info ? info->bundleId : std::nullopt;
    bool refused = false;
    if (!io_.lazyDragCapture && target) {
        refused = isShellChrome(target->hoveredBundle);
    }
    refused = refused || isShellChrome(infoBundle);
    if (!refused && !io_.lazyDragCapture && target) refused = isInputMethod(target->hoveredBundle);
    if (!refused && info) refused = isInputMethod(info->bundleId, info->processName);
    // The front application stands in only when the press gave neither a target bundle nor a
    // hovered process. Otherwise a shell front application could veto a click on some other
    // window.
    if (!refused && !(target && target->bundle) && !info) {
        refused = isShellChrome(io_.frontBundle ? io_.frontBundle() : std::nullopt);
    }
    if (refused) {
        clearWatchedClick(true);
        return TapDecision::pass;
    }

    // 9. The policy of what was pressed.
    AppExclusionPolicy policy;
    // A captured target is the better witness and is judged first. The hovered process is judged
    // only if the settings hold ignored bundles or the built-in protection; with neither, the
    // default policy stays.
    if (target) {
        policy = exclusionPolicy(target->bundle, &*target, config);
    } else if (info && (!general.ignoredBundleIdentifiers.empty() || general.enableBuiltInGameAndCADProtection)) {
        policy = general.exclusionPolicy(info->bundleId, info->processName, info->executableName).value_or(AppExclusionPolicy{});
    }
    if (policy.disables(AppExclusionFeature::windowAndTrackpad)) {
        clearWatchedClick(false);
        return TapDecision::pass;
    }
    if (!quiet) quiet = policy.disables(AppExclusionFeature::mouseGestures);

    // 10. Record the click.
    g.passiveClickStartPoint = location;
    g.passiveClickHasMoved = false;
    // A quiet click leaves this and the coach flag false, so a release dragged into a menu is not
    // reported either.
    g.passiveClickStartedInMenuBar = inBand && !quiet;
    g.passiveClickAllowedForCoach = !quiet;
    // Preview requests already queued on the main thread carry the old revision and compare it
    // before acting. The new number makes them stale, so a preview from the last drag cannot
    // appear during this one.
    setSnapRevision(newRevision());
    clearPendingSnap();
    g.isWindowDragActive = false;
    g.dragResized = false;

    // 11. Targets.
    if (target) {
        // For a press on a menu no frame is kept, so the release has nothing to test for a close
        // button.
        if (!popUp) g.passiveClickWindowFrame = target->frame;
        // The passive target serves the click and the drag target serves snapping, and they are
        // set independently: an application excluded from gestures can have no passive target and
        // still snap.
        if (!quiet && !popUp) g.passiveTarget = target; else g.passiveTarget.reset();
        if (popUp || !general.enableWindowSnapping) {
            g.dragTarget.reset();
            g.initialDraggedWindowID.reset();
            g.initialDraggedWindowFrame.reset();
        } else {
            // The target, window id and starting frame belong together. trackWindowDrag compares
            // the window's current frame with this one to tell a move from a resize.
            g.dragTarget = target;
            g.initialDraggedWindowID = target->window;
            g.initialDraggedWindowFrame = target->frame;
        }
    } else {
        g.passiveTarget.reset();
        g.dragTarget.reset();
        // Without a target, the window's id and frame are noted from initialWindowAt. They let the
        // later capture in handleLeftMouseDragged check that it found the window pressed here.
        std::optional<EventTapWindowAt> window;
        if (!popUp && io_.initialWindowAt) window = io_.initialWindowAt(location);
        if (window) g.passiveClickWindowFrame = window->frame;
        if (general.enableWindowSnapping && window && !popUp) {
            g.initialDraggedWindowID = window->id;
            g.initialDraggedWindowFrame = window->frame;
        } else {
            g.initialDraggedWindowID.reset();
            g.initialDraggedWindowFrame.reset();
        }
    }

    // 12. Inspect in the background.
    if (!quiet) startPassiveInspection(location, false, eventSeconds(event));
    return TapDecision::pass;
}

// Order of choice: a gesture trigger starts a stroke, a mapped button submits its action, and an
// unmapped side button may raise a one-time notice. Whatever is left passes to the application.
TapDecision EventTapManager::handleOtherMouseDown(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;
    const std::int64_t button = event.integerField(EventField::mouseEventButtonNumber);

    if (callShouldBypassOtherMouseHandling()) return TapDecision::pass;
    const auto front = io_.frontBundle ? io_.frontBundle() : std::nullopt;
    // The two policies are joined, so a feature is off if either the application under the pointer
    // or the front one excludes it. Only when gestures and side buttons are both off does the
    // press leave at once.
    const auto policy = exclusionPolicyAt(location, config).unionWith(exclusionPolicy(front, nullptr, config));
    const bool gesturesOff = policy.disables(AppExclusionFeature::mouseGestures);
    const bool sideOff = policy.disables(AppExclusionFeature::sideButtons);
    if (gesturesOff && sideOff) return TapDecision::pass;

    const bool gestureTrigger =
        SideButtonManager::shared().isGestureTrigger(button, general.triggerButton, config.sideButtons);
    const auto mapped = SideButtonManager::shared().action(button, config.sideButtons);
    const auto [isOwn, source] = isOwnWindowEvent(event);
    (void)source;
    const bool practiceBypass = isOwn && callShouldBypassGestureAtPoint(location);

    ++g.sideButtonDownLogCount;
    // Logs the first three presses, then numbers 100, 200 and so on, and in addition each press on
    // a practice surface.
    if (g.sideButtonDownLogCount < 4 || g.sideButtonDownLogCount % 100 == 0 || practiceBypass) {
        FenroLog::debug("SideButton", fmt::format("otherMouseDown button={} trigger={} gestureTrigger={} practiceBypass={} (累计 {})",
                                                  button, toString(general.triggerButton), boolText(gestureTrigger),
                                                  boolText(practiceBypass), g.sideButtonDownLogCount));
    }

    if (R::anyMainModifier(event.flags)) return TapDecision::pass;
    if (io_.screenshotOverlayAt && io_.screenshotOverlayAt(location)) return TapDecision::pass;
    if ((io_.popUpMenuAt && io_.popUpMenuAt(location)) || practiceBypass) return TapDecision::pass;

    if (gestureTrigger && !gesturesOff) {
        // Only button 2 is tested for a web canvas; a trigger on another button starts its gesture
        // without that check.
        if (button == 2 && webCanvasBypasses(location, config)) return TapDecision::pass;
        // The mapped action goes along with the gesture unless side buttons are excluded. For
        // example, button 4 with side buttons off starts a gesture with button 4 and no action.
        return startGesture(event, button >= 2 ? std::optional(button) : std::nullopt, sideOff ? std::nullopt : mapped, config);
    }

    if (mapped && !sideOff) {
        // The check reads the configuration afresh when it is called. If the button has since
        // become the gesture trigger or its mapping has changed, the submitted action no longer
        // holds. Button and mapping are captured by value because the check may outlive this call.
        auto validity = [config = io_.config, button, mapped] {
            const auto current = config();
            return !SideButtonManager::shared().isGestureTrigger(button, current->general.triggerButton,
                                                        current->sideButtons) &&
                   SideButtonManager::shared().action(button, current->sideButtons) == mapped;
        };
        if (submitTapAction(*mapped, location, {location}, AppExclusionFeature::sideButtons, std::move(validity))) {
            // The button is claimed only once the action was accepted. A refused one passes below
            // unclaimed, so the application sees the press.
            mouseOwnership_.claim(static_cast<std::uint32_t>(button), true, io_.now());
            return TapDecision::swallow;
        }
        return TapDecision::pass;
    }

    if (button >= 3 && button <= 5 && !gesturesOff && !sideOff && !isClickTeachArmed_ && !callIsPracticePanelActive() &&
        !g.didNotifyUnconfiguredSideButton) {
        // Set before the notice is queued, so a second press arriving before the main thread has
        // run cannot queue another.
        g.didNotifyUnconfiguredSideButton = true;
        performGuardedOnMain([button = static_cast<int>(button), location](EventTapManager& self) {
            self.notifyDelegate([button, location](EventTapDelegate& d) { d.sideButtonUnconfiguredDidPress(button, location); });
        });
    }
    return TapDecision::pass;
}

// ---- Left drags and releases without a gesture ----------------------------------------------------

TapDecision EventTapManager::handleClickTeachDrag(InputEvent& event, const AppConfig& config) {
    (void)config;
    auto& g = gesture_;
    // The flag is only raised here: a pointer that strays and comes back to the start still counts
    // as moved, and the release then teaches nothing.
    if (platform::distance(g.clickTeachStartPoint, event.location) >= R::clickMoveTolerance) g.clickTeachHasMoved = true;
    return TapDecision::pass;
}

void EventTapManager::noteWatchedClickMovement(const InputEvent& event) {
    auto& g = gesture_;
    // Without a start point there is no watched click and nothing to note. Once raised, the flag
    // stays through the rest of the drag, even if the pointer returns.
    if (g.passiveClickStartPoint && platform::distance(*g.passiveClickStartPoint, event.location) >= R::clickMoveTolerance) {
        g.passiveClickHasMoved = true;
    }
}

// Finds the drag target late when the press left none, then hands the event to trackWindowDrag.
// The drag passes to the application in every case.
TapDecision EventTapManager::handleLeftMouseDragged(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;
    if (!general.enableWindowSnapping || g.leftClickStartedOnPopUpMenu) return TapDecision::pass;
    // The menu check looks at where the drag began, so a drag that merely passes over a menu is
    // not taken for one started there.
    const platform::Point pressPoint = g.passiveClickStartPoint.value_or(location);
    if (io_.popUpMenuAt && io_.popUpMenuAt(pressPoint)) return TapDecision::pass;

    // The late capture waits for a real drag away from a recorded press. If the capture fails or
    // its policy refuses, dragTarget stays empty and the next drag event tries again.
    if (!g.dragTarget && !g.dragResized && g.passiveClickStartPoint &&
        platform::distance(*g.passiveClickStartPoint, location) >= R::lateCaptureDistance &&
        !frontPolicyDisables(AppExclusionFeature::windowAndTrackpad, config) &&
        !(io_.screenshotOverlayAt && io_.screenshotOverlayAt(*g.passiveClickStartPoint))) {
        std::optional<InputDeliveryTarget> chosen;
        // Prefers the window noted at the press. With window 7 noted, 9 under the pointer and 7
        // still at the press point, the capture at the press point is chosen. If neither is 7, the
        // one under the pointer wins and the press point serves as fallback.
        if (g.initialDraggedWindowID) {
            auto atLocation = delivery_->capture(location);
            if (atLocation && atLocation->window == g.initialDraggedWindowID) {
                chosen = std::move(atLocation);
            } else {
                auto atPress = delivery_->capture(*g.passiveClickStartPoint);
                if (atPress && atPress->window == g.initialDraggedWindowID) {
                    chosen = std::move(atPress);
                } else {
                    chosen = atLocation ? std::move(atLocation) : std::move(atPress);
                }
            }
        } else {
            // With no window noted there is nothing to compare, so the press point is asked first,
            // as the place the user actually took hold of.
            chosen = delivery_->capture(*g.passiveClickStartPoint);
            if (!chosen) chosen = delivery_->capture(location);
        }
        if (chosen && !exclusionPolicy(chosen->bundle, &*chosen, config).disables(AppExclusionFeature::windowAndTrackpad)) {
            // When another window was chosen, its own frame becomes the starting frame, or its
            // distance would be measured from a different window. When the id matches and a frame
            // is known, the press-time frame is kept, so movement made before the capture counts:
            // a window already 10 away is past the activation distance of 8.
            if (g.initialDraggedWindowID && chosen->window != g.initialDraggedWindowID) {
                g.initialDraggedWindowID = chosen->window;
                g.initialDraggedWindowFrame = chosen->frame;
            } else if (!g.initialDraggedWindowFrame) {
                g.initialDraggedWindowID = chosen->window;
                g.initialDraggedWindowFrame = chosen->frame;
            }
            g.dragTarget = std::move(chosen);
        }
    }
    // Runs even without a drag target. It then measures no window, but still updates the preview
    // if a window drag is already active.
    trackWindowDrag(event);
    return TapDecision::pass;
}

// Decides between three endings: no target leaves teaching armed, a drag discards the capture and
// leaves it armed, and a still click disarms it and finishes the lesson.
TapDecision EventTapManager::handleClickTeachRelease(InputEvent& event, const AppConfig& config) {
    (void)event;
    (void)config;
    auto& g = gesture_;
    if (!g.teachTarget) return TapDecision::pass;
    if (g.clickTeachHasMoved) {
        g.clickTeachHasMoved = false;
        g.teachTarget.reset();
        cancelTeachInspection();
        return TapDecision::pass;
    }
    isClickTeachArmed_ = false;
    // Runs before the teach target is dropped, so that target is still set during the call.
    finishClickTeach();
    g.teachTarget.reset();
    return TapDecision::pass;
}

// Closes the click opened by watchLeftClick: settles the menu session, finishes or sets aside the
// click, commits a pending snap, checks focus after a close, and clears the drag last.
TapDecision EventTapManager::handleLeftMouseUp(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    const platform::Point location = event.location;

    // The press's fields are copied first because they are reset below, while the later steps
    // still need their values.
    const auto start = g.passiveClickStartPoint;
    const bool moved = g.passiveClickHasMoved;
    const bool startedInMenuBar = g.passiveClickStartedInMenuBar;
    const bool allowedForCoach = g.passiveClickAllowedForCoach;
    const bool onShellChrome = g.passiveClickLandedOnSystemShellChrome;
    const auto windowFrame = g.passiveClickWindowFrame;
    g.leftClickStartedOnPopUpMenu = false;

    // Taken before the click is finished or set aside, since both the menu session here and the
    // focus check near the end rely on this one result.
    const auto activeResult = activePassiveResult();
    const bool dropdown = activeResult && R::isMenuDropdownRole(activeResult->role);
    const bool onPopUpMenu = io_.popUpMenuAt && io_.popUpMenuAt(location);
    if (dropdown) {
        g.menuBarDropdownSessionActive = true;
    } else if (!startedInMenuBar && !onPopUpMenu) {
        g.menuBarDropdownSessionActive = false;
    }

    g.passiveClickStartedInMenuBar = false;
    g.passiveClickAllowedForCoach = false;
    g.passiveClickLandedOnSystemShellChrome = false;
    g.passiveClickWindowFrame.reset();

    if (start) {
        g.passiveClickStartPoint.reset();
        if (!moved) {
            // A still click is finished at its press point, not at the release point, but with the
            // time of the release.
            finishPassiveClick(*start, eventSeconds(event));
        } else {
            const auto front = io_.frontBundle ? io_.frontBundle() : std::nullopt;
            // A press dragged into an open menu and released there picks the item it is released
            // on, whether or not the press's own read told of a menu's title: on a loaded machine
            // that read may not have ended yet, or may have found the application too busy to answer.
            bool report = (startedInMenuBar || dropdown || onPopUpMenu) && allowedForCoach && !g.isWindowDragActive &&
                          !isOwnWindowEvent(event).first && !(io_.screenshotOverlayAt && io_.screenshotOverlayAt(location));
            if (report && io_.hoveredProcessAt) {
                if (auto hovered = io_.hoveredProcessAt(location)) report = !isShellChrome(hovered->bundleId);
            }
            if (report) {
                // Front application and release point are both asked, and either one can stop the
                // report, by excluding gestures or the window feature.
                const auto policy = exclusionPolicy(front, nullptr, config).unionWith(exclusionPolicyAt(location, config));
                report = !policy.disables(AppExclusionFeature::mouseGestures) &&
                         !policy.disables(AppExclusionFeature::windowAndTrackpad);
            }
            if (report) {
                startPassiveInspection(location, true, eventSeconds(event));
            } else {
                // A drag (a selection, a move) counts as no click; those released before it do.
                setAsideActivePassiveInspection();
            }
        }
        g.passiveClickHasMoved = false;
    }

    // Must come before resetWindowDragTracking, which drops the drag target that commitSnap works
    // with. A delayed commit keeps its own copy of the target and so outlives that reset.
    if (pendingSnapZone()) commitSnap(location);

    // A click on a close button may leave no window focused. Only a still click counts, and not
    // one whose read showed a plain element.
    if (start && !onShellChrome && !moved && general.enableAutoFocusOnWindowClose &&
        !frontPolicyDisables(AppExclusionFeature::windowAndTrackpad, config) && !R::isPlainElementClick(activeResult)) {
        std::optional<platform::Rect> frame;
        // A target with a frame has the last word: if it lacks mayReportVacancy or that returns
        // false, no frame is set and no check runs. The frame noted at the press serves only when
        // there is no such target.
        if (g.passiveTarget && g.passiveTarget->frame) {
            if (g.passiveTarget->mayReportVacancy && g.passiveTarget->mayReportVacancy()) frame = g.passiveTarget->frame;
        } else {
            frame = windowFrame;
        }
        if (frame && R::isInCloseButtonArea(location, *frame)) {
            performGuardedOnMain([](EventTapManager& self) {
                if (self.io_.checkFocus) self.io_.checkFocus();
            });
        }
    }

    // Comes last, because the steps above still read the drag state. It also clears the resized
    // flag, so the next drag starts with a fresh verdict.
    resetWindowDragTracking();
    return TapDecision::pass;
}

} // namespace morvane
