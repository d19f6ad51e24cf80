#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/EventTap/EventTapConnection.hpp"
#include "MorvaneCore/EventTap/EventTapDelegate.hpp"
#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"
#include "MorvaneCore/EventTap/EventTapGestureState.hpp"
#include "MorvaneCore/EventTap/EventTapHealthSnapshot.hpp"
#include "MorvaneCore/EventTap/GestureTrailSink.hpp"
#include "MorvaneCore/Input/InputFeedbackGuard.hpp"
#include "MorvaneCore/Input/InputMouseOwnership.hpp"
#include "MorvaneCore/Input/InputRecoveryBackoff.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherSessionGate.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowFocusTimer.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

class InputDeliveryController;

// The engine's single service object: it owns the session event tap, decides on the tap thread
// what every event does, keeps itself alive (watchdog, recovery with back-off, rebuild) and
// reports to its delegate on the main thread.
//
// Locks, in order: tapStateLock_ (recursive; held while an event is dispatched and by every
// lifecycle step) first; the small locks (hookLock_, activeTargetBundleLock_, snapStateLock_,
// windowSwitcherPointerLock_, anywhereFlagLock_, delegateLock_) are taken briefly inside it or
// alone, never the other way round. No lock is held while the delegate or a hook is called.
class EventTapManager : public std::enable_shared_from_this<EventTapManager> {
public:
    // The four characters MORV: written into every event the program posts.
    static constexpr std::int64_t syntheticEventTag = InputFeedbackGuard::syntheticEventTag;
    static const std::unordered_set<std::string>& screenshotToolBundleIdentifiers();
    static const std::unordered_set<std::string>& chatApplicationBundleIdentifiers();

    // Built on first use over the live environment and the shared delivery controller.
    static EventTapManager& shared();
    static std::shared_ptr<EventTapManager> create(EventTapEnvironment io, std::shared_ptr<InputDeliveryController> delivery);
    ~EventTapManager();
    EventTapManager(const EventTapManager&) = delete;
    EventTapManager& operator=(const EventTapManager&) = delete;

    // ---- Lifecycle (EventTapManager+Lifecycle.cpp) ------------------------------------------
    // Main thread only (false elsewhere): starts listening; true when listening afterwards.
    bool start();
    // Any thread: stops listening; the rest continues on the main thread.
    void stop();
    // Main thread only: checks the tap and repairs it (after wake, permission changes, polling).
    bool verifyOrReconnect(bool forceReconnect = false);
    void setSystemSuspended(bool suspended);

    bool isRunning() const;
    bool isReceivingEvents() const;
    bool isInputUnavailable() const;
    bool isEngineRecoveringForStatusUI() const;
    bool isEventTapLive() const;
    bool isEngineListeningHealthy() const { return isEventTapLive(); }
    bool probeEventTapLiveness() const { return isEventTapLive(); }
    bool lastTapStartFailed() const;
    bool isSystemSuspended() const;
    bool isRecovering() const;
    int recoveryCount() const;
    EventTapHealthSnapshot atomicHealthSnapshot() const;

    struct RecoveryState {
        bool isRecovering = false;
        int recoveryCount = 0;
        bool operator==(const RecoveryState&) const = default;
    };
    // Both read in one hold of the state lock.
    RecoveryState recoveryState() const;

    // ---- The tap's handler (tap thread) ----------------------------------------------------
    // What the connection calls for each event; `registration` names the tap it came through.
    TapDecision handleEvent(platform::InputEventType type, platform::InputEvent& event, std::optional<std::uint64_t> registration);
    // The dispatcher frame (EventTapManager+Dispatch.cpp); the caller holds tapStateLock_.
    TapDecision dispatchEvent(platform::InputEventType type, platform::InputEvent& event, bool& needsRecovery);
    // The window under the event: field 92 when it is a window id, else initialWindowAt.
    std::optional<std::uint32_t> windowIDUnderPointer(const platform::InputEvent& event);

    // ---- Delegate and hooks (EventTapManager.cpp) --------------------------------------------
    std::shared_ptr<EventTapDelegate> delegate() const;
    // Held weakly.
    void setDelegate(const std::shared_ptr<EventTapDelegate>& delegate);

    using Predicate = std::function<bool()>;
    using PointPredicate = std::function<bool(platform::Point)>;
    using EmergencyHandler = std::function<void(EmergencyShortcutAction)>;
    Predicate shouldBypassKeyboardHandling() const;
    void setShouldBypassKeyboardHandling(Predicate hook);
    void modifyShouldBypassKeyboardHandling(const std::function<void(Predicate&)>& change);
    Predicate shouldBypassOtherMouseHandling() const;
    void setShouldBypassOtherMouseHandling(Predicate hook);
    void modifyShouldBypassOtherMouseHandling(const std::function<void(Predicate&)>& change);
    Predicate isPracticePanelActive() const;
    void setIsPracticePanelActive(Predicate hook);
    void modifyIsPracticePanelActive(const std::function<void(Predicate&)>& change);
    PointPredicate shouldBypassGestureAtPoint() const;
    void setShouldBypassGestureAtPoint(PointPredicate hook);
    void modifyShouldBypassGestureAtPoint(const std::function<void(PointPredicate&)>& change);
    EmergencyHandler onEmergencyShortcutTriggered() const;
    void setOnEmergencyShortcutTriggered(EmergencyHandler hook);
    void modifyOnEmergencyShortcutTriggered(const std::function<void(EmergencyHandler&)>& change);
    // Each hook called outside the hook lock; an unset predicate counts as false.
    bool callShouldBypassKeyboardHandling() const;
    bool callShouldBypassOtherMouseHandling() const;
    bool callIsPracticePanelActive() const;
    bool callShouldBypassGestureAtPoint(platform::Point point) const;

    // Click teach (arming here; the captured click in EventTapManager+ClickTeach.cpp).
    void beginClickTeachCapture();
    void cancelClickTeachCapture();
    bool isClickTeachArmed() const;

    // ---- Shared state readers ----------------------------------------------------------------
    WindowSwitcherSessionGate& windowSwitcherGate() { return windowSwitcherGate_; }
    bool hasActiveAnywhereSession() const;
    std::optional<std::string> activeTargetBundleId() const;
    bool isGestureTracking() const;
    bool hasActivePopUpMenuSnapshot() const;
    bool popUpMenuActive() const { return hasActivePopUpMenuSnapshot(); }
    const EventTapEnvironment& io() const { return io_; }
    InputDeliveryController& delivery() const { return *delivery_; }
    // The current tap's registration (0 before the first).
    std::uint64_t registration() const { return registration_.load(std::memory_order_acquire); }
    std::uint64_t gestureRevision() const;

    void clearActiveTargetBundleId(std::uint64_t ifRevision);
    // A gesture starts (caller holds tapStateLock_): marks it tracked, gives it a new revision
    // with its target's bundle identifier and renews the declared grabs. Returns the revision
    // its notification steps carry.
    std::uint64_t beginTrackedGesture(std::optional<std::string> targetBundleId);
    void setSnapRevision(std::uint64_t revision);
    void setAnywhereSession(std::optional<AnywhereWindowSession> session);
    // Caller holds tapStateLock_.
    void resetGestureState();
    void cancelTeachInspection();
    void cancelPassiveInspections();

    // ---- Main-thread notification (EventTapManager+Notifications.cpp) ------------------------
    // Posts `work` to the main loop; it runs only while this manager exists, its registration is
    // still `registration` (the current one when absent) and delivery is active.
    void performGuardedOnMain(std::function<void(EventTapManager&)> work, std::optional<std::uint64_t> registration = std::nullopt);
    // Calls `body` with the delegate on the main thread (at once when there) while both exist.
    void notifyDelegate(std::function<void(EventTapDelegate&)> body);
    // The gesture steps' main-thread bodies: each is dropped when its revision is no longer current
    // (start and update also need a tracked gesture); the closing ones clear the target bundle.
    void postGestureStarted(std::uint64_t revision, std::optional<std::string> targetBundleId, platform::Point at);
    // The start of a gesture the main thread was not told of at its press, told once the gesture
    // needs it: `startTime` is the press's time on the environment's clock.
    void postLateGestureStart(std::uint64_t revision, std::optional<std::string> targetBundleId, platform::Point at, double startTime);
    // Main thread: the same step run here and now.
    void tellLateGestureStart(std::uint64_t revision, const std::optional<std::string>& targetBundleId, platform::Point at,
                              double startTime);
    // Tap thread: a gesture ends without running anything. The main thread is told only if it
    // was told of the start; otherwise nothing wakes it and the target's name is let go here.
    void closeGestureOnMain(std::uint64_t revision, bool startPosted);
    // Tap thread: the stroke so far. `points` is the stroke's whole list; only what was not sent
    // before is copied (all of it when `pointListGeneration` changed: the list was rewritten). The
    // rule is compared by identity, and copied only when another one is the candidate; it must stay
    // alive while the stroke is tracked.
    void postGestureUpdated(std::uint64_t revision, std::span<const platform::Point> points, std::string_view pattern,
                            const GestureRule* candidateRule, std::uint64_t pointListGeneration = 0);
    void postGestureEnded(std::uint64_t revision, bool targetStillCurrent, std::string pattern, std::optional<GestureRule> matchedRule,
                          std::optional<std::string> targetBundleId);
    void postGestureCancelled(std::uint64_t revision, bool hadMoved);
    void postGestureDismissed(std::uint64_t revision, std::optional<std::uint64_t> registration = std::nullopt);
    // Main thread: hands the newest stroke update to the delegate, at most once a frame (less
    // often while the trail sink draws the stroke, and at once when its pattern or rule changed).
    void deliverPacedGestureUpdate();
    // Any thread, once before strokes are drawn (a later one replaces it for later strokes): the
    // sink that draws the trail on the tap thread; kept alive here.
    void setGestureTrailSink(std::shared_ptr<GestureTrailSink> sink);
    // Main thread: before a stroke's closing step, hands over its update still waiting, if any.
    void flushGestureUpdate(std::uint64_t revision);
    // The switcher pointer mailbox: keeps the newest point; at most one step pending.
    void postSwitcherPointerMove(platform::Point quartzPoint, const UUID& sessionID);
    // The dismissal of everything (recovery, as a guarded step; stop and suspend, as plain calls).
    void postDismissEverything();
    void notifyStopSequence(bool hadMovedPastThreshold, bool wasClickTeachArmed);

    // ---- Declared grabs (EventTapManager+Grabs.cpp) ------------------------------------------
    // What the engine may swallow under a configuration, in its current gesture state.
    platform::DeclaredGrabs declaredGrabs(const AppConfig& config) const;
    // What the configuration alone asks for, and what the open session adds to a declaration.
    static platform::DeclaredGrabs configuredGrabs(const AppConfig& config);
    void addSessionGrabs(platform::DeclaredGrabs& grabs) const;
    // Declares it to the backend when it changed (any thread; takes tapStateLock_).
    void renewDeclaredGrabs();
    // The cheap per-event test: renews only when the configuration or the session state moved.
    void renewDeclaredGrabsIfStale();
    // A session that takes keys opened (any thread; takes tapStateLock_, and the main thread
    // must not hold it): renews the grabs, and on the main thread waits briefly until the server
    // holds them, so that no key pressed after it goes to the window in front.
    void declareGrabsOfOpenedSession();
    // Hears from the backend when the bindings another client holds change, and moves the
    // switcher's factory chord aside when its owner is found (SwitcherChordInForce; main thread).
    void watchContestedKeyGrabs();
    void takeInContestedKeyGrabs();
    // A window of ours opens for typing (main thread, before it shows): until it has the focus
    // and releaseKeysForOpeningWindow is called with the hold's number, every key is taken as the
    // switcher takes them, and one the tap passes waits in the server, with those after it, for
    // the focus to move; the release hands them on to the window that has the focus then. A
    // second hold joins the first (same number). The hold ends by itself `deadlineSeconds` after
    // it began, on the tap's side: a main thread too busy to end it never keeps the keys waiting.
    std::uint64_t holdKeysForOpeningWindow(double deadlineSeconds);
    // Ends hold `hold` if it is the one in force; a hold that ended by its deadline stays ended.
    void releaseKeysForOpeningWindow(std::uint64_t hold);
    bool isHoldingKeysForOpeningWindow() const { return keysHeldForOpeningWindow_.load(std::memory_order_acquire); }

    // ---- Test access -------------------------------------------------------------------------
    std::recursive_mutex& tapStateLockForTesting() const { return tapStateLock_; }
    const InputMouseOwnership& mouseOwnershipForTesting() const { return mouseOwnership_; }
    EventTapGestureState& gestureStateForTesting() { return gesture_; }
    void setTrackingForTesting(bool tracking) { isTracking_.store(tracking, std::memory_order_release); }
    // Runs `change` on the ownership and the feature state under the state lock.
    void withStateForTesting(const std::function<void(InputMouseOwnership&, EventTapGestureState&)>& change);
    // Consulted by the dispatcher before the feature routing (steps 10 to 13); an answer ends the
    // event there. Lets tests stand in for a feature that claims presses.
    using FeatureStandIn = std::function<std::optional<TapDecision>(EventTapManager&, platform::InputEventType, platform::InputEvent&)>;
    void setFeatureStandInForTesting(FeatureStandIn standIn);
    // The mouse ownership, for a stand-in (caller holds the state lock).
    InputMouseOwnership& mouseOwnershipUnderLock() { return mouseOwnership_; }

private:
    EventTapManager(EventTapEnvironment io, std::shared_ptr<InputDeliveryController> delivery);

    // Lifecycle (callers hold tapStateLock_ unless told).
    bool connectOnce();
    std::optional<EventTapConnection> makeConnection(std::uint64_t registration);
    void retireConnection();
    bool rebuildConnection();
    void startWatchdog();
    void watchdogTick(std::uint64_t registration);
    void recoverInput(bool lostStream, bool permitted, double minimumDelay);
    void recoveryTimerFired(std::uint64_t registration, std::uint64_t revision);
    void cancelRecovery();
    void postHealthChange();
    void reconcileWindowSwitcher();
    void stopOnMain();
    void retireFallbackFired(std::uint64_t transition);
    bool deliveryActive() const;
    void startDelivery();
    void stopDelivery();
    void stopSmoothScrolling();
    void logSlowCallback(platform::InputEventType type, double startedAt);
    // Pointer activity for the input-window tracker (no lock taken).
    void notePointerActivity(platform::InputEventType type, const platform::InputEvent& event);

    // ---- Feature handlers, called by the dispatcher with tapStateLock_ held. Each answers what
    // the event does; the least forms pass everything ("not handled").
    // Presses and left clicks (EventTapManager+Presses.cpp).
    TapDecision handleMouseDown(platform::InputEventType type, platform::InputEvent& event, const AppConfig& config);
    TapDecision handleLeftMouseUp(platform::InputEvent& event, const AppConfig& config);
    TapDecision handleLeftMouseDragged(platform::InputEvent& event, const AppConfig& config);
    // While click teaching is armed: its release and its drag (EventTapManager+Presses.cpp).
    TapDecision handleClickTeachRelease(platform::InputEvent& event, const AppConfig& config);
    TapDecision handleClickTeachDrag(platform::InputEvent& event, const AppConfig& config);
    // A left drag moves the watched click (EventTapManager+Presses.cpp).
    void noteWatchedClickMovement(const platform::InputEvent& event);
    // Gesture drag, end and cancellation (EventTapManager+Gesture.cpp).
    TapDecision dragGesture(platform::InputEvent& event);
    TapDecision endGesture(platform::InputEvent& event, bool isRightButton);
    void cancelGesture(std::string_view why = "");
    // Lost mouse-up recovery (EventTapManager+LostMouseUp.cpp).
    void recoverLostMouseUp(std::optional<std::uint32_t> button);
    // Window-anywhere (EventTapManager+Anywhere.cpp).
    TapDecision dragAnywhereSession(platform::InputEvent& event);
    TapDecision endAnywhereSession(platform::InputEvent& event);
    void cancelAnywhereSession();
    // Keys, modifiers and the window switcher (EventTapManager+Keyboard.cpp).
    TapDecision handleKeyEvent(platform::InputEventType type, platform::InputEvent& event, const AppConfig& config);
    void trackSwitcherPointer(const platform::InputEvent& event);
    TapDecision handleSwitcherScroll(platform::InputEvent& event, const AppConfig& config);
    // Corner scroll (EventTapManager+Scroll.cpp): true swallows the wheel event.
    bool handleCornerScroll(platform::InputEvent& event, const GeneralSettings& settings);
    void resetCornerScroll();
    // The parts of the gesture-state reset over the feature state (EventTapManager+GestureState.cpp):
    // `resetTrackingState` runs before the held buttons are suppressed, `resetWindowAndClickState`
    // after.
    void resetTrackingState();
    void resetWindowAndClickState();
    // Feature state the declared grabs depend on (EventTapManager+GestureState.cpp).
    bool isSwitcherOrGestureSessionActive() const;

    // Dispatcher paths (EventTapManager+Dispatch.cpp).
    // The dispatcher's steps: the feedback guard (none goes on with the event) and the routing by type.
    std::optional<TapDecision> guardFeedback(platform::InputEventType type, platform::InputEvent& event, std::optional<std::uint32_t> button,
                                             bool isUp, bool& needsRecovery);
    TapDecision routeByType(platform::InputEventType type, platform::InputEvent& event, const AppConfig& config);
    TapDecision pointerMovePath(platform::InputEvent& event, const AppConfig& config);
    TapDecision scrollPath(platform::InputEvent& event, const AppConfig& config);
    bool isOwnEvent(platform::InputEventType type, const platform::InputEvent& event) const;
    // The front application's exclusion policy, cached for the configuration and front process.
    std::optional<AppExclusionPolicy> frontExclusionPolicy();
    // The policy of the application under the pointer, cached for the window under it.
    std::optional<AppExclusionPolicy> pointerExclusionPolicy(const platform::InputEvent& event);
    // The operation the ownership re-check reads the physical button with.
    const std::function<bool(std::uint32_t)>& buttonPressedCheck() const;

    // ---- State ---------------------------------------------------------------------------------
    const EventTapEnvironment io_;
    const std::shared_ptr<InputDeliveryController> delivery_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<EventTapDelegate> delegate_;

    WindowSwitcherSessionGate windowSwitcherGate_;

    mutable std::recursive_mutex tapStateLock_;
    // T: lifecycle.
    bool lastTapStartFailed_ = false;
    bool isSystemSuspended_ = false;
    bool isRecovering_ = false;
    int recoveryCount_ = 0;
    WindowFocusTimer recoveryTimer_;
    std::uint64_t recoveryRevision_ = 0;
    InputRecoveryBackoff recoveryBackoff_;
    int consecutiveEnableFailures_ = 0;
    InputFeedbackGuard feedbackGuard_;
    bool isClickTeachArmed_ = false;
    std::atomic<bool> keysHeldForOpeningWindow_{false};
    // The hold for an opening window in force (0: none), its deadline; never taken under T.
    std::mutex openingHoldLock_;
    std::uint64_t openingHold_ = 0;
    std::uint64_t openingHolds_ = 0;
    WindowFocusTimer openingHoldDeadline_;
    std::optional<EventTapConnection> connection_;
    // Written under T; read without it by the main-thread steps.
    std::atomic<std::uint64_t> registration_{0};
    std::uint64_t transition_ = 0;
    InputMouseOwnership mouseOwnership_;
    WindowFocusTimer watchdogTimer_;
    WindowFocusTimer retireFallbackTimer_;
    // T: the feature state; isTracking_ is also read by the main-thread steps.
    EventTapGestureState gesture_;
    std::atomic<bool> isTracking_{false};
    // The stroke update mailbox. The tap thread sends only what changed since its last record:
    // the points appended, and the pattern and the candidate rule when they changed. The main thread
    // folds every record it takes, in order, into the stroke it presents, so keeping only the newest
    // record loses nothing: a record not yet taken when the next is due is taken back by the tap
    // thread and extended. The tap thread swaps records in without waiting and wakes the main thread
    // only when no delivery is scheduled; the main thread delivers at most once a frame. Records are
    // handed back for reuse, so a steady stroke allocates nothing per update.
    struct PendingGestureUpdate {
        std::uint64_t registration = 0;
        std::uint64_t revision = 0;
        // Whether `points` begins the stroke's list (a new stroke, or a list rewritten) instead of
        // continuing it; `firstIndex` is the position of its first point in the stroke's list.
        bool restartsPoints = false;
        std::size_t firstIndex = 0;
        std::vector<platform::Point> points;
        bool patternChanged = false;
        std::string pattern;
        bool candidateRuleChanged = false;
        std::optional<GestureRule> candidateRule;
        // Empties it for reuse; the storage stays.
        void clear();
    };
    class GestureUpdateSlot {
    public:
        GestureUpdateSlot() = default;
        GestureUpdateSlot(const GestureUpdateSlot&) = delete;
        GestureUpdateSlot& operator=(const GestureUpdateSlot&) = delete;
        ~GestureUpdateSlot() { delete slot_.exchange(nullptr); }
        std::unique_ptr<PendingGestureUpdate> exchange(std::unique_ptr<PendingGestureUpdate> next) {
            return std::unique_ptr<PendingGestureUpdate>(slot_.exchange(next.release(), std::memory_order_seq_cst));
        }
        bool empty() const { return slot_.load(std::memory_order_seq_cst) == nullptr; }

    private:
        std::atomic<PendingGestureUpdate*> slot_{nullptr};
    };
    GestureUpdateSlot gestureUpdateSlot_;
    // A record the main thread has folded in, emptied, for the tap thread to fill again.
    GestureUpdateSlot spareGestureUpdate_;
    // Set from the post that wakes the main thread until the main thread finds nothing newer.
    std::atomic<bool> gestureUpdateScheduled_{false};
    // Set by the main thread when a record did not continue the list it holds: the next record
    // carries the whole list again.
    std::atomic<bool> gestureUpdateRestartWanted_{false};
    // T: what the records sent so far told of the current stroke.
    struct SentGestureUpdate {
        std::uint64_t revision = 0;
        std::uint64_t pointListGeneration = 0;
        std::size_t pointCount = 0;
        std::string pattern;
        const GestureRule* candidateRule = nullptr;
    };
    SentGestureUpdate sentGestureUpdate_;
    // M: the stroke as the records told it, and whether the delegate has yet to see its newest state.
    struct PresentedGestureUpdate {
        std::uint64_t registration = 0;
        std::uint64_t revision = 0;
        std::vector<platform::Point> points;
        std::string pattern;
        std::optional<GestureRule> candidateRule;
        bool undelivered = false;
    };
    PresentedGestureUpdate presentedGestureUpdate_;
    // M: takes the waiting record, if any, folds it into the presented stroke and hands it back
    // for reuse; whether there was one.
    bool absorbGestureUpdate();
    // M: whether the presented stroke is still the current stroke of the current tap.
    bool presentedGestureUpdateIsCurrent() const;
    // M: hands the presented stroke to the delegate.
    void deliverPresentedGestureUpdate();
    // M: paces deliveries to one a frame while updates keep coming.
    WindowFocusTimer gestureUpdateFrameTimer_;
    // M: the stroke whose records were last delivered (its first delivery may hand it to the sink).
    std::uint64_t deliveredGestureRevision_ = 0;
    // The trail sink (read by the tap thread; every one set is kept until the end), and the stroke
    // it last drew (tap thread writes, main thread reads).
    std::vector<std::shared_ptr<GestureTrailSink>> trailSinks_;
    std::atomic<GestureTrailSink*> trailSink_{nullptr};
    std::atomic<std::uint64_t> trailSinkRevision_{0};
    // Revisions are counters: equal only to themselves, never reused.
    std::uint64_t nextRevision_ = 0;
    std::uint64_t newRevision() { return ++nextRevision_; }

    // H: the application hooks.
    mutable std::mutex hookLock_;
    Predicate shouldBypassKeyboardHandling_;
    Predicate shouldBypassOtherMouseHandling_;
    Predicate isPracticePanelActive_;
    PointPredicate shouldBypassGestureAtPoint_;
    EmergencyHandler onEmergencyShortcutTriggered_;

    // A: the current gesture's identity and its target's bundle identifier.
    mutable std::mutex activeTargetBundleLock_;
    std::optional<std::string> activeTargetBundleId_;
    std::uint64_t gestureRevision_ = 0;

    // S: the pending snap.
    mutable std::mutex snapStateLock_;
    std::optional<SnapZone> pendingSnapZone_;
    std::optional<platform::Rect> pendingSnapFrame_;
    std::uint64_t snapRevision_ = 0;

    // W: the switcher pointer mailbox.
    mutable std::mutex windowSwitcherPointerLock_;
    bool windowSwitcherPointerMovePending_ = false;
    bool wasPointerInsideSwitcherHUD_ = false;
    platform::Point latestWindowSwitcherPointerQuartz_;
    std::optional<UUID> latestWindowSwitcherPointerSessionID_;

    // F: read by the tap callback without the state lock.
    std::atomic<bool> hasActiveAnywhereSession_{false};

    // T: the front policy cache (frontExclusionPolicy).
    std::shared_ptr<const AppConfig> frontPolicyConfig_;
    std::int32_t frontPolicyPID_ = -1;
    std::optional<AppExclusionPolicy> frontPolicy_;
    // T: the configuration snapshot of the event being dispatched (also the policy cache's key).
    std::shared_ptr<const AppConfig> dispatchConfig_;
    std::shared_ptr<const AppConfig> pointerPolicyConfig_;
    std::int64_t pointerPolicyWindow_ = -1;
    std::optional<AppExclusionPolicy> pointerPolicy_;

    // T: the last declaration handed to the backend, and what it was derived from.
    std::optional<platform::DeclaredGrabs> declaredGrabs_;
    std::shared_ptr<const AppConfig> grabsConfig_;
    // configuredGrabs of this configuration.
    std::shared_ptr<const AppConfig> configuredGrabsFor_;
    WindowSwitcherPrimaryModifier configuredGrabsChord_ = WindowSwitcherPrimaryModifier::option;
    platform::DeclaredGrabs configuredGrabs_;
    bool grabsSessionActive_ = false;
    bool grabsInterpolating_ = false;

    FeatureStandIn featureStandIn_;
    // Renews the declared grabs when the configuration is published.
    platform::NotificationCenter::Token configObserver_;

    // ---- Presses, gestures and windows (tap2) ---------------------------------------------------
    // Tap thread under tapStateLock_ unless a comment says otherwise.
    // The main thread makes the trail's window at the first start it is told of: the first
    // gesture that shows something is told of at its press, so that the making does not hold
    // back the first frame of a stroke.
    bool shownStartToldAtPress_ = false;
    // Presses (EventTapManager+Presses.cpp).
    TapDecision handleRightMouseDown(platform::InputEvent& event, const AppConfig& config);
    TapDecision handleLeftMouseDown(platform::InputEvent& event, const AppConfig& config);
    TapDecision handleOtherMouseDown(platform::InputEvent& event, const AppConfig& config);
    TapDecision watchLeftClick(platform::InputEvent& event, const AppConfig& config, bool inBand, bool popUp, bool isOwn);
    bool webCanvasBypasses(platform::Point location, const AppConfig& config);
    // The own-window test: whether the event is on one of our windows, and the rule that decided.
    std::pair<bool, std::string> isOwnWindowEvent(const platform::InputEvent& event);
    bool isInMenuBarBand(platform::Point point);
    // Submits an action for the target captured at the point (the front window without a point).
    bool submitTapAction(const ActionModel& action, std::optional<platform::Point> point, std::vector<platform::Point> points,
                         AppExclusionFeature feature, std::function<bool()> validity);
    bool frontPolicyDisables(AppExclusionFeature feature, const AppConfig& config);
    void clearWatchedClick(bool landedOnShellChrome);
    void clearPassiveClickState();
    // Gesture start, timers and binding checks (EventTapManager+Gesture.cpp).
    // Another process released the button of the held gesture (the gesture ends or is cancelled
    // by it): written to the log, rate-limited.
    void noteForeignReleaseOfHeldGesture(std::uint32_t button, std::int64_t sourcePID);
    // A trigger press left to the client that had it before the tap: written to the log, rate-limited.
    void noteUnswallowableTrigger(platform::Point location);
    TapDecision startGesture(platform::InputEvent& event, std::optional<std::int64_t> sideButton,
                             std::optional<ActionModel> sideAction, const AppConfig& config);
    // What one press learned of the front application, kept for its later checks: the front
    // process read once, and its policy for the identifier it was worked out for.
    struct FrontExclusion {
        std::optional<EventTapProcessInfo> info;
        std::optional<std::optional<std::string>> id;
        std::optional<AppExclusionPolicy> policy;
    };
    AppExclusionPolicy exclusionPolicy(const std::optional<std::string>& bundleId, const InputDeliveryTarget* target,
                                       const AppConfig& config, FrontExclusion* seen = nullptr);
    AppExclusionPolicy exclusionPolicyAt(platform::Point point, const AppConfig& config);
    void gestureWatchdogFired(std::uint64_t revision);
    void rightClickHoldMenuFired(std::uint64_t revision, platform::Point startPoint);
    // Main thread: a press that shows something was held past the presentation delay with the
    // main thread not yet told of it.
    void gesturePresentationDue(std::uint64_t revision, std::uint64_t registration);
    // Tap thread: tells the main thread of the tracked gesture's start now, dated from its press,
    // if it was not told yet (the stroke's first record is about to go out).
    void tellStartBeforeFirstRecord();
    // Tap thread, as a gesture ends: drops an unfired presentation or Escape timer, with its
    // deadline.
    void dropPresentationTimer();
    // Main thread: a press was held still past the Escape delay without its gesture taking Escape.
    void gestureEscapeDue(std::uint64_t revision);
    // Under tapStateLock_: the tracked gesture takes Escape from here on, and the grabs say so.
    void takeEscapeForGesture();
    void clearGestureTracking(bool resetRecognizers = true);
    std::function<bool()> gestureBindingCheck(std::optional<std::int64_t> sideButton, TriggerButtonType pressTrigger,
                                              std::optional<GestureRule> matched, std::optional<std::string> bundle) const;
    std::function<bool()> sideButtonBindingCheck(std::int64_t sideButton, std::optional<ActionModel> sideAction) const;
    void postGestureEndStep(std::uint64_t revision, std::optional<InputDeliveryTarget> target, std::function<bool()> binding,
                            std::string pattern, std::optional<GestureRule> matched, std::optional<std::string> bundle);
    // Window snapping while dragging (EventTapManager+Snap.cpp).
    void trackWindowDrag(const platform::InputEvent& event);
    void updateSnapPreview(platform::Point point, platform::EventFlags flags);
    void dismissSnapPreview();
    void commitSnap(platform::Point point);
    void commitSnapNow(InputDeliveryTarget target, WindowActionType action, platform::Point point);
    void resetWindowDragTracking();
    void clearPendingSnap();
    std::optional<SnapZone> pendingSnapZone() const;
    // Window-anywhere press and session (EventTapManager+Anywhere.cpp). A start answers nothing
    // when the feature does not apply at the press.
    struct AnywhereTarget {
        InputDeliveryTarget target;
        std::uint32_t window = 0;
        std::int32_t pid = 0;
        platform::Rect frame;
    };
    std::optional<AnywhereTarget> anywhereTarget(platform::Point point, const AppConfig& config);
    std::optional<TapDecision> startAnywhereResize(platform::InputEvent& event, const AppConfig& config, bool usingShiftLeft,
                                                   std::uint32_t button);
    std::optional<TapDecision> startAnywhereMove(platform::InputEvent& event, const AppConfig& config);
    void beginAnywhereSession(const platform::InputEvent& event, const AppConfig& config, AnywhereTarget found, std::uint32_t button,
                              AnywhereSessionMode mode);
    void abortAnywhereSession();
    std::vector<platform::Rect> anywhereDisplayFrames();
    // Keys (EventTapManager+Keyboard.cpp).
    TapDecision handleKeyDown(platform::InputEvent& event, const AppConfig& config);
    TapDecision handleFlagsChanged(platform::InputEvent& event);
    TapDecision handleSwitcherPress(platform::InputEventType type, platform::InputEvent& event);
    std::optional<WindowActionType> windowShortcutAction(const platform::InputEvent& event);
    bool frontClosesTabs(bool plainCommandW);
    void followUpWindowClose();
    void observeShortcutKey(const platform::InputEvent& event, const GeneralSettings& general);
    // Passive click inspection and click teaching (EventTapManager+ElementReading.cpp).
    struct PassiveInspectionTarget {
        bool refused = false;
        std::optional<WindowClickHint> hint;
        // The window the hint is of, where known.
        std::optional<platform::WindowID> window;
    };
    PassiveInspectionTarget passiveInspectionTarget(platform::Point point);
    // `pressedAt`: the press's time on the clock of the press events (for a read begun at a
    // release, the release's).
    void startPassiveInspection(platform::Point point, bool deliverWhenReady, double pressedAt);
    void finishPassiveClick(platform::Point point, double releasedAt);
    void completePassiveInspection(const std::shared_ptr<PassiveInspectOperation>& op, std::optional<PassiveClickAction> result);
    void assistFocusAfterWindowClose(const std::optional<PassiveClickAction>& click, std::uint64_t token, platform::Point point);
    std::optional<PassiveClickAction> activePassiveResult() const;
    // Whether the last click's read is still running or queued (what it pressed is not known yet).
    bool isActivePassiveReadPending() const;
    // Drops the current press's read; a released click's read goes on to its end, as do those of
    // the clicks released before it.
    void setAsideActivePassiveInspection();
    void reportPassiveClick(platform::Point point, std::optional<PassiveClickAction> click);
    void startClickTeachInspection(platform::Point point);
    void finishClickTeach();
    void completeClickTeachInspection(std::uint64_t token, std::optional<CapturedClickAction> element, platform::Point point);
};

} // namespace morvane
