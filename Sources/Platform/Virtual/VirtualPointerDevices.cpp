/*
 * Keeps a list of pointer services and the state of a scripted multitouch layer, both guarded by
 * one mutex. Attaching or detaching a service changes the list first and then posts a call of the
 * topology observers to the main loop. `loadMultitouch` hands out functions that reach back into
 * this object to record registrations, starts and releases, and `playContactFrame` sends frames to
 * the callbacks registered that way. Callbacks and observers run without the mutex held, so they
 * may call back into this class.
 */
#include "Platform/Virtual/VirtualPointerDevices.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <algorithm>

namespace morvane::platform {

std::vector<PointerDeviceService> VirtualPointerDevices::services() const {
    std::lock_guard lock(mutex_);
    return services_;
}

bool VirtualPointerDevices::setServiceProperty(std::uint64_t serviceID, const std::string& key,
                                               const PreferenceValue& value) {
    std::lock_guard lock(mutex_);
    for (auto& service : services_) {
        if (service.serviceID != serviceID) continue;
        // Refusal goes by registry ID, so a service without one cannot be refused. A refused write
        // changes no property and is not counted as accepted.
        if (service.registryID && std::ranges::find(refusing_, *service.registryID) != refusing_.end()) return false;
        service.properties.insert_or_assign(key, value);
        ++acceptedWrites_;
        return true;
    }
    return false;
}

bool VirtualPointerDevices::identifiesEventSenders() const {
    std::lock_guard lock(mutex_);
    return identifiesSenders_;
}

ObserverID VirtualPointerDevices::addTopologyObserver(std::function<void()> handler) {
    return observers_->add(std::move(handler));
}

void VirtualPointerDevices::removeTopologyObserver(ObserverID id) { observers_->remove(id); }

void VirtualPointerDevices::announce() {
    // The weak pointer keeps a pending announcement from extending the life of the observer list.
    // If the list is gone when the loop gets here, nothing is called.
    MainLoop::shared().post([weakObservers = std::weak_ptr(observers_)] {
        const auto observers = weakObservers.lock();
        if (!observers) return;
        for (const auto& handler : observers->snapshot()) (*handler)();
    });
}

std::uint64_t VirtualPointerDevices::attach(PointerDeviceService service) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (service.serviceID == 0) service.serviceID = nextServiceID_++;
        // Keeps the counter above every ID seen. After an explicit ID of 10 the next assigned one
        // is 11; after an assigned 1 it is 2.
        nextServiceID_ = std::max(nextServiceID_, service.serviceID + 1);
        id = service.serviceID;
        services_.push_back(std::move(service));
    }
    // Announced once the lock is released and the service is in the list, so an observer that
    // calls `services` finds it there.
    announce();
    return id;
}

bool VirtualPointerDevices::detach(std::uint64_t serviceID) {
    {
        std::lock_guard lock(mutex_);
        // An unknown ID removes nothing, so no announcement is made for it.
        if (std::erase_if(services_, [&](const auto& s) { return s.serviceID == serviceID; }) == 0) return false;
    }
    announce();
    return true;
}

void VirtualPointerDevices::setServices(std::vector<PointerDeviceService> services) {
    std::lock_guard lock(mutex_);
    // The counter carries on from earlier services instead of restarting. With the counter at 4,
    // incoming IDs 0, 9, 0 become 4, 9, 10 and leave it at 11.
    for (auto& service : services) {
        if (service.serviceID == 0) service.serviceID = nextServiceID_++;
        nextServiceID_ = std::max(nextServiceID_, service.serviceID + 1);
    }
    services_ = std::move(services);
}

std::optional<PreferenceValue> VirtualPointerDevices::property(std::uint64_t serviceID, const std::string& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& service : services_) {
        if (service.serviceID != serviceID) continue;
        // A missing key gives the same empty result as an unknown service.
        if (const auto it = service.properties.find(key); it != service.properties.end()) return it->second;
    }
    return std::nullopt;
}

void VirtualPointerDevices::setRefusesWrites(std::uint64_t registryID, bool refuses) {
    std::lock_guard lock(mutex_);
    // Erasing first keeps an ID in the list at most once, however often refusal is switched on.
    std::erase(refusing_, registryID);
    if (refuses) refusing_.push_back(registryID);
}

void VirtualPointerDevices::setIdentifiesEventSenders(bool identifies) {
    std::lock_guard lock(mutex_);
    identifiesSenders_ = identifies;
}

std::size_t VirtualPointerDevices::acceptedWriteCount() const {
    std::lock_guard lock(mutex_);
    return acceptedWrites_;
}

void VirtualPointerDevices::setMultitouch(MultitouchScript script) {
    std::lock_guard lock(mutex_);
    multitouch_ = std::move(script);
}

std::expected<MultitouchFunctions, std::string> VirtualPointerDevices::loadMultitouch() {
    std::lock_guard lock(mutex_);
    if (!multitouch_.available) return std::unexpected(std::string());
    // The shared pointer is only a token for "loaded". Loads share it while any copy lives, and
    // since this object holds it weakly, `isMultitouchLoaded` turns false when the last copy is
    // dropped.
    auto library = library_.lock();
    if (!library) {
        library = std::make_shared<int>(0);
        library_ = library;
    }
    // The functions hold the service weakly: a test's desktop may go away before the bridge.
    const std::weak_ptr<VirtualPointerDevices> weak = weak_from_this();
    // Runs the body under the lock if the object still exists and otherwise does nothing, so the
    // functions then answer an empty list or 0. This object must be owned by a shared pointer, or
    // the weak pointer is empty from the start. The script's device values are read at each call,
    // but which functions exist is settled at load time.
    const auto with = [weak](auto&& body) {
        if (const auto self = weak.lock()) {
            std::lock_guard l(self->mutex_);
            body(*self);
        }
    };
    MultitouchFunctions f;
    f.library = library;
    if (multitouch_.hasDeviceList) {
        f.createDeviceList = [with] {
            std::vector<MultitouchDeviceRef> devices;
            with([&](VirtualPointerDevices& self) { devices = self.multitouch_.listedDevices; });
            return devices;
        };
    }
    // One flag withholds these four functions together; each is left unset.
    if (!multitouch_.missingRequired) {
        f.createDefaultDevice = [with] {
            MultitouchDeviceRef device = 0;
            with([&](VirtualPointerDevices& self) { device = self.multitouch_.defaultDevice; });
            return device;
        };
        f.registerContactFrameCallback = [with](MultitouchDeviceRef device, ContactFrameCallback callback) {
            // Registrations add up: registering twice on one device means two calls per frame.
            with([&](VirtualPointerDevices& self) { self.registrations_.push_back({device, std::move(callback)}); });
        };
        f.startDevice = [with](MultitouchDeviceRef device, std::int32_t) {
            with([&](VirtualPointerDevices& self) {
                // A device is listed once however often it is started, so a single stop ends it.
                if (std::ranges::find(self.started_, device) == self.started_.end()) self.started_.push_back(device);
            });
        };
        f.stopDevice = [with](MultitouchDeviceRef device, std::int32_t) {
            with([&](VirtualPointerDevices& self) { std::erase(self.started_, device); });
        };
    }
    if (multitouch_.hasUnregister) {
        f.unregisterContactFrameCallback = [with](MultitouchDeviceRef device) {
            with([&](VirtualPointerDevices& self) {
                // Drops all registrations of the device, not just the latest.
                std::erase_if(self.registrations_, [device](const Registration& r) { return r.device == device; });
            });
        };
    }
    if (multitouch_.hasRelease) {
        f.releaseDevice = [with](MultitouchDeviceRef device) {
            // Releases are only recorded. The device keeps its registrations and its started
            // state.
            with([&](VirtualPointerDevices& self) { self.released_.push_back(device); });
        };
    }
    return f;
}

std::size_t VirtualPointerDevices::playContactFrame(MultitouchDeviceRef device, const std::vector<std::uint8_t>& records,
                                                    std::int32_t count, double timestamp) {
    // The callbacks are copied under the lock and called after it is released, because one of them
    // may unregister or stop the device, which takes the same mutex. A callback unregistered by an
    // earlier one still gets this frame.
    std::vector<ContactFrameCallback> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_) {
            if (r.device == device) callbacks.push_back(r.callback);
        }
    }
    // An empty record list is passed as a null pointer, and `count` goes through as given.
    for (const auto& callback : callbacks) callback(records.empty() ? nullptr : records.data(), count, timestamp);
    return callbacks.size();
}

std::size_t VirtualPointerDevices::registrationCount(MultitouchDeviceRef device) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(registrations_, [device](const Registration& r) { return r.device == device; }));
}

bool VirtualPointerDevices::isStarted(MultitouchDeviceRef device) const {
    std::lock_guard lock(mutex_);
    return std::ranges::find(started_, device) != started_.end();
}

bool VirtualPointerDevices::isReleased(MultitouchDeviceRef device) const {
    std::lock_guard lock(mutex_);
    return std::ranges::find(released_, device) != released_.end();
}

bool VirtualPointerDevices::isMultitouchLoaded() const {
    std::lock_guard lock(mutex_);
    return !library_.expired();
}

} // namespace morvane::platform
