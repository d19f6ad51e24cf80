/*
 * Lists external mice with their acceleration, writes that acceleration, and reports changes in
 * the set of devices. The controller walks the services anew at each call and applies the same
 * external-mouse rule to reading and writing, so it keeps no device list. The monitor works apart
 * from it: start leads to install on the main thread, which registers an observer, and stop takes
 * it back. The observer reaches the handler through a shared context with a cancelled flag and
 * does not need the monitor itself.
 */
#include "MorvaneCore/Input/PointerHIDSpeedController.hpp"

#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PointerDevices.hpp"

#include <algorithm>

namespace morvane {

namespace {
const std::string accelerationKey = "HIDMouseAcceleration";
} // namespace

LivePointerHIDSpeedController::LivePointerHIDSpeedController(std::shared_ptr<platform::PointerDevices> devices)
    : devices_(std::move(devices)) {}

std::shared_ptr<platform::PointerDevices> LivePointerHIDSpeedController::devicesOrNone() const {
    // Devices given to the constructor are returned before this test, so a test process can still
    // work with its own.
    if (devices_) return devices_;
    // The installed backend's devices are the machine's own: a test never touches them.
    if (RuntimeStorage::isTestProcess()) return nullptr;
    return platform::services()->pointerDevices;
}

std::vector<PointerExternalHIDDevice> LivePointerHIDSpeedController::externalDevices() {
    std::vector<PointerExternalHIDDevice> devices;
    const auto pointerDevices = devicesOrNone();
    if (!pointerDevices) return devices;
    for (const auto& service : pointerDevices->services()) {
        const auto identity = PointerDeviceIdentity::read(service);
        if (!identity || !qualifiesAsExternalMouse(*identity)) continue;
        // Services sharing a registry ID are listed once, with the acceleration of the first;
        // setAcceleration writes to each of them.
        if (std::ranges::any_of(devices, [&](const auto& d) { return d.registryID == identity->registryID; })) continue;
        // Stands when the service lacks the property or holds neither an integer nor a real in it.
        std::int64_t current = MousePointerManager::defaultMacOSMouseAccelerationFixed;
        if (const auto it = service.properties.find(accelerationKey); it != service.properties.end()) {
            if (const auto i = it->second.asInteger()) current = *i;
            else if (const auto d = it->second.asReal()) current = static_cast<std::int64_t>(*d);
        }
        devices.push_back({identity->registryID, current});
    }
    return devices;
}

bool LivePointerHIDSpeedController::setAcceleration(std::int64_t value, std::uint64_t registryID) {
    if (registryID == 0) return false;
    const auto pointerDevices = devicesOrNone();
    if (!pointerDevices) return false;
    // A value out of range is clamped, not refused: -5 is written as 0.
    const std::int64_t v = std::clamp<std::int64_t>(value, 0, MousePointerManager::maxMouseAccelerationFixed);
    bool accepted = false;
    for (const auto& service : pointerDevices->services()) {
        const auto identity = PointerDeviceIdentity::read(service);
        if (!identity || identity->registryID != registryID || !qualifiesAsExternalMouse(*identity)) continue;
        // The write stands left of the || so that it runs for each matching service; the other way
        // round, the first success would skip the rest.
        accepted = pointerDevices->setServiceProperty(service.serviceID, accelerationKey, platform::PreferenceValue::integer(v)) ||
                   accepted;
    }
    return accepted;
}

// ---- hot-plug monitor ---------------------------------------------------------------------------

PointerHIDHotPlugMonitor::PointerHIDHotPlugMonitor(std::function<void()> onTopologyChange)
    : onTopologyChange_(std::move(onTopologyChange)) {}

// Without this the observer would stay registered after the monitor is gone.
PointerHIDHotPlugMonitor::~PointerHIDHotPlugMonitor() { stop(); }

void PointerHIDHotPlugMonitor::start() {
    if (RuntimeStorage::isTestProcess()) return;
    {
        std::lock_guard guard(lock_);
        // stop clears the flag, so a later start can install again.
        if (started_) return;
        started_ = true;
    }
    if (platform::MainLoop::isMainThread()) {
        install();
    } else {
        platform::MainLoop::shared().post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->install();
        });
    }
}

void PointerHIDHotPlugMonitor::install() {
    std::lock_guard guard(lock_);
    // Checked again under the lock, because stop may have run since the install was posted, or a
    // stop and a second start may have queued two installs, of which only one may register.
    if (!started_ || observer_ != 0) return;
    const auto services = platform::services();
    if (!services->pointerDevices) return;
    auto context = std::make_shared<CallbackContext>();
    context->handler = onTopologyChange_;
    observer_ = services->pointerDevices->addTopologyObserver([context] {
        bool cancelled = false;
        {
            // The flag is copied and the lock released before the handler runs, so a handler that
            // calls stop does not lock this mutex twice.
            std::lock_guard l(context->lock);
            cancelled = context->cancelled;
        }
        if (!cancelled && context->handler) context->handler();
    });
    retainedContext_ = std::move(context);
}

void PointerHIDHotPlugMonitor::stop() {
    platform::ObserverID observer = 0;
    std::shared_ptr<CallbackContext> context;
    {
        // The members are emptied under lock_ and used after it, so the two locks are not held
        // together here. A second stop finds nothing left to undo.
        std::lock_guard guard(lock_);
        started_ = false;
        observer = std::exchange(observer_, 0);
        context = std::move(retainedContext_);
    }
    if (context) {
        std::lock_guard l(context->lock);
        context->cancelled = true;
    }
    if (observer != 0) {
        // Removing an observer is thread-safe in the platform layer; the cancelled context already
        // keeps a callback on its way from reaching the handler.
        if (const auto services = platform::services(); services->pointerDevices) {
            services->pointerDevices->removeTopologyObserver(observer);
        }
    }
}

// Tells whether an observer is registered, not whether start was called: after a start from
// another thread it stays false until the main loop has run install.
bool PointerHIDHotPlugMonitor::isMonitoring() const {
    std::lock_guard guard(lock_);
    return observer_ != 0;
}

} // namespace morvane
