/*
 * Connects the platform's contact-frame callbacks to the gesture recogniser and carries its
 * results to a delegate. A raw frame is parsed on the thread that calls back, stamped with the
 * current generation, recognised on one serial queue shared by the process, and the gesture is
 * then posted to the main loop. start() and stop() each raise the generation under the state lock,
 * and both later stages compare their stamp with it, so work left from an earlier run is dropped.
 * Jobs and callbacks hold weak pointers, so none keeps a bridge alive while it waits.
 */
#include "MorvaneCore/Input/MultitouchBridge.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Input/TrackpadGestureActivation.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <mutex>

namespace morvane {

namespace {

using platform::ContactRecord::idOffset;
using platform::ContactRecord::stateOffset;
using platform::ContactRecord::xOffset;
using platform::ContactRecord::yOffset;

// Copies the bytes instead of casting the pointer, because a field may sit at an address not
// aligned for T. There is no bounds check: the caller must have made sure that the whole record is
// present.
template <typename T>
T readAt(const std::uint8_t* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// Shared by every bridge of the process: a job may hold the last reference to its bridge, so the
// queue must not be a member whose destructor would join its own thread.
platform::SerialQueue& touchQueue() {
    static auto* const queue = new platform::SerialQueue(std::string(LogIdentity::productIdentifier) + ".multitouch");
    return *queue;
}

// Without an input-event service the answer is 0, the same as no modifier held.
std::uint64_t sessionFlags() {
    const auto services = platform::services();
    return services->inputEvents ? services->inputEvents->flagsState() : 0;
}

// A contact-frame layer without an unregister call may still call back after stop: what such a
// callback could reach stays loaded for the rest of the process.
void keepLoadedForever(std::shared_ptr<void> library) {
    // Both objects are allocated once and never deleted, so static destruction at exit cannot
    // release the libraries either.
    static auto* const mutex = new std::mutex();
    static auto* const kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard guard(*mutex);
    kept->push_back(std::move(library));
}

} // namespace

std::optional<std::vector<MTPoint>> parseContactFrame(std::span<const std::uint8_t> records, std::int32_t count,
                                                      double timestamp) {
    std::vector<MTPoint> points;
    if (records.data() == nullptr || count <= 0) return points;
    const auto n = static_cast<std::size_t>(count);
    // Dividing the size avoids the overflow that multiplying the count could bring. A buffer one
    // byte short of three records divides to 2, so a count of 3 is refused as a whole rather than
    // read in part.
    if (records.size() / contactRecordSize < n) return std::nullopt;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* record = records.data() + i * contactRecordSize;
        points.push_back({.id = readAt<std::int32_t>(record, idOffset),
                          .state = readAt<std::int32_t>(record, stateOffset),
                          .x = readAt<float>(record, xOffset),
                          .y = readAt<float>(record, yOffset),
                          .timestamp = timestamp});
    }
    return points;
}

MultitouchBridge& MultitouchBridge::shared() {
    static const auto instance = make();
    return *instance;
}

// weak_from_this() yields an empty pointer unless a shared_ptr owns the bridge, and every queued
// job would then return without doing anything; creating bridges here guarantees that owner.
std::shared_ptr<MultitouchBridge> MultitouchBridge::make(FlagsSource flags) {
    return std::make_shared<MultitouchBridge>(std::move(flags));
}

// An empty source is replaced by the session's flags, so flags_ can be called later without a
// check.
MultitouchBridge::MultitouchBridge(FlagsSource flags)
    : flags_(flags ? std::move(flags) : FlagsSource(sessionFlags)) {}

MultitouchBridge::~MultitouchBridge() = default;

void MultitouchBridge::setDelegate(std::weak_ptr<MultitouchDelegate> delegate) {
    std::lock_guard guard(stateLock_);
    delegate_ = std::move(delegate);
}

bool MultitouchBridge::isRunning() const {
    std::lock_guard guard(stateLock_);
    return runningState_;
}

std::uint64_t MultitouchBridge::currentGeneration() const {
    std::lock_guard guard(stateLock_);
    return generation_;
}

// Nothing is stored in the bridge until functions and at least one device are in hand, so a failed
// start leaves it stopped with only the reason recorded.
bool MultitouchBridge::start() {
    if (isRunning()) return true;
    const auto services = platform::services();
    std::expected<platform::MultitouchFunctions, std::string> loaded = std::unexpected(std::string());
    if (services->pointerDevices) loaded = services->pointerDevices->loadMultitouch();
    if (!loaded) {
        // The layer's own reason when it gives one (a touchpad this user may not read, say).
        if (loaded.error().empty()) reportUnavailable("无法加载 evdev 触控板设备", {}, true);
        else reportUnavailable(loaded.error(), "trackpad gestures are unavailable: " + loaded.error(), true);
        return false;
    }
    auto& f = *loaded;
    if (!f.createDefaultDevice || !f.registerContactFrameCallback || !f.startDevice || !f.stopDevice) {
        reportUnavailable("evdev 触控层符号缺失", {}, true);
        return false;
    }
    if (!f.unregisterContactFrameCallback) {
        FenroLog::warning("Multitouch", "unregisterContactFrameCallback 符号缺失，stop 时无法显式注销回调");
    }
    std::vector<platform::MultitouchDeviceRef> devices;
    if (f.createDeviceList) {
        for (const auto device : f.createDeviceList()) {
            // Skips null references and repeats, so no device is registered or started twice: a
            // list of 5, 0, 5, 7 leaves 5, 7.
            if (device != 0 && std::ranges::find(devices, device) == devices.end()) devices.push_back(device);
        }
    }
    // Only a device obtained through createDefaultDevice is marked as owned; stop() releases that
    // one and leaves listed devices unreleased.
    bool ownsDefault = false;
    if (devices.empty()) {
        if (const auto device = f.createDefaultDevice(); device != 0) {
            devices.push_back(device);
            ownsDefault = true;
        }
    }
    if (devices.empty()) {
        reportUnavailable("无可用多点触控设备（如仅外接普通鼠标系统）", {}, false);
        return false;
    }
    deviceRefs_ = devices;
    ownsDefaultDeviceRef_ = ownsDefault;
    // This moves out of the object that f refers to, so from here on the calls go through
    // functions_.
    functions_ = std::move(*loaded);
    const std::weak_ptr<MultitouchBridge> weak = weak_from_this();
    for (const auto device : deviceRefs_) {
        // The callback is registered before the device starts, so the first frame already has a
        // receiver. It captures a weak pointer, so a call arriving after the bridge is gone does
        // nothing.
        functions_->registerContactFrameCallback(device, [weak](const std::uint8_t* records, std::int32_t count, double timestamp) {
            if (const auto self = weak.lock()) self->contactFrameHandler(records, count, timestamp);
        });
        functions_->startDevice(device, 0);
    }
    {
        // Frames that came in while the devices were starting carry the previous generation, so
        // they are dropped whether their job runs before or after this block.
        std::lock_guard guard(stateLock_);
        runningState_ = true;
        ++generation_;
        unavailableReason_.reset();
    }
    FenroLog::info("Multitouch", fmt::format("多点触控引擎初始化并启动成功 (devices={})", deviceRefs_.size()));
    return true;
}

// Repeats are judged by the reason alone, not by the message or the level. The lock is released
// before logging, and a successful start clears the reason, so the same failure is logged again
// after it.
void MultitouchBridge::reportUnavailable(const std::string& reason, const std::string& message, bool isError) {
    {
        std::lock_guard guard(stateLock_);
        // Listening applies its state often; the same reason is said once, a new one again.
        if (unavailableReason_ == reason) return;
        unavailableReason_ = reason;
    }
    const std::string& text = message.empty() ? reason : message;
    if (isError) FenroLog::error("Multitouch", text);
    else FenroLog::warning("Multitouch", text);
}

std::optional<std::string> MultitouchBridge::unavailableReason() const {
    std::lock_guard guard(stateLock_);
    return unavailableReason_;
}

void MultitouchBridge::stop() {
    {
        // Marking the bridge stopped comes before the devices are touched, so frames and gestures
        // already queued are refused while the teardown is still going on. A second stop() returns
        // here.
        std::lock_guard guard(stateLock_);
        if (!runningState_) return;
        runningState_ = false;
        ++generation_;
    }
    if (functions_) {
        auto& f = *functions_;
        // The callback is removed before the device is stopped, and an owned device is released
        // last, since the two earlier calls still need its reference.
        for (const auto device : deviceRefs_) {
            if (f.unregisterContactFrameCallback) f.unregisterContactFrameCallback(device);
            if (f.stopDevice) f.stopDevice(device, 0);
            if (ownsDefaultDeviceRef_ && f.releaseDevice) f.releaseDevice(device);
        }
        if (!f.unregisterContactFrameCallback && f.library) keepLoadedForever(f.library);
    }
    deviceRefs_.clear();
    ownsDefaultDeviceRef_ = false;
    functions_.reset();
    // The recogniser is reset on the queue that uses it, not on this thread. The queue is serial,
    // so the reset runs before any frame of a later start, which then begins without half-finished
    // gestures.
    touchQueue().async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->recognizer_ = TrackpadGestureRecognizer{};
    });
}

// A full stop and start looks the devices up anew and raises the generation twice, from 1 to 3 for
// example, so frames from the old set no longer match. If the new start fails, the bridge stays
// stopped.
void MultitouchBridge::rebindDevicesIfRunning() {
    if (!isRunning()) return;
    stop();
    start();
}

// The difference between no frame and an empty one matters here: a refused frame is dropped, while
// an empty one goes on, so that the recogniser learns that the fingers have lifted.
void MultitouchBridge::contactFrameHandler(const std::uint8_t* records, std::int32_t count, double timestamp) {
    const std::size_t bytes = records && count > 0 ? static_cast<std::size_t>(count) * contactRecordSize : 0;
    auto points = parseContactFrame(std::span<const std::uint8_t>(records, bytes), count, timestamp);
    if (!points) return;
    enqueueTouchFrame(std::move(*points), timestamp, currentGeneration());
}

// The generation is taken when the frame arrives and compared when the job runs. The lock is
// released before recognition, because runRecognizer() does not need it.
void MultitouchBridge::enqueueTouchFrame(std::vector<MTPoint> touches, double timestamp, std::uint64_t generation) {
    touchQueue().async([weak = weak_from_this(), touches = std::move(touches), timestamp, generation] {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->stateLock_);
            if (!self->runningState_ || self->generation_ != generation) return;
        }
        self->runRecognizer(touches, timestamp, generation);
    });
}

void MultitouchBridge::runRecognizer(const std::vector<MTPoint>& touches, double timestamp, std::uint64_t generation) {
    if (const auto gesture = recognizer_.process(touches, flags_(), timestamp)) deliverToDelegate(*gesture, generation);
}

// Skips the queue and the running check made there, but delivery still checks: a gesture
// recognised while the bridge is stopped never reaches the delegate. It must not overlap with
// queued frames, since recognizer_ has no lock.
void MultitouchBridge::processTouchFrame(const std::vector<MTPoint>& touches, double timestamp) {
    runRecognizer(touches, timestamp, currentGeneration());
}

void MultitouchBridge::deliverToDelegate(const GestureType& gesture, std::uint64_t generation) {
    platform::MainLoop::shared().post([weak = weak_from_this(), gesture, generation] {
        const auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<MultitouchDelegate> delegate;
        {
            // The delegate is only fetched under the lock and is called after it is released, so
            // it may call setDelegate() or stop() without deadlocking on this non-recursive mutex.
            // The shared pointer keeps it alive during the call.
            std::lock_guard guard(self->stateLock_);
            if (!self->runningState_ || self->generation_ != generation) return;
            delegate = self->delegate_.lock();
        }
        // The modifiers are read again, because the keys may have been let go between recognition
        // and this turn of the main loop.
        if (!TrackpadGestureActivation::isArmed(self->flags_())) return;
        if (!delegate) return;
        if (const auto* swipe = std::get_if<GestureType::TrackpadSwipe>(&gesture.value)) {
            if (swipe->fingers == 2) delegate->onTrackpadTwoFingerSwipe(swipe->direction);
            else delegate->onTrackpadSwipe(swipe->fingers, swipe->direction);
        } else if (const auto* pinch = std::get_if<GestureType::TrackpadPinch>(&gesture.value)) {
            delegate->onTrackpadPinch(pinch->direction);
        }
    });
}

void MultitouchBridge::drainTouchQueue() { touchQueue().drain(); }

} // namespace morvane
