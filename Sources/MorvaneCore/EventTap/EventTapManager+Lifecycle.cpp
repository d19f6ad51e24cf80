#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morvane {

namespace {
constexpr std::string_view category = "EventTap";
constexpr double slowCallbackSeconds = 0.018;
constexpr double retireFallbackSeconds = 30.0;
constexpr double dispatcherRecoveryMinimumDelay = 2.0;

std::string boolText(bool value) { return value ? "true" : "false"; }
} // namespace

// ---- Delivery and small helpers ---------------------------------------------------------------

bool EventTapManager::deliveryActive() const { return delivery_->isActive(); }
void EventTapManager::startDelivery() { delivery_->start(); }
void EventTapManager::stopDelivery() { delivery_->stop(); }
void EventTapManager::stopSmoothScrolling() { MouseScrollEnhancer::shared().stopInterpolation(); }

void EventTapManager::postHealthChange() {
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.ui([weak] {
        if (auto self = weak.lock(); self && self->io_.healthChanged) self->io_.healthChanged();
    });
}

void EventTapManager::cancelRecovery() {
    recoveryRevision_ = newRevision();
    recoveryTimer_.invalidate();
    isRecovering_ = false;
    consecutiveEnableFailures_ = 0;
}

// ---- Starting -----------------------------------------------------------------------------------

bool EventTapManager::start() {
    if (!platform::MainLoop::isMainThread()) return false;
    if (deliveryActive()) return true;
    if (!io_.permitted()) return false;
    {
        std::lock_guard guard(tapStateLock_);
        if (!connectOnce()) return false;
    }
    if (!RuntimeStorage::isTestProcess()) {
        // Another gesture tool holding the same button fights over its events: say so in the log,
        // off the main thread and the tap thread.
        const auto trigger = io_.config()->general.triggerButton;
        const auto ownPid = static_cast<std::int32_t>(feedbackGuard_.ownPID);
        platform::GlobalPool::userInitiated().async([trigger, ownPid] {
            const auto conflicts = GestureConflictDetector::shared().detectRunningConflicts(trigger, ownPid);
            if (conflicts.empty()) return;
            FenroLog::warning(category, "检测到同类手势/鼠标工具正在运行: " + GestureConflictDetector::formattedAppNames(conflicts) +
                                            "，可能产生事件抢占或拦截冲突");
        });
    }
    return true;
}

std::optional<EventTapConnection> EventTapManager::makeConnection(std::uint64_t registration) {
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    return io_.connect([weak, registration](platform::InputEventType type, platform::InputEvent& event) {
        auto self = weak.lock();
        if (!self) return TapDecision::pass;
        return self->handleEvent(type, event, registration);
    });
}

bool EventTapManager::connectOnce() {
    if (deliveryActive()) return true;
    cancelRecovery();
    feedbackGuard_.resetBuckets();
    const std::uint64_t transition = transition_ = newRevision();
    retireConnection();
    if (transition_ != transition || deliveryActive()) return deliveryActive();

    resetGestureState();
    startDelivery();
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    auto connection = makeConnection(registration);
    if (!connection) {
        if (transition_ == transition && registration_.load() == registration) {
            lastTapStartFailed_ = true;
            FenroLog::warning(category, "XInput 2 事件 Tap 创建失败（可能缺少输入监听权限），事件监听未启动");
            stopDelivery();
            return false;
        }
        return deliveryActive();
    }
    if (transition_ != transition || registration_.load() != registration || !deliveryActive()) {
        if (connection->invalidate) connection->invalidate();
        return deliveryActive();
    }
    connection_ = std::move(connection);
    connection_->enable(true);
    lastTapStartFailed_ = !connection_->enabled();
    // The devices are read now, in the background, so that the first moves and wheel turns
    // already know whether they come from an external mouse (the state reset above forgot them).
    PointerDeviceIdentityCache::shared().primeIfNeeded();
    reconcileWindowSwitcher();
    postHealthChange();
    watchContestedKeyGrabs();
    renewDeclaredGrabs();
    if (transition_ == transition && registration_.load() == registration && deliveryActive()) startWatchdog();
    return deliveryActive();
}

void EventTapManager::retireConnection() {
    retireFallbackTimer_.invalidate();
    auto taken = std::move(connection_);
    connection_.reset();
    registration_.store(newRevision(), std::memory_order_release);
    if (taken && taken->invalidate) taken->invalidate();
}

void EventTapManager::reconcileWindowSwitcher() {
    // A hold session whose modifier was released while no tap listened is committed by the
    // keyboard routing's gate once it can read the modifier state; the gate's least form keeps
    // no hold modifier that could have been released unseen.
}

// ---- Watchdog -----------------------------------------------------------------------------------

void EventTapManager::startWatchdog() {
    watchdogTimer_.invalidate();
    const std::uint64_t registration = registration_.load();
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    auto timer = io_.watchdog([weak, registration] {
        if (auto self = weak.lock()) self->watchdogTick(registration);
    });
    if (deliveryActive() && registration_.load() == registration) {
        watchdogTimer_ = std::move(timer);
    } else {
        timer.invalidate();
    }
}

void EventTapManager::watchdogTick(std::uint64_t registration) {
    auto stillCurrent = [&] {
        return deliveryActive() && !isSystemSuspended_ && registration_.load() == registration && connection_.has_value();
    };
    {
        std::lock_guard guard(tapStateLock_);
        if (!stillCurrent()) return;
    }
    const bool permitted = io_.permitted();
    std::lock_guard guard(tapStateLock_);
    if (!stillCurrent()) return;
    if (permitted && !connection_->enabled() && !isRecovering_) {
        recoverInput(true, true, 0);
    } else if (!permitted) {
        postHealthChange();
    }
}

// ---- The handler ----------------------------------------------------------------------------------

TapDecision EventTapManager::handleEvent(platform::InputEventType type, platform::InputEvent& event,
                                         std::optional<std::uint64_t> registration) {
    const double startedAt = io_.now();
    notePointerActivity(type, event);
    if ((type == platform::InputEventType::tapDisabledByTimeout || type == platform::InputEventType::tapDisabledByUserInput) &&
        io_.inputSourceLost && io_.inputSourceLost()) {
        // Nobody disabled the tap: its source went away, and there is nothing to listen to again.
        FenroLog::warning(category, "input source disconnected (X server connection lost); listening ended");
        logSlowCallback(type, startedAt);
        return TapDecision::pass;
    }
    if (type == platform::InputEventType::tapDisabledByTimeout || type == platform::InputEventType::tapDisabledByUserInput) {
        FenroLog::warning(category, std::string("收到系统禁用事件: ") +
                                        (type == platform::InputEventType::tapDisabledByTimeout ? "tapDisabledByTimeout"
                                                                                                : "tapDisabledByUserInput"));
        {
            std::lock_guard guard(tapStateLock_);
            if ((!registration || *registration == registration_.load()) && deliveryActive()) {
                if (isSystemSuspended_) {
                    stopSmoothScrolling();
                    // The held buttons stay suppressed (the reset marks them), so a release that
                    // still comes is swallowed; a lost one is dropped at the next re-check.
                    resetGestureState();
                } else if (!isRecovering_) {
                    recoverInput(true, io_.permitted(), 0);
                }
            }
        }
        logSlowCallback(type, startedAt);
        return TapDecision::pass;
    }

    bool needsRecovery = false;
    TapDecision decision = TapDecision::pass;
    {
        std::lock_guard guard(tapStateLock_);
        if (registration && *registration != registration_.load()) {
            // An event of a retired tap is not dispatched. It can still be the release or a drag
            // of a press the engine swallowed, caught on its way while the tap was replaced: the
            // ownership holds for it, or the application would get a release without its press.
            // (An event the current tap already handled never gets here swallowed, and one it
            // passed finds no suppression.)
            const auto button = InputMouseOwnership::button(type, event.integerField(platform::EventField::mouseEventButtonNumber));
            if (button && mouseOwnership_.isSuppressed(*button)) {
                const bool isUp = type == platform::InputEventType::leftMouseUp || type == platform::InputEventType::rightMouseUp ||
                                  type == platform::InputEventType::otherMouseUp;
                if (mouseOwnership_.consumeSuppressed(*button, isUp, buttonPressedCheck(), io_.now())) return TapDecision::swallow;
            }
            return TapDecision::pass;
        }
        decision = dispatchEvent(type, event, needsRecovery);
    }
    if (needsRecovery) {
        const bool permitted = io_.permitted();
        std::lock_guard guard(tapStateLock_);
        recoverInput(false, permitted, dispatcherRecoveryMinimumDelay);
    }
    logSlowCallback(type, startedAt);
    return decision;
}

void EventTapManager::notePointerActivity(platform::InputEventType type, const platform::InputEvent& event) {
    if (!io_.notePointerActivity) return;
    using T = platform::InputEventType;
    const bool isDown = type == T::leftMouseDown || type == T::rightMouseDown || type == T::otherMouseDown;
    const bool isPointer = isDown || type == T::mouseMoved || type == T::leftMouseUp || type == T::rightMouseUp ||
                           type == T::otherMouseUp || type == T::leftMouseDragged || type == T::rightMouseDragged ||
                           type == T::otherMouseDragged;
    if (!isPointer) return;
    // During a window-anywhere session the window under the pointer is the one being moved.
    if (!isDown && hasActiveAnywhereSession_.load(std::memory_order_acquire)) return;
    // A stroke's own drags change no window: its target was read at the press, and reading the
    // window list again for every sample would cost more than the stroke itself.
    const bool isDrag = type == T::leftMouseDragged || type == T::rightMouseDragged || type == T::otherMouseDragged;
    if (isDrag && isTracking_.load(std::memory_order_acquire)) return;
    const bool noHandlingWindow =
        event.integerField(platform::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent) == 0;
    io_.notePointerActivity(isDown, noHandlingWindow, false, event.location);
    const bool isUp = type == T::leftMouseUp || type == T::rightMouseUp || type == T::otherMouseUp;
    if (isUp && io_.notePointerRelease) io_.notePointerRelease();
}

void EventTapManager::logSlowCallback(platform::InputEventType type, double startedAt) {
    const double elapsedMs = (io_.now() - startedAt) * 1000.0;
    if (elapsedMs < slowCallbackSeconds * 1000.0) return;
    const auto rawType = static_cast<std::uint32_t>(type);
    FenroLog::warning(category, fmt::format("handleEvent 耗时偏高: type={} elapsed={:.1f}ms", rawType, elapsedMs));
    FenroLog::flushFlightRecorderToDisk(fmt::format("EventTap callback {:.1f}ms type={}", elapsedMs, rawType), 80);
}

// ---- Recovery -------------------------------------------------------------------------------------

void EventTapManager::recoverInput(bool lostStream, bool permitted, double minimumDelay) {
    std::lock_guard guard(tapStateLock_);
    if (!deliveryActive() || isRecovering_) return;
    if (isSystemSuspended_) {
        stopSmoothScrolling();
        resetGestureState();
        return;
    }
    ++recoveryCount_;
    ClickReplayLoopbackTracker::shared().reset();
    stopDelivery();
    startDelivery();
    stopSmoothScrolling();
    // The reset keeps the held buttons suppressed: a release that still arrives once the tap is
    // back must not reach the application without its press; a lost one is dropped at the next
    // re-check of the physical button.
    resetGestureState();
    if (io_.cancelFocusRecovery) io_.cancelFocusRecovery();
    postDismissEverything();

    if (!permitted) {
        consecutiveEnableFailures_ = 0;
        FenroLog::warning(category, "辅助功能权限已丢失，停止无限退避重试并交由权限轮询接管");
        postHealthChange();
        return;
    }
    isRecovering_ = true;
    const std::uint64_t revision = recoveryRevision_ = newRevision();
    const double delay = std::max(recoveryBackoff_.nextDelay(io_.now()), minimumDelay);
    FenroLog::warning(category, fmt::format("输入保护：清理旧会话，{}s 后重试监听 (recoveries={}, lostStream={})", delay, recoveryCount_,
                                            boolText(lostStream)));
    FenroLog::flushFlightRecorderToDisk(fmt::format("EventTap recoverInput #{} delay={}s", recoveryCount_, delay), 80);
    postHealthChange();
    const std::uint64_t registration = registration_.load();
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    recoveryTimer_ = io_.later(delay, [weak, registration, revision] {
        if (auto self = weak.lock()) self->recoveryTimerFired(registration, revision);
    });
}

void EventTapManager::recoveryTimerFired(std::uint64_t registration, std::uint64_t revision) {
    auto stillCurrent = [&] {
        return deliveryActive() && !isSystemSuspended_ && registration_.load() == registration && recoveryRevision_ == revision;
    };
    {
        std::lock_guard guard(tapStateLock_);
        if (!stillCurrent()) return;
        recoveryTimer_.cancel = nullptr; // it fired; nothing to cancel
    }
    const bool permitted = io_.permitted();
    std::lock_guard guard(tapStateLock_);
    if (!stillCurrent()) return;
    if (!permitted) {
        isRecovering_ = false;
        consecutiveEnableFailures_ = 0;
        postHealthChange();
        return;
    }
    if (connection_ && consecutiveEnableFailures_ <= 1) {
        connection_->enable(true);
        if (!stillCurrent()) return;
        if (connection_ && connection_->enabled()) {
            isRecovering_ = false;
            consecutiveEnableFailures_ = 0;
            feedbackGuard_.resetBuckets();
            PointerDeviceIdentityCache::shared().primeIfNeeded();
            startWatchdog();
            postHealthChange();
            return;
        }
        ++consecutiveEnableFailures_;
        if (consecutiveEnableFailures_ == 1) {
            isRecovering_ = false;
            recoverInput(true, true, 0);
            return;
        }
    }
    FenroLog::warning(category, fmt::format("事件 Tap 端口连续启用失败（{} 次），销毁并重建 XInput 2 事件 Tap", consecutiveEnableFailures_));
    const bool rebuilt = rebuildConnection();
    if (deliveryActive()) {
        isRecovering_ = false;
        if (!rebuilt) recoverInput(true, true, 0);
    }
}

bool EventTapManager::rebuildConnection() {
    if (!platform::MainLoop::isMainThread()) return false;
    std::lock_guard guard(tapStateLock_);
    if (isSystemSuspended_ || !deliveryActive()) return false;
    const std::uint64_t transition = transition_ = newRevision();
    retireFallbackTimer_.invalidate();
    // Make before break: the new tap is installed while the old one still handles events (the
    // new tap passes them as not yet current); the old one stops handling once the new one is
    // the current registration, and is torn down on the tap thread between two events. Removing
    // it first would let a release that comes meanwhile pass no tap at all and reach the
    // application without its press.
    const std::uint64_t registration = newRevision();
    auto connection = makeConnection(registration);
    if (transition_ != transition || !deliveryActive()) {
        if (connection && connection->invalidate) connection->invalidate();
        return false;
    }
    if (!connection) {
        retireConnection();
        lastTapStartFailed_ = true;
        FenroLog::warning(category, "重建 XInput 2 事件 Tap 连接失败（可能缺少输入监听权限或 X 服务器尚未就绪）");
        postHealthChange();
        return false;
    }
    auto previous = std::move(connection_);
    connection_ = std::move(connection);
    registration_.store(registration, std::memory_order_release);
    if (previous && previous->invalidate) previous->invalidate();
    connection_->enable(true);
    if (transition_ != transition || registration_.load() != registration || !deliveryActive()) return false;
    const bool enabled = connection_->enabled();
    lastTapStartFailed_ = !enabled;
    if (!enabled) return false;
    consecutiveEnableFailures_ = 0;
    feedbackGuard_.resetBuckets();
    PointerDeviceIdentityCache::shared().primeIfNeeded();
    reconcileWindowSwitcher();
    watchContestedKeyGrabs();
    renewDeclaredGrabs();
    startWatchdog();
    postHealthChange();
    return true;
}

// ---- Verifying ------------------------------------------------------------------------------------

bool EventTapManager::verifyOrReconnect(bool forceReconnect) {
    if (!platform::MainLoop::isMainThread() || isSystemSuspended()) return false;
    if (!io_.permitted()) {
        postHealthChange();
        return false;
    }
    bool result = false;
    bool hadMoved = false;
    bool wasTeachArmed = false;
    bool dismissedByRecovery = false;
    {
        std::unique_lock guard(tapStateLock_);
        if (!deliveryActive()) {
            guard.unlock();
            return start();
        }
        if (!forceReconnect && !isRecovering_ && connection_ && connection_->enabled()) return true;
        hadMoved = gesture_.hasMovedPastThreshold;
        wasTeachArmed = isClickTeachArmed_;
        cancelRecovery();
        stopDelivery();
        startDelivery();
        stopSmoothScrolling();
        // Held buttons stay suppressed so that their releases do not reach the application alone.
        resetGestureState();
        if (io_.cancelFocusRecovery) io_.cancelFocusRecovery();
        const bool rebuilt = rebuildConnection();
        if (deliveryActive()) {
            if (rebuilt) {
                startWatchdog();
                FenroLog::info(category, "事件 Tap 端口已自愈重建并恢复监听");
                result = true;
            } else {
                const int before = recoveryCount_;
                recoverInput(true, true, 0);
                dismissedByRecovery = recoveryCount_ != before;
            }
        }
    }
    // The trail, the previews and the switcher panel of the torn-down session go away (once: a
    // recovery that started has sent the dismissal itself).
    if (!dismissedByRecovery) notifyStopSequence(hadMoved, wasTeachArmed);
    return result;
}

// ---- Stopping -------------------------------------------------------------------------------------

void EventTapManager::stop() {
    stopDelivery();
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    auto work = [weak] {
        if (auto self = weak.lock()) self->stopOnMain();
    };
    if (platform::MainLoop::isMainThread()) {
        work();
    } else {
        io_.ui(std::move(work));
    }
}

void EventTapManager::stopOnMain() {
    bool hadMoved = false;
    bool wasTeachArmed = false;
    std::uint64_t transition = 0;
    {
        std::lock_guard guard(tapStateLock_);
        if (deliveryActive()) return;
        hadMoved = gesture_.hasMovedPastThreshold;
        wasTeachArmed = isClickTeachArmed_;
        transition = transition_ = newRevision();
        if (io_.cancelFocusRecovery) io_.cancelFocusRecovery();
        cancelRecovery();
        lastTapStartFailed_ = false;
        ClickReplayLoopbackTracker::shared().reset();
        watchdogTimer_.invalidate();
        stopSmoothScrolling();
        resetGestureState();
    }
    notifyStopSequence(hadMoved, wasTeachArmed);
    std::lock_guard guard(tapStateLock_);
    postHealthChange();
    if (transition_ != transition || deliveryActive()) return;
    if (mouseOwnership_.hasHeldButtons()) {
        // Keep the tap so that the held button's release is still swallowed.
        retireFallbackTimer_.invalidate();
        std::weak_ptr<EventTapManager> weak = weak_from_this();
        retireFallbackTimer_ = io_.later(retireFallbackSeconds, [weak, transition] {
            if (auto self = weak.lock()) self->retireFallbackFired(transition);
        });
    } else {
        retireConnection();
        renewDeclaredGrabs();
    }
}

void EventTapManager::retireFallbackFired(std::uint64_t transition) {
    std::lock_guard guard(tapStateLock_);
    if (transition_ != transition || deliveryActive()) return;
    FenroLog::warning(category, "stop 后 30s 仍滞留按键捕获，强制回收事件连接");
    mouseOwnership_.suppressHeldButtons(io_.now());
    retireFallbackTimer_.cancel = nullptr;
    retireConnection();
    renewDeclaredGrabs();
}

// ---- Suspension -----------------------------------------------------------------------------------

void EventTapManager::setSystemSuspended(bool suspended) {
    if (suspended) {
        bool tell = false;
        bool hadMoved = false;
        bool wasTeachArmed = false;
        bool already = false;
        {
            std::lock_guard guard(tapStateLock_);
            already = isSystemSuspended_;
            isSystemSuspended_ = true;
            hadMoved = gesture_.hasMovedPastThreshold;
            wasTeachArmed = isClickTeachArmed_;
            bool snapPending = false;
            {
                std::lock_guard snap(snapStateLock_);
                snapPending = pendingSnapZone_.has_value();
            }
            tell = isTracking_.load() || wasTeachArmed || gesture_.anywhereSession.has_value() || snapPending ||
                   windowSwitcherGate_.isActive();
            cancelRecovery();
            ClickReplayLoopbackTracker::shared().reset();
            stopSmoothScrolling();
            resetGestureState();
            if (io_.cancelFocusRecovery) io_.cancelFocusRecovery();
        }
        if (tell) notifyStopSequence(hadMoved, wasTeachArmed);
        if (!already) postHealthChange();
        return;
    }
    std::lock_guard guard(tapStateLock_);
    if (!isSystemSuspended_) return;
    isSystemSuspended_ = false;
    feedbackGuard_.resetBuckets();
    postHealthChange();
}

// ---- Health -----------------------------------------------------------------------------------------

bool EventTapManager::isRunning() const { return deliveryActive(); }

bool EventTapManager::isReceivingEvents() const {
    const bool permitted = io_.permitted && io_.permitted();
    const bool ready = io_.captureReady && io_.captureReady();
    std::lock_guard guard(tapStateLock_);
    return deliveryActive() && !isRecovering_ && !isSystemSuspended_ && permitted && ready && connection_ && connection_->enabled();
}

bool EventTapManager::isInputUnavailable() const {
    const bool permitted = io_.permitted && io_.permitted();
    const bool ready = io_.captureReady && io_.captureReady();
    std::lock_guard guard(tapStateLock_);
    if (!deliveryActive() || isSystemSuspended_) return false;
    return isRecovering_ || !permitted || !ready || !connection_ || !connection_->enabled();
}

bool EventTapManager::isEngineRecoveringForStatusUI() const {
    const bool permitted = io_.permitted && io_.permitted();
    std::lock_guard guard(tapStateLock_);
    if (!deliveryActive() || isSystemSuspended_) return false;
    return isRecovering_ || !permitted || !connection_ || !connection_->enabled();
}

bool EventTapManager::isEventTapLive() const {
    const bool permitted = io_.permitted && io_.permitted();
    std::lock_guard guard(tapStateLock_);
    return deliveryActive() && !isRecovering_ && !isSystemSuspended_ && permitted && connection_ && connection_->enabled();
}

bool EventTapManager::lastTapStartFailed() const {
    std::lock_guard guard(tapStateLock_);
    return lastTapStartFailed_;
}

bool EventTapManager::isSystemSuspended() const {
    std::lock_guard guard(tapStateLock_);
    return isSystemSuspended_;
}

bool EventTapManager::isRecovering() const {
    std::lock_guard guard(tapStateLock_);
    return isRecovering_;
}

int EventTapManager::recoveryCount() const {
    std::lock_guard guard(tapStateLock_);
    return recoveryCount_;
}

EventTapManager::RecoveryState EventTapManager::recoveryState() const {
    std::lock_guard guard(tapStateLock_);
    return {isRecovering_, recoveryCount_};
}

EventTapHealthSnapshot EventTapManager::atomicHealthSnapshot() const {
    const bool permitted = io_.permitted && io_.permitted();
    std::lock_guard guard(tapStateLock_);
    const bool running = deliveryActive();
    return EventTapHealthSnapshot{
        .isRunning = running,
        .isRecovering = isRecovering_,
        .isEventTapLive = running && !isRecovering_ && !isSystemSuspended_ && permitted && connection_ && connection_->enabled(),
        .lastTapStartFailed = lastTapStartFailed_,
        .isSystemSuspended = isSystemSuspended_,
    };
}

} // namespace morvane
