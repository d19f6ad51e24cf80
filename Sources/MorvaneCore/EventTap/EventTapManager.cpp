/*
 * Builds and tears down the input engine's service object, stores its delegate and application
 * hooks, arms click teaching, and keeps the identity of the current gesture. Construction goes
 * through `create`, which registers the configuration observer once a shared owner exists; from
 * then on, published configuration changes renew the declared grabs. Gesture state changes under
 * `tapStateLock_`, with the small locks taken briefly inside it. Each gesture gets a fresh
 * revision number, so work queued for an earlier one can be recognised as stale. Hooks are copied
 * out under their own lock and called after it is released.
 */
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Windows/OverlayCatalogs.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane {

const std::unordered_set<std::string>& EventTapManager::screenshotToolBundleIdentifiers() {
    return ScreenshotToolCatalog::bundleIdentifiers();
}

const std::unordered_set<std::string>& EventTapManager::chatApplicationBundleIdentifiers() {
    // Built once, on the first call, and then shared, so callers may keep the reference. Lookup is
    // by whole string: an identifier that merely starts with one of these is not found.
    static const std::unordered_set<std::string> identifiers{
        "com.tencent.xinWeChat", "com.tencent.WeWorkMac", "com.tencent.qq",        "com.electron.lark",
        "com.bytedance.lark",    "com.bytedance.feishu",  "com.alibaba.DingTalkMac"};
    return identifiers;
}

EventTapManager& EventTapManager::shared() {
    // A function-local static makes the first call build the manager exactly once, even when
    // several threads arrive together.
    static auto* instance = [] {
        // The shared delivery controller lives for the process; the manager only borrows it.
        std::shared_ptr<InputDeliveryController> delivery(std::shared_ptr<void>{}, &InputDeliveryController::shared());
        auto created = create(EventTapEnvironment::live(), std::move(delivery));
        // The owning pointer sits on the heap and is not deleted, so static destruction at exit
        // does not run the manager's destructor.
        return new std::shared_ptr<EventTapManager>(std::move(created));
    }();
    return **instance;
}

std::shared_ptr<EventTapManager> EventTapManager::create(EventTapEnvironment io, std::shared_ptr<InputDeliveryController> delivery) {
    // The constructor is private, so `std::make_shared` could not reach it; `new` inside this
    // static member can.
    auto manager = std::shared_ptr<EventTapManager>(new EventTapManager(std::move(io), std::move(delivery)));
    // The observer holds only a weak reference. A strong one would keep the manager alive through
    // its own registration, and the destructor that removes the observer would never run.
    std::weak_ptr<EventTapManager> weak = manager;
    manager->configObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ConfigManager::configChangedNotification), std::nullopt, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->renewDeclaredGrabs();
        });
    return manager;
}

EventTapManager::EventTapManager(EventTapEnvironment io, std::shared_ptr<InputDeliveryController> delivery)
    : io_(std::move(io)), delivery_(std::move(delivery)) {
    // Without a process-ID operation in the environment, the guard's own PID is 0.
    feedbackGuard_.ownPID = io_.ownProcessID ? io_.ownProcessID() : 0;
    // One counter feeds all five values. It starts at 0, so a new manager holds 1 for the
    // registration, 2 for the transition, 3 for recovery, 4 for the gesture and 5 for the snap; a
    // number issued for one purpose never equals one issued for another.
    registration_.store(newRevision(), std::memory_order_release);
    transition_ = newRevision();
    recoveryRevision_ = newRevision();
    gestureRevision_ = newRevision();
    snapRevision_ = newRevision();
    // The gate lives and dies with the manager, and is shared only once it exists.
    windowSwitcherGate_.setOnSessionOpened([this] { declareGrabsOfOpenedSession(); });
}

EventTapManager::~EventTapManager() {
    platform::NotificationCenter::defaultCenter().removeObserver(configObserver_);
    // Only managers made for tests go away; the shared one lives for the process.
    std::optional<EventTapConnection> connection;
    {
        std::lock_guard guard(tapStateLock_);
        delivery_->stop();
        watchdogTimer_.invalidate();
        gesture_.gestureTimeoutTimer.invalidate();
        gestureUpdateFrameTimer_.invalidate();
        gesture_.rightClickHoldMenuTimer.invalidate();
        retireFallbackTimer_.invalidate();
        recoveryTimer_.invalidate();
        gesture_.snapCommitTimer.invalidate();
        // The connection is taken out under the lock but invalidated after the lock is released,
        // so its callback does not run while this thread holds `tapStateLock_`.
        connection = std::move(connection_);
        // Moving from an optional leaves it engaged, so the reset is what actually empties the
        // member.
        connection_.reset();
    }
    if (connection && connection->invalidate) connection->invalidate();
}

// ---- Delegate ---------------------------------------------------------------------------------

std::shared_ptr<EventTapDelegate> EventTapManager::delegate() const {
    std::lock_guard guard(delegateLock_);
    // The caller receives a strong reference, which keeps the delegate alive for the length of its
    // call, or null once the delegate is gone.
    return delegate_.lock();
}

void EventTapManager::setDelegate(const std::shared_ptr<EventTapDelegate>& delegate) {
    std::lock_guard guard(delegateLock_);
    delegate_ = delegate;
}

// ---- Hooks --------------------------------------------------------------------------------------

#define MORVANE_EVENT_TAP_HOOK(Type, Name, Setter, Modifier, field)                                     \
    EventTapManager::Type EventTapManager::Name() const {                                             \
        std::lock_guard guard(hookLock_);                                                             \
        return field;                                                                                 \
    }                                                                                                 \
    void EventTapManager::Setter(Type hook) {                                                         \
        Type previous;                                                                                \
        {                                                                                             \
            std::lock_guard guard(hookLock_);                                                         \
            previous = std::exchange(field, std::move(hook));                                         \
        }                                                                                             \
    }                                                                                                 \
    void EventTapManager::Modifier(const std::function<void(Type&)>& change) {                        \
        Type previous;                                                                                \
        {                                                                                             \
            std::lock_guard guard(hookLock_);                                                         \
            previous = field;                                                                         \
            change(field);                                                                            \
        }                                                                                             \
    }

// Each expansion makes a getter that returns a copy, a setter and a modifier. In the last two,
// `previous` is declared outside the locked block, so the old closure's captures are released
// after `hookLock_` is free. A modifier's `change` runs with that lock held, and the mutex is not
// recursive: it must not call these accessors on the same manager.
MORVANE_EVENT_TAP_HOOK(Predicate, shouldBypassKeyboardHandling, setShouldBypassKeyboardHandling, modifyShouldBypassKeyboardHandling,
                       shouldBypassKeyboardHandling_)
MORVANE_EVENT_TAP_HOOK(Predicate, shouldBypassOtherMouseHandling, setShouldBypassOtherMouseHandling,
                       modifyShouldBypassOtherMouseHandling, shouldBypassOtherMouseHandling_)
MORVANE_EVENT_TAP_HOOK(Predicate, isPracticePanelActive, setIsPracticePanelActive, modifyIsPracticePanelActive, isPracticePanelActive_)
MORVANE_EVENT_TAP_HOOK(PointPredicate, shouldBypassGestureAtPoint, setShouldBypassGestureAtPoint, modifyShouldBypassGestureAtPoint,
                       shouldBypassGestureAtPoint_)
MORVANE_EVENT_TAP_HOOK(EmergencyHandler, onEmergencyShortcutTriggered, setOnEmergencyShortcutTriggered,
                       modifyOnEmergencyShortcutTriggered, onEmergencyShortcutTriggered_)

#undef MORVANE_EVENT_TAP_HOOK

bool EventTapManager::callShouldBypassKeyboardHandling() const {
    // The local copy keeps the closure alive while it runs, even if another thread replaces the
    // hook meanwhile, and lets the hook itself call the setters without deadlock.
    const auto hook = shouldBypassKeyboardHandling();
    return hook && hook();
}

bool EventTapManager::callShouldBypassOtherMouseHandling() const {
    const auto hook = shouldBypassOtherMouseHandling();
    return hook && hook();
}

bool EventTapManager::callIsPracticePanelActive() const {
    const auto hook = isPracticePanelActive();
    return hook && hook();
}

bool EventTapManager::callShouldBypassGestureAtPoint(platform::Point point) const {
    const auto hook = shouldBypassGestureAtPoint();
    return hook && hook(point);
}

// ---- Click teach --------------------------------------------------------------------------------

void EventTapManager::beginClickTeachCapture() {
    // Carries the outcome out of the locked block, because the grab declaration below may wait on
    // the main thread and must not do so with the state lock held.
    bool armed = false;
    {
        std::lock_guard guard(tapStateLock_);
        if (deliveryActive()) {
            isClickTeachArmed_ = true;
            // A press taken before (by an earlier arming, since cancelled) is not this capture's.
            gesture_.teachTarget.reset();
            gesture_.clickTeachHasMoved = false;
            gesture_.clickTeachStartPoint = {};
            cancelTeachInspection();
            armed = true;
        }
    }
    // Its banner does not take the keyboard: the engine takes Escape, from the first press.
    if (armed) {
        declareGrabsOfOpenedSession();
        return;
    }
    // Not listening: nothing is armed, and the application hears so.
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    // `performGuardedOnMain` would drop this message, since it runs work only while delivery is
    // active and this path is taken when it is not. The message therefore makes its own checks:
    // the manager must still exist, and no later call may have armed the capture in the meantime.
    auto tell = [weak] {
        auto self = weak.lock();
        if (!self || self->isClickTeachArmed()) return;
        self->notifyDelegate([](EventTapDelegate& delegate) { delegate.clickTeachDidCancel(); });
    };
    // On the main thread the delegate hears of the cancellation before this method returns; from
    // another thread it hears later, through the environment.
    if (platform::MainLoop::isMainThread()) {
        tell();
    } else {
        io_.ui(std::move(tell));
    }
}

void EventTapManager::cancelClickTeachCapture() {
    std::lock_guard guard(tapStateLock_);
    // Cancelling when nothing is armed is silent, so two cancels in a row give the delegate one
    // call.
    if (!isClickTeachArmed_) return;
    isClickTeachArmed_ = false;
    gesture_.teachTarget.reset();
    gesture_.clickTeachHasMoved = false;
    cancelTeachInspection();
    // The notice is posted instead of called here because the state lock is still held.
    performGuardedOnMain([](EventTapManager& self) {
        self.notifyDelegate([](EventTapDelegate& delegate) { delegate.clickTeachDidCancel(); });
    });
}

bool EventTapManager::isClickTeachArmed() const {
    std::lock_guard guard(tapStateLock_);
    return isClickTeachArmed_;
}

// ---- Small readers and writers ------------------------------------------------------------------

bool EventTapManager::hasActiveAnywhereSession() const { return hasActiveAnywhereSession_.load(std::memory_order_acquire); }

std::optional<std::string> EventTapManager::activeTargetBundleId() const {
    std::lock_guard guard(activeTargetBundleLock_);
    return activeTargetBundleId_;
}

std::uint64_t EventTapManager::gestureRevision() const {
    std::lock_guard guard(activeTargetBundleLock_);
    return gestureRevision_;
}

bool EventTapManager::isGestureTracking() const {
    // The flag is atomic, but taking the state lock makes the reader wait for an event in dispatch
    // on another thread, so it does not see a gesture half started or half reset.
    std::lock_guard guard(tapStateLock_);
    return isTracking_.load(std::memory_order_acquire);
}

bool EventTapManager::hasActivePopUpMenuSnapshot() const { return io_.popUpMenuActive && io_.popUpMenuActive(); }

void EventTapManager::clearActiveTargetBundleId(std::uint64_t ifRevision) {
    std::lock_guard guard(activeTargetBundleLock_);
    // A late clean-up must not erase a newer gesture's target. If gesture 7 ends and gesture 8
    // begins before the clean-up for 7 runs, the comparison of 8 with 7 fails and the identifier
    // stays.
    if (gestureRevision_ == ifRevision) activeTargetBundleId_.reset();
}

std::uint64_t EventTapManager::beginTrackedGesture(std::optional<std::string> targetBundleId) {
    std::lock_guard guard(tapStateLock_);
    // `newRevision` increments a plain integer, so it relies on the state lock held here.
    const std::uint64_t revision = newRevision();
    {
        // Revision and identifier change in one hold, so no reader of this lock can pair the new
        // revision with the old target.
        std::lock_guard target(activeTargetBundleLock_);
        gestureRevision_ = revision;
        activeTargetBundleId_ = std::move(targetBundleId);
    }
    isTracking_.store(true, std::memory_order_release);
    // Comes after the tracking flag is set, because the declaration depends on the current gesture
    // state. The call takes `tapStateLock_` again, which works because that mutex is recursive.
    renewDeclaredGrabs();
    return revision;
}

void EventTapManager::setSnapRevision(std::uint64_t revision) {
    std::lock_guard guard(snapStateLock_);
    snapRevision_ = revision;
}

void EventTapManager::setAnywhereSession(std::optional<AnywhereWindowSession> session) {
    std::lock_guard guard(tapStateLock_);
    const bool present = session.has_value();
    gesture_.anywhereSession = std::move(session);
    // Published in the same hold as the session itself, so the tap callback can test for a session
    // without taking the state lock.
    hasActiveAnywhereSession_.store(present, std::memory_order_release);
}

void EventTapManager::withStateForTesting(const std::function<void(InputMouseOwnership&, EventTapGestureState&)>& change) {
    std::lock_guard guard(tapStateLock_);
    change(mouseOwnership_, gesture_);
}

void EventTapManager::setFeatureStandInForTesting(FeatureStandIn standIn) {
    std::lock_guard guard(tapStateLock_);
    featureStandIn_ = std::move(standIn);
}

// ---- Gesture-state reset ------------------------------------------------------------------------

void EventTapManager::resetGestureState() {
    std::lock_guard guard(tapStateLock_);
    windowSwitcherGate_.resetAll();

    gesture_.windowSwitcherMomentumSuppressionUntil = 0;
    {
        // The mailbox is emptied as a whole: clearing the pending mark lets the next pointer move
        // post a step again, and without a session ID no old point stays tied to a closed
        // switcher. The block ends before the target lock is taken, so the two small locks are not
        // nested.
        std::lock_guard pointer(windowSwitcherPointerLock_);
        windowSwitcherPointerMovePending_ = false;
        wasPointerInsideSwitcherHUD_ = false;
        latestWindowSwitcherPointerSessionID_.reset();
    }

    resetCornerScroll();
    {
        // A new revision, not just a cleared target, is what retires steps already posted. If the
        // gesture was 12 and the reset draws 13, a queued update carrying 12 no longer matches and
        // is dropped.
        const std::uint64_t revision = newRevision();
        std::lock_guard target(activeTargetBundleLock_);
        gestureRevision_ = revision;
        activeTargetBundleId_.reset();
    }

    isTracking_.store(false, std::memory_order_release);
    resetTrackingState();

    // Their releases must still be swallowed.
    mouseOwnership_.suppressHeldButtons(io_.now());

    resetWindowAndClickState();
    isClickTeachArmed_ = false;
    cancelTeachInspection();
    cancelPassiveInspections();
    // Must stay last: the grabs are worked out from the state cleared above, and an earlier call
    // could still declare keys or buttons for a session that is ending.
    renewDeclaredGrabs();
}

} // namespace morvane
