#pragma once

#include "Platform/ObserverID.hpp"
#include "Platform/PreferenceValue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// A usage page and usage a HID service conforms to (page 0x01 usage 0x02 is a mouse).
struct PointerDeviceUsage {
    std::uint32_t page = 0;
    std::uint32_t usage = 0;
    bool operator==(const PointerDeviceUsage&) const = default;
};

// One HID service of a pointing device, as the device layer lists it. Several services may share
// one registry ID (one physical device offering several interfaces).
struct PointerDeviceService {
    // Names the service in this listing, for property writes.
    std::uint64_t serviceID = 0;
    // Nothing when the device layer reports no numeric registry ID.
    std::optional<std::uint64_t> registryID;
    std::vector<PointerDeviceUsage> usages;
    // The service's properties by name ("Transport", "VendorID", "HIDMouseAcceleration", ...), with
    // the types the device reported.
    std::map<std::string, PreferenceValue> properties;

    bool conformsTo(std::uint32_t page, std::uint32_t usage) const {
        for (const auto& u : usages) {
            if (u.page == page && u.usage == usage) return true;
        }
        return false;
    }
    bool operator==(const PointerDeviceService&) const = default;
};

// A multitouch device of the contact-frame layer; 0 is no device.
using MultitouchDeviceRef = std::uint64_t;

// Receives one contact frame: `count` contact records of 96 bytes each (null when there are none)
// and the frame's time. Called on a thread of the device layer.
using ContactFrameCallback = std::function<void(const std::uint8_t* records, std::int32_t count, double timestamp)>;

// The functions of the contact-frame layer, resolved when it is loaded. An empty function is one
// the layer does not offer. The layer stays loaded while `library` (or a copy) is held.
struct MultitouchFunctions {
    std::shared_ptr<void> library;
    std::function<std::vector<MultitouchDeviceRef>()> createDeviceList;
    std::function<MultitouchDeviceRef()> createDefaultDevice;
    std::function<void(MultitouchDeviceRef, ContactFrameCallback)> registerContactFrameCallback;
    std::function<void(MultitouchDeviceRef)> unregisterContactFrameCallback;
    std::function<void(MultitouchDeviceRef, std::int32_t)> startDevice;
    std::function<void(MultitouchDeviceRef, std::int32_t)> stopDevice;
    std::function<void(MultitouchDeviceRef)> releaseDevice;
};

// Pointing devices: their HID services and properties, attach and removal, and the raw contact
// frames of multitouch devices. Thread-safe.
class PointerDevices {
public:
    virtual ~PointerDevices() = default;

    // Every HID service of a pointing device; empty when they cannot be listed.
    virtual std::vector<PointerDeviceService> services() const = 0;
    // Writes one property of a service of the latest listing; false when the device refused it or
    // the service is gone.
    virtual bool setServiceProperty(std::uint64_t serviceID, const std::string& key, const PreferenceValue& value) = 0;
    // Whether input events carry the identity of the HID service that sent them
    // (InputEvent::hardwareSenderID, the registry ID of the service).
    virtual bool identifiesEventSenders() const = 0;
    // A mouse was attached or removed. Handlers run on the main loop.
    virtual ObserverID addTopologyObserver(std::function<void()> handler) = 0;
    virtual void removeTopologyObserver(ObserverID id) = 0;
    // Loads the contact-frame layer; nothing when the system has none.
    virtual std::optional<MultitouchFunctions> loadMultitouch() = 0;
};

} // namespace morvane::platform
