/*
 * Builds the table of callables through which the state reaches the engine's shared services.
 * inert() fills it with stubs, and live() starts from that table and puts working entries over
 * them, so the state calls the same names either way. The emergency key callbacks hold the state
 * weakly and post to the main loop, because they are called on other threads. Click coach work
 * goes the opposite way: it leaves for one serial queue, and its answers are posted back to the
 * main loop. The state must already be owned by a shared_ptr before the entries that take it are
 * called.
 */
#include "MorvaneApp/AppState/AppStateEngineEnvironment.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"
#include "Platform/InputEvents.hpp"

#include <filesystem>
#include "Platform/Displays.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

// The click coach store takes one lock per operation and may wait for the disk: never on the main
// thread. One queue keeps a click's count and its notification mark in order.
// A week between two reminders of one stroke, and between two discovery notifications of one element.
constexpr double clickHintCooldown = 604800;

// The queue is created on first use and deliberately not deleted: a task still running while the
// process exits cannot find it destroyed by static cleanup.
platform::SerialQueue& clickCoachQueue() {
    static auto* queue = new platform::SerialQueue("fenro.clickcoach");
    return *queue;
}

// On each axis the largest of the gap before the rectangle, zero and the gap past it is taken, so
// a point inside or on an edge gives 0. For x 0 to 100 and y 0 to 50, the point (103, 54) gives dx
// 3 and dy 4, hence a distance of 5.
double distanceToRect(platform::Point point, const platform::Rect& rect) {
    const double dx = std::max({rect.minX() - point.x, 0.0, point.x - rect.maxX()});
    const double dy = std::max({rect.minY() - point.y, 0.0, point.y - rect.maxY()});
    return std::hypot(dx, dy);
}

// The screen containing the point, else the nearest within 2 pt, else the first screen.
std::optional<platform::Rect> liveScreenForPoint(platform::Point point) {
    const auto services = platform::services();
    if (!services->displays) return std::nullopt;
    std::vector<platform::Rect> frames;
    for (auto id : services->displays->activeDisplays()) {
        // A display whose bounds cannot be read is left out, so it can neither match the point nor
        // become the first-screen fallback.
        if (auto bounds = services->displays->displayBounds(id)) frames.push_back(*bounds);
    }
    // Past this check there is at least one frame, which the frames.front() at the end depends on.
    if (frames.empty()) return std::nullopt;
    std::optional<platform::Rect> nearest;
    // The starting value doubles as the cutoff: a frame farther than 2 pt never becomes the
    // nearest. Each accepted frame then lowers the limit for those after it.
    double nearestDistance = 2.0;
    for (const auto& frame : frames) {
        const double distance = distanceToRect(point, frame);
        // Comparing with exactly 0 is sound here, since both axes yield the literal 0.0 for a
        // contained point. On an edge shared by two screens both distances are 0, and the screen
        // listed first wins.
        if (distance == 0) return frame;
        // The comparison includes equality, so a gap of exactly 2 pt still counts, and of two
        // frames equally far away the later one is kept. With gaps of 1.5 and then 1.0 the second
        // frame replaces the first; in the reverse order the 1.0 stays.
        if (distance <= nearestDistance) {
            nearest = frame;
            nearestDistance = distance;
        }
    }
    return nearest ? nearest : frames.front();
}

// The application in front, or else a running one that has not ended, is the one with the
// identifier or one related to it.
bool liveIsApplicationRunning(const std::string& bundleId) {
    // An empty identifier names no application, so the answer is no before any service is asked.
    if (bundleId.empty()) return false;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const auto related = [&bundleId](const platform::RunningApplication& app) {
        // Applications without an identifier, or with an empty one, are ruled out first, so the
        // relationship test compares two non-empty identifiers.
        return app.bundleIdentifier && !app.bundleIdentifier->empty() && ProcessRelationship::isBundleRelated(*app.bundleIdentifier, bundleId);
    };
    // The front application is tried first, and a match there saves listing every running one. Its
    // isTerminated flag is not consulted, unlike in the loop below.
    if (const auto front = services->workspace->frontmostApplication(); front && related(*front)) return true;
    for (const auto& app : services->workspace->runningApplications()) {
        if (!app.isTerminated && related(app)) return true;
    }
    return false;
}

// The emergency chords kept by the backend for the state while the setting is on (nothing while
// it is off), with what another program holds or takes of them.
void installEmergencyKeyMonitor(AppState* state, bool enabled) {
    const auto input = platform::services()->inputEvents;
    if (!input) return;
    // The backend keeps the callbacks after this function returns. A strong pointer in them would
    // keep the state alive for as long as the monitor is installed, so each callback locks this
    // one when its work runs.
    std::weak_ptr<AppState> weak = state->weak_from_this();
    // Called on the backend's thread for a press no tap took: matched on the main loop
    // against the configuration then in force.
    const auto pressed = [weak](std::uint16_t keyCode, platform::EventFlags flags) {
        // The key code and flags travel by value, because the press has long been delivered when
        // the main loop gets to it. If the state ended in between, the press is dropped.
        platform::MainLoop::shared().post([weak, keyCode, flags] {
            auto state = weak.lock();
            if (!state) return;
            // Read when the press is handled, not when the monitor was installed: a press queued
            // just before the setting changed is judged by the new value. The read may also update
            // the consent gate, which is another reason to do it on the main loop.
            const bool on = state->readCurrentConfiguration().general.enableGlobalEmergencyShortcuts;
            if (const auto action = EmergencyShortcutMatcher::match(keyCode, flags, on)) state->handleEmergencyShortcut(*action);
        });
    };
    // The chords another program holds, each time that changes (on the backend's thread).
    const auto refused = [weak](std::vector<platform::DeclaredKeyGrab> heldElsewhere) {
        // The chords are translated to actions on the backend's thread, without touching the
        // state, and the finished list is posted. An empty list is posted too, so the state also
        // learns when nothing is held any more.
        std::vector<EmergencyShortcutAction> held;
        for (const auto& key : heldElsewhere) {
            // The match is made as if the setting were on, because the question here is which
            // action a chord belongs to, not whether it may run. Chords that match no action are
            // left out.
            if (const auto action = EmergencyShortcutMatcher::match(key.keyCode, key.modifiers, true)) held.push_back(*action);
        }
        platform::MainLoop::shared().post([weak, held = std::move(held)] {
            if (auto state = weak.lock()) state->emergencyChordsHeldElsewhere(held);
        });
    };
    // The chords' modifier keys another program takes, each time that changes (on the
    // backend's thread).
    const auto modifiersTaken = [weak](std::vector<platform::InputEvents::TakenChordModifier> taken) {
        // Holds one pair per chord and taken modifier, so the same action can appear several times
        // with different modifiers.
        std::vector<AppState::TakenChordModifier> found;
        for (const auto& entry : taken) {
            if (const auto action = EmergencyShortcutMatcher::match(entry.chord.keyCode, entry.chord.modifiers, true))
                found.emplace_back(*action, entry.modifier);
        }
        platform::MainLoop::shared().post([weak, found = std::move(found)] {
            if (auto state = weak.lock()) state->emergencyChordModifiersTaken(found);
        });
    };
    // Called for a disabled setting as well: switching off goes through the same call with the
    // grabs for false, so an earlier set does not stay in force.
    input->setKeyMonitor(EmergencyShortcutMatcher::keyGrabs(enabled), pressed, refused, modifiersTaken);
}

} // namespace

// An entry added to the table needs its own line here, as live() builds on this result and an
// entry it does not assign keeps the stub. The state can then call entries such as
// warmUpKeyboardLayout without testing them for null first.
AppStateEngineEnvironment AppStateEngineEnvironment::inert() {
    // Each does nothing and answers nothing: live() replaces what the services answer, and a look over
    // the running composition finds any it left as they are here.
    static constexpr const char* withoutServices = "a state without the engine's services";
    AppStateEngineEnvironment environment;
    makeInert(environment.warmUpKeyboardLayout, withoutServices);
    makeInert(environment.setEventTapDelegate, withoutServices);
    makeInert(environment.setPracticeRectProviders, withoutServices);
    makeInert(environment.refreshProcessTableNow, withoutServices);
    makeInert(environment.refreshGeometryAndFrontmostNow, withoutServices);
    makeInert(environment.setTapPracticeAndBypass, withoutServices);
    makeInert(environment.setKeyboardLearningEnabled, withoutServices);
    makeInert(environment.setMultitouchDelegate, withoutServices);
    makeInert(environment.setDispatcherHooks, withoutServices);
    makeInert(environment.startWindowRecency, withoutServices);
    makeInert(environment.bindClickTeach, withoutServices);
    makeInert(environment.beginClickTeachCapture, withoutServices);
    makeInert(environment.cancelClickTeachCapture, withoutServices);
    makeInert(environment.isClickTeachArmed, withoutServices);
    makeInert(environment.isApplicationRunning, withoutServices);
    makeInert(environment.setEmergencyShortcutHook, withoutServices);
    makeInert(environment.setEmergencyKeyMonitor, withoutServices);
    makeInert(environment.activeTargetBundleId, withoutServices);
    makeInert(environment.frontmostBundleId, withoutServices);
    makeInert(environment.applicationName, withoutServices);
    makeInert(environment.screenForPoint, withoutServices);
    makeInert(environment.usageSummaries, withoutServices);
    makeInert(environment.recordSuccess, withoutServices);
    makeInert(environment.recordUnrecognized, withoutServices);
    makeInert(environment.journal, withoutServices);
    makeInert(environment.recordPassiveClick, withoutServices);
    makeInert(environment.markShortcutNotified, withoutServices);
    makeInert(environment.isClickHintDue, withoutServices);
    makeInert(environment.markClickHintShown, withoutServices);
    makeInert(environment.isGestureTracking, withoutServices);
    makeInert(environment.modifierFlags, withoutServices);
    makeInert(environment.frontmostApplication, withoutServices);
    makeInert(environment.dispatchAction, withoutServices);
    makeInert(environment.executeWindowAction, withoutServices);
    makeInert(environment.deactivateSwitcherSession, withoutServices);
    return environment;
}

AppStateEngineEnvironment AppStateEngineEnvironment::live() {
    auto environment = inert();
    // Nothing to do here on purpose: the delegate follows recency from the launch, and the tap
    // reports a taught click to its delegate, the state.
    makeInert(environment.startWindowRecency, "window recency is followed for the whole run from the launch");
    makeInert(environment.bindClickTeach, "a taught click reaches the state as the tap's delegate");
    environment.warmUpKeyboardLayout = [] { KeyboardLayoutMapper::warmUp(); };
    environment.setEventTapDelegate = [](AppState* state) {
        // shared_from_this() requires a shared_ptr owner, which is why create() wraps the state
        // before calling construct(); from the constructor it would throw. The destructor passes
        // null to clear the delegate, and that branch avoids shared_from_this(), which would throw
        // there too.
        EventTapManager::shared().setDelegate(state ? std::shared_ptr<EventTapDelegate>(state->shared_from_this()) : nullptr);
    };
    // The first provider answers for all practice rectangles, the second takes an optional window
    // number to leave out. Both are moved into the cache and replace what was set before, so they
    // must not hold references to the caller's locals.
    environment.setPracticeRectProviders = [](std::function<Rects()> practice, std::function<Rects(std::optional<std::uint32_t>)> excluding) {
        MainThreadUISnapshotCache::shared().setPracticeRectsProvider(std::move(practice));
        MainThreadUISnapshotCache::shared().setPracticeRectsExcludingWindowProvider(std::move(excluding));
    };
    environment.refreshProcessTableNow = [] { MainThreadUISnapshotCache::shared().refreshProcessTableNow(); };
    environment.refreshGeometryAndFrontmostNow = [] { MainThreadUISnapshotCache::shared().refreshGeometryAndFrontmostNow(); };
    environment.setTapPracticeAndBypass = [](std::function<bool()> practice, std::function<bool(platform::Point)> bypass) {
        EventTapManager::shared().setIsPracticePanelActive(std::move(practice));
        EventTapManager::shared().setShouldBypassGestureAtPoint(std::move(bypass));
    };
    environment.setMultitouchDelegate = [](AppState* state) {
        // Same ownership condition as for the tap's delegate, and null clears this one as well.
        MultitouchBridge::shared().setDelegate(state ? std::shared_ptr<MultitouchDelegate>(state->shared_from_this())
                                                     : std::shared_ptr<MultitouchDelegate>());
    };
    // The state must not be null here. The hooks live in the shared dispatcher, so when a second
    // state is wired, its hooks take the place of the first one's.
    environment.setDispatcherHooks = [](AppState* state) {
        ActionDispatcher::shared().onAIActionTriggered = state->makeAIActionHook();
        ActionDispatcher::shared().onWindowSwitcherTriggered = state->makeWindowSwitcherHook();
    };
    // This is the route for chords the event tap sees; the key monitor covers presses no tap took.
    // Both end in handleEmergencyShortcut on the main loop, but here the action arrives already
    // matched.
    environment.setEmergencyShortcutHook = [](AppState* state) {
        std::weak_ptr<AppState> weak = state->weak_from_this();
        // Called on the tap thread: hand it to the main loop.
        EventTapManager::shared().setOnEmergencyShortcutTriggered([weak](EmergencyShortcutAction action) {
            platform::MainLoop::shared().post([weak, action] {
                if (auto state = weak.lock()) state->handleEmergencyShortcut(action);
            });
        });
    };
    environment.setEmergencyKeyMonitor = installEmergencyKeyMonitor;
    environment.activeTargetBundleId = [] { return EventTapManager::shared().activeTargetBundleId(); };
    environment.beginClickTeachCapture = [] { EventTapManager::shared().beginClickTeachCapture(); };
    environment.cancelClickTeachCapture = [] { EventTapManager::shared().cancelClickTeachCapture(); };
    environment.isClickTeachArmed = [] { return EventTapManager::shared().isClickTeachArmed(); };
    environment.isApplicationRunning = liveIsApplicationRunning;
    environment.frontmostBundleId = []() -> std::optional<std::string> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        auto front = services->workspace->frontmostApplication();
        // No workspace service, no application in front and a front application without an
        // identifier all give the same empty answer.
        return front ? front->bundleIdentifier : std::nullopt;
    };
    environment.applicationName = [](const std::string& bundleId) -> std::optional<std::string> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        // Several processes can share one identifier, and some may have no name: the first
        // non-empty name is used.
        for (const auto& app : services->workspace->applications(bundleId)) {
            if (app.localizedName && !app.localizedName->empty()) return app.localizedName;
        }
        return std::nullopt;
    };
    environment.screenForPoint = liveScreenForPoint;
    environment.setKeyboardLearningEnabled = [](bool enabled) {
        ShortcutLearningStore::shared().setKeyboardLearningEnabled(enabled);
        // Called once while the state is built: the usage store starts loading its counts in the
        // background now, so the first trail and pages find them.
        (void)GestureUsageStore::shared();
    };
    environment.usageSummaries = [](const std::vector<UUID>& ids, int days) {
        return GestureUsageStore::shared().summaries(ids, days, platform::clock().wall());
    };
    // The time comes from the caller, so a record written later still carries the moment of the
    // gesture. The stillAllowed check is handed on to the store and not evaluated here.
    environment.recordSuccess = [](UUID ruleID, bool assisted, double duration, double at, StillAllowed stillAllowed) {
        GestureUsageStore::shared().recordSuccess(ruleID, assisted, duration, at, std::move(stillAllowed));
    };
    environment.recordUnrecognized = [](double at, StillAllowed stillAllowed) {
        GestureUsageStore::shared().recordUnrecognized(at, std::move(stillAllowed));
    };
    environment.recordPassiveClick = [](const PassiveClickAction& click, int threshold, bool allowDiscoveryNotification,
                                        std::function<void(const ClickMiningRecordResult&)> done) {
        // Everything the task needs is captured by value or moved in, since the click reference
        // may be gone when the queue reaches it.
        clickCoachQueue().async([click, threshold, allowDiscoveryNotification, done = std::move(done)] {
            const auto result = ClickCoachStore::shared().recordButtonClick(click, threshold, allowDiscoveryNotification, clickHintCooldown,
                                                                            platform::clock().wall());
            // The result returns on the main loop, where the state may be used. Without a callback
            // the click is still recorded and just the answer is dropped.
            if (done) platform::MainLoop::shared().post([done, result] { done(result); });
        });
    };
    environment.markShortcutNotified = [](const std::string& identityKey) {
        clickCoachQueue().async([identityKey] { ClickCoachStore::shared().markShortcutNotified(identityKey, platform::clock().wall()); });
    };
    environment.isClickHintDue = [](const std::string& cooldownKey, std::function<void(bool)> done) {
        clickCoachQueue().async([cooldownKey, done = std::move(done)] {
            // The cooldown is 604800 seconds, or 7 × 86400. This task asks without calling
            // markShown: a caller that does show the hint must follow with markClickHintShown.
            // Because both use one queue, a mark queued earlier is written before this check runs.
            const bool due = ClickCoachStore::shared().shouldShow(cooldownKey, clickHintCooldown, platform::clock().wall());
            if (done) platform::MainLoop::shared().post([done, due] { done(due); });
        });
    };
    environment.markClickHintShown = [](const std::string& cooldownKey) {
        clickCoachQueue().async([cooldownKey] { ClickCoachStore::shared().markShown(cooldownKey, platform::clock().wall()); });
    };
    environment.isGestureTracking = [] { return EventTapManager::shared().isGestureTracking(); };
    environment.journal = [](const BehaviorEvent& event, const std::optional<RuntimePrivacy::RecordingLease>& lease,
                             std::shared_ptr<const RuntimePrivacy> privacy) {
        BehaviorLearning::record(event, lease, std::move(privacy), BehaviorJournal::shared());
    };
    environment.modifierFlags = []() -> platform::EventFlags {
        const auto services = platform::services();
        // Without an input service the answer is a default set of flags, so callers need no
        // separate case for it.
        return services->inputEvents ? services->inputEvents->flagsState() : platform::EventFlags{};
    };
    environment.frontmostApplication = []() -> std::optional<FrontmostApplication> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        auto front = services->workspace->frontmostApplication();
        if (!front) return std::nullopt;
        FrontmostApplication app{front->bundleIdentifier, front->localizedName, std::nullopt};
        // Only the last path component is kept, extension included: /opt/tools/viewer gives
        // viewer. With no path the name stays empty, while the other two fields are still
        // returned.
        if (front->executablePath) app.executableName = std::filesystem::path(*front->executablePath).filename().string();
        return app;
    };
    environment.deactivateSwitcherSession = [](std::optional<UUID> sessionID) {
        auto& gate = EventTapManager::shared().windowSwitcherGate();
        // A missing identifier means whichever session is current at this moment; if there is
        // none, nothing happens. A given identifier is passed on without being compared with the
        // current one.
        if (!sessionID) sessionID = gate.currentSessionID();
        if (sessionID) gate.deactivate(*sessionID);
    };
    environment.dispatchAction = [](const ActionModel& action) { ActionDispatcher::shared().dispatch(action, {}, {}); };
    environment.executeWindowAction = [](WindowActionType action, double padding) {
        WindowManager::shared().execute(action, std::nullopt, padding, std::nullopt, nullptr, nullptr);
    };
    return environment;
}

} // namespace morvane::app
