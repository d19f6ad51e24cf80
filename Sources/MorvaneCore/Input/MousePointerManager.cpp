/*
 * Applies a pointer speed multiplier to external mice by writing scaled accelerations through a
 * HID controller, and later puts the remembered values back. A sync turns the settings into a
 * quantized multiplier under stateLock_, then runHID carries the work inline or on one serial
 * queue, where hidApplyLock_ guards the baselines. The outcome flows back into the state flags,
 * which decide whether the next sync has work and whether normalize scales event deltas itself.
 * Code that needs both locks takes hidApplyLock_ first, and stateLock_ must be free when runHID is
 * called, because inline work locks it again.
 */
#include "MorvaneCore/Input/MousePointerManager.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Semaphore.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr double minMultiplier = 0.25;
constexpr double maxMultiplier = 3.0;

// One queue for every manager of the process: a job may hold the last reference to its manager, so
// the queue must not be a member that the manager's destructor would join from its own thread.
platform::SerialQueue& pointerHIDQueue() {
    // Allocated once and never deleted, so a job still running at process exit does not meet a
    // destroyed queue.
    static auto* const queue = new platform::SerialQueue(std::string(ApplicationIdentity::bundleIdentifier) + ".pointer-hid");
    return *queue;
}

// An event that already carries user data is refused because some process marked it. An
// unidentified sender counts as not a mouse, so its deltas stay unscaled.
bool liveIsExternalMouse(const platform::InputEvent& event) {
    if (RuntimeStorage::isTestProcess()) return false;
    if (!MousePointerManager::isDeviceIdentificationAvailable()) return false;
    if (event.sourceUserData() != 0) return false;
    const auto sender = PointerDeviceIdentity::senderID(event);
    if (!sender) return false;
    return PointerDeviceIdentityCache::shared().isMouse(sender);
}

} // namespace

MousePointerManager& MousePointerManager::shared() {
    static const auto instance = [] {
        Options options;
        options.isExternalMouse = liveIsExternalMouse;
        if (!RuntimeStorage::isTestProcess()) {
            options.baselineStore = std::make_shared<PointerBaselineStore>(PointerBaselineStore::defaultFile());
        }
        auto manager = make(std::move(options));
        // A run that ended without restoring leaves its baselines behind: undo its changes before
        // this run reads any device's value as its own.
        manager->restorePersistedBaselines();
        return manager;
    }();
    return *instance;
}

std::shared_ptr<MousePointerManager> MousePointerManager::make(Options options) {
    auto manager = std::make_shared<MousePointerManager>(std::move(options));
    if (manager->usesLiveController_ && !RuntimeStorage::isTestProcess()) {
        // The monitor needs a weak pointer to a manager that a shared_ptr already owns, so it is
        // created here and not in the constructor. The weak capture also avoids a cycle, as the
        // manager holds the monitor.
        manager->hotPlugMonitor_ = std::make_shared<PointerHIDHotPlugMonitor>([weak = std::weak_ptr(manager)] {
            if (const auto self = weak.lock()) self->handlePointerTopologyChange();
        });
    }
    return manager;
}

// Members are initialized in declaration order, so usesLiveController_ reads options.hidController
// before hidController_ moves it away. With those declarations swapped, an injected controller
// would be taken for a missing one.
MousePointerManager::MousePointerManager(Options options)
    : usesLiveController_(options.hidController == nullptr),
      isExternalMouse_(options.isExternalMouse ? std::move(options.isExternalMouse) : IsExternalMouse(liveIsExternalMouse)),
      hidController_(options.hidController ? std::move(options.hidController)
                                           : std::make_shared<LivePointerHIDSpeedController>()),
      runHIDInline_(options.runHIDInline),
      now_(options.now ? std::move(options.now) : Now([] { return platform::clock().uptime(); })),
      emptyDeviceRetryInterval_(options.emptyDeviceRetryInterval.value_or(options.runHIDInline ? 0.0 : 2.0)),
      baselineStore_(std::move(options.baselineStore)),
      emptyProbeCooldownUntil_(minusInfinity) {}

MousePointerManager::~MousePointerManager() {
    if (hotPlugMonitor_) hotPlugMonitor_->stop();
}

bool MousePointerManager::isDeviceIdentificationAvailable() {
    return PointerDeviceIdentity::isSenderIdentificationAvailable();
}

// Returns exactly 1.0 when devices should carry their own values. Otherwise a speed of 5.0 becomes
// 3.0 and 0.1 becomes 0.25, while 1.0005 lies within the tolerance and becomes 1.0. The finite
// check comes first because std::clamp would let NaN through.
double MousePointerManager::effectiveMultiplier(const GeneralSettings& settings, bool isListeningActive,
                                                bool isIgnoredInCurrentContext) {
    if (!isListeningActive || isIgnoredInCurrentContext) return 1.0;
    const double speed = settings.externalMousePointerSpeed;
    if (!std::isfinite(speed)) return 1.0;
    const double clamped = std::clamp(speed, minMultiplier, maxMultiplier);
    if (std::abs(clamped - 1.0) <= 0.001) return 1.0;
    return clamped;
}

// Thousandths let multipliers be compared as integers: 1.5 becomes 1500, and 1000 means neutral
// wherever this class tests q.
int MousePointerManager::quantize(double multiplier) { return static_cast<int>(std::round(multiplier * 1000.0)); }

// Scales a baseline within the allowed range: 45056 at 1.5 gives 67584, and 200000 at 3.0 is cut
// to 262144. The floor makes small baselines respond too, so 0 at 2.0 gives 16384. Near 1.0 the
// floor is not applied, and a baseline of 0 stays 0.
std::int64_t MousePointerManager::targetAccelerationFixed(std::int64_t baseline, double multiplier) {
    const std::int64_t b0 = std::max<std::int64_t>(baseline, 0);
    if (!std::isfinite(multiplier)) return b0;
    const double c = std::clamp(multiplier, minMultiplier, maxMultiplier);
    if (std::abs(c - 1.0) <= 0.001) return std::min<std::int64_t>(b0, maxMouseAccelerationFixed);
    const double scaled = std::round(static_cast<double>(std::max(baseline, minEffectiveBaseAccelerationFixed)) * c);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(scaled), 0, maxMouseAccelerationFixed);
}

// A queued job holds a strong reference only while it runs and is dropped if the manager is gone
// by then. The manager must be owned by a shared_ptr, or weak_from_this is empty and queued work
// does nothing.
void MousePointerManager::runHID(std::function<void(MousePointerManager&)> work) {
    if (runHIDInline_) {
        work(*this);
        return;
    }
    pointerHIDQueue().async([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock()) work(*self);
    });
}

void MousePointerManager::syncRuntimePointerSpeed(const GeneralSettings& settings, bool isListeningActive,
                                                  bool isIgnoredInCurrentContext, bool forceReapply) {
    if (isListeningActive && hotPlugMonitor_) hotPlugMonitor_->start();
    const int q = quantize(effectiveMultiplier(settings, isListeningActive, isIgnoredInCurrentContext));
    const double t = now_();
    {
        std::lock_guard guard(stateLock_);
        // Repeated calls with the same multiplier stop here. They go through when forced, when a
        // topology refresh is due and its cooldown has passed, or when the speed is neutral but
        // devices still carry changed values.
        const bool unchanged = !forceReapply && q == lastAppliedQuantizedMultiplier_ &&
                               !(needsTopologyRefresh_ && emptyProbeCooldownUntil_ <= t) &&
                               !(q == 1000 && hasActiveHIDOverrides_);
        if (unchanged) return;
        lastAppliedQuantizedMultiplier_ = q;
        needsTopologyRefresh_ = false;
        if (q == 1000) {
            emptyProbeCooldownUntil_ = minusInfinity;
            hidApplyInFlight_ = false;
        } else {
            // Set before the job is queued, so normalize stops scaling at once. Otherwise a
            // movement could be scaled both in the event and by the device.
            hidApplyInFlight_ = true;
        }
    }
    runHID([q](MousePointerManager& self) { self.applyQuantizedMultiplier(q); });
}

void MousePointerManager::persistBaselines() {
    if (!baselineStore_) return;
    if (!baselineStore_->save(baselineAccelerations_)) {
        FenroLog::warning("PointerSpeed", "could not keep the pointer baselines; a crash now would leave the changed speed");
    }
}

// Holding hidApplyLock_ for the whole pass keeps a restore on another thread from interleaving
// with the device writes.
void MousePointerManager::applyQuantizedMultiplier(int q) {
    std::lock_guard hid(hidApplyLock_);
    if (q == 1000) {
        restoreBaselineAccelerations();
        return;
    }
    const auto devices = hidController_->externalDevices();
    if (devices.empty()) {
        baselineAccelerations_.clear();
        if (baselineStore_) baselineStore_->clear();
        // An interval of 0 leaves no cooldown, so the next sync may probe again at once. With 2
        // seconds, syncs at an unchanged speed skip the device probe until that time has passed.
        const double cooldown = emptyDeviceRetryInterval_ > 0 ? now_() + emptyDeviceRetryInterval_ : minusInfinity;
        std::lock_guard guard(stateLock_);
        hasActiveHIDOverrides_ = false;
        hidApplyInFlight_ = false;
        // A newer request may have replaced q while this job waited or ran. In that case its
        // refresh flag and cooldown are left alone.
        if (lastAppliedQuantizedMultiplier_ == q) {
            needsTopologyRefresh_ = true;
            emptyProbeCooldownUntil_ = cooldown;
        }
        return;
    }
    // Forgets devices that are gone, so one that appears later under the same ID has its value
    // read afresh.
    std::erase_if(baselineAccelerations_, [&](const auto& entry) {
        return std::ranges::none_of(devices, [&](const auto& d) { return d.registryID == entry.first; });
    });
    bool baselinesChanged = false;
    for (const auto& device : devices) {
        // try_emplace keeps the first value read. Taking the current value on a second pass would
        // compound the speed: 45056 at 2.0 becomes 90112, and scaling that again would give
        // 180224.
        if (baselineAccelerations_.try_emplace(device.registryID, device.currentAcceleration).second) {
            baselinesChanged = true;
        }
    }
    // The baselines are on disk before any device carries a value of ours.
    if (baselinesChanged) persistBaselines();
    bool ok = false;
    for (const auto& device : devices) {
        const auto target = targetAccelerationFixed(baselineAccelerations_.at(device.registryID), q / 1000.0);
        // The write stands left of the || so that an earlier success does not short-circuit the
        // remaining devices. One successful write is enough to make ok true.
        ok = hidController_->setAcceleration(target, device.registryID) || ok;
    }
    const double retryAt = emptyDeviceRetryInterval_ > 0 ? now_() + emptyDeviceRetryInterval_ : minusInfinity;
    std::lock_guard guard(stateLock_);
    hasActiveHIDOverrides_ = ok;
    hidApplyInFlight_ = false;
    // When no device accepted the value, hasActiveHIDOverrides_ is false and normalize takes over,
    // while a later sync retries after the cooldown.
    if (!ok && lastAppliedQuantizedMultiplier_ == q) {
        needsTopologyRefresh_ = true;
        emptyProbeCooldownUntil_ = retryAt;
    } else {
        emptyProbeCooldownUntil_ = minusInfinity;
    }
}

// The caller must hold hidApplyLock_. The store is cleared after the writes, so a crash partway
// through still leaves the baselines for the next run.
void MousePointerManager::restoreBaselineAccelerations() {
    for (const auto& [registryID, baseline] : baselineAccelerations_) {
        (void)hidController_->setAcceleration(baseline, registryID);
    }
    baselineAccelerations_.clear();
    if (baselineStore_) baselineStore_->clear();
    std::lock_guard guard(stateLock_);
    hasActiveHIDOverrides_ = false;
    hidApplyInFlight_ = false;
}

void MousePointerManager::restoreSystemPointerSpeedAsync() {
    {
        std::lock_guard guard(stateLock_);
        const int previous = lastAppliedQuantizedMultiplier_;
        // An apply that is still in flight counts as work even though no override is recorded yet.
        // On the serial queue the restore runs after it and undoes its writes.
        const bool hadWork = hasActiveHIDOverrides_ || hidApplyInFlight_;
        lastAppliedQuantizedMultiplier_ = 1000;
        needsTopologyRefresh_ = false;
        hidApplyInFlight_ = false;
        emptyProbeCooldownUntil_ = minusInfinity;
        if (!hadWork && previous == 1000) return;
    }
    runHID([](MousePointerManager& self) {
        std::lock_guard hid(self.hidApplyLock_);
        self.restoreBaselineAccelerations();
    });
}

// Unlike the asynchronous variant, this has no early return: it goes through the baselines even if
// the state already says neutral.
void MousePointerManager::restoreSystemPointerSpeedSynchronously() {
    {
        std::lock_guard guard(stateLock_);
        lastAppliedQuantizedMultiplier_ = 1000;
        needsTopologyRefresh_ = false;
        hidApplyInFlight_ = false;
        emptyProbeCooldownUntil_ = minusInfinity;
    }
    // On the HID queue itself a wait for the queue would never end: restore right here.
    if (runHIDInline_ || pointerHIDQueue().isCurrent()) {
        std::lock_guard hid(hidApplyLock_);
        restoreBaselineAccelerations();
        return;
    }
    // The semaphore is shared with the job because the wait can time out. The job may then signal
    // after this function has returned, which a semaphore on the stack would not survive.
    auto done = std::make_shared<platform::Semaphore>();
    pointerHIDQueue().async([weak = weak_from_this(), done] {
        if (const auto self = weak.lock()) {
            std::lock_guard hid(self->hidApplyLock_);
            self->restoreBaselineAccelerations();
        }
        done->signal();
    });
    if (!done->wait(synchronousRestoreTimeoutSeconds)) {
        FenroLog::warning("PointerSpeed", fmt::format("pointer speed restore still waits for the HID queue after {:.1f} s",
                                                      synchronousRestoreTimeoutSeconds));
    }
}

void MousePointerManager::invalidateDeviceIdentity() {
    PointerDeviceIdentityCache::shared().invalidate();
    std::lock_guard guard(stateLock_);
    needsTopologyRefresh_ = true;
    emptyProbeCooldownUntil_ = minusInfinity;
}

// Reapplies the current multiplier so that newly attached mice get it without waiting for a
// settings change. The identity cache is dropped first, since its answers may describe devices
// that have left.
void MousePointerManager::handlePointerTopologyChange() {
    PointerDeviceIdentityCache::shared().invalidate();
    int q = 1000;
    {
        std::lock_guard guard(stateLock_);
        needsTopologyRefresh_ = true;
        emptyProbeCooldownUntil_ = minusInfinity;
    }
    {
        std::lock_guard guard(stateLock_);
        // At neutral speed there is nothing to write. The refresh flag stays set, and the next
        // sync consumes it.
        if (lastAppliedQuantizedMultiplier_ == 1000) return;
        needsTopologyRefresh_ = false;
        hidApplyInFlight_ = true;
        q = lastAppliedQuantizedMultiplier_;
    }
    runHID([q](MousePointerManager& self) { self.applyQuantizedMultiplier(q); });
}

std::size_t MousePointerManager::restorePersistedBaselines() {
    if (!baselineStore_) return 0;
    const auto stored = baselineStore_->load();
    if (!stored) return 0;
    std::size_t written = 0;
    {
        std::lock_guard hid(hidApplyLock_);
        for (const auto& [registryID, baseline] : *stored) {
            if (hidController_->setAcceleration(baseline, registryID)) ++written;
        }
        // If this run already holds baselines, the store may describe them, and clearing it would
        // lose what a later recovery needs.
        if (baselineAccelerations_.empty()) baselineStore_->clear();
    }
    FenroLog::info("PointerSpeed", fmt::format("restored the pointer speed an earlier run left changed ({} of {} devices)",
                                               written, stored->size()));
    return written;
}

bool MousePointerManager::normalize(platform::InputEvent& event, const GeneralSettings& settings) {
    {
        std::lock_guard guard(stateLock_);
        // Devices that carry a scaled value, or are about to, must not have their deltas scaled a
        // second time.
        if (hasActiveHIDOverrides_ || hidApplyInFlight_) return false;
    }
    const double speed = settings.externalMousePointerSpeed;
    if (!std::isfinite(speed)) return false;
    if (event.type != platform::InputEventType::mouseMoved) return false;
    if (event.sourceUserData() == KeySimulation::syntheticEventTag) return false;
    const double c = std::clamp(speed, minMultiplier, maxMultiplier);
    if (std::abs(c - 1.0) <= 0.001) return false;
    const double dx = event.doubleField(platform::EventField::mouseEventDeltaX);
    const double dy = event.doubleField(platform::EventField::mouseEventDeltaY);
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    if (dx == 0 && dy == 0) return false;
    // Movements shorter than one unit pass unchanged: (0.6, 0.6) has a length of about 0.85. A
    // delta of (3, 4) at 1.5 goes on and becomes (4.5, 6).
    if (std::hypot(dx, dy) < 1.0) return false;
    const double sx = dx * c;
    const double sy = dy * c;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    // The device lookup comes after the cheap checks, so events that would not change anyway do
    // not pay for it. Both deltas are written only once nothing can reject the event.
    if (!isExternalMouse_(event)) return false;
    event.setDoubleField(platform::EventField::mouseEventDeltaX, sx);
    event.setDoubleField(platform::EventField::mouseEventDeltaY, sy);
    return true;
}

int MousePointerManager::lastAppliedQuantizedMultiplier() const {
    std::lock_guard guard(stateLock_);
    return lastAppliedQuantizedMultiplier_;
}

bool MousePointerManager::hasActiveHIDOverrides() const {
    std::lock_guard guard(stateLock_);
    return hasActiveHIDOverrides_;
}

bool MousePointerManager::needsTopologyRefresh() const {
    std::lock_guard guard(stateLock_);
    return needsTopologyRefresh_;
}

// Returns a copy, and waits for a HID pass in progress because that pass holds the same lock.
std::map<std::uint64_t, std::int64_t> MousePointerManager::baselineAccelerations() const {
    std::lock_guard hid(hidApplyLock_);
    return baselineAccelerations_;
}

} // namespace morvane
