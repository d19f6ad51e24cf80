#pragma once

#include "Platform/ObserverID.hpp"
#include "Platform/PreferenceValue.hpp"

#include <cstdint>
#include <expected>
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

// One contact record of a contact frame, and where its fields sit: identifier (int32), state
// (int32), position (two floats, 0…1 across the pad, y running up it) and the contact's major
// axis in device units (float). Other bytes are not read.
namespace ContactRecord {
inline constexpr std::size_t bytes = 96;
inline constexpr std::size_t idOffset = 16;
inline constexpr std::size_t stateOffset = 20;
inline constexpr std::size_t xOffset = 32;
inline constexpr std::size_t yOffset = 36;
inline constexpr std::size_t majorOffset = 48;
// The state of a finger on the pad.
inline constexpr std::int32_t touching = 4;
} // namespace ContactRecord

// A multitouch device of the contact-frame layer; 0 is no device.
using MultitouchDeviceRef = std::uint64_t;

// Receives one contact frame: `count` contact records (null when there are none)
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
    // Whether input events carry the identity of the device that sent them
    // (InputEvent::hardwareSenderID, which registryIDOfSender turns into its service's registry ID).
    virtual bool identifiesEventSenders() const = 0;
    // The registry ID of the service behind an event's hardware sender; nothing when the sender
    // is no pointing device of this layer (a backend whose senders are registry IDs answers the
    // sender itself). Called on the event-tap thread: never waits.
    virtual std::optional<std::uint64_t> registryIDOfSender(std::uint64_t sender) const { return sender; }
    // Whether the device behind an event's hardware sender has natural scrolling turned on (the
    // device layer turns its wheel round itself); nothing when scrolling direction is no setting
    // of a device here. Called on the event-tap thread: never waits.
    virtual std::optional<bool> naturalScrollingOfSender(std::uint64_t sender) const {
        (void)sender;
        return std::nullopt;
    }
    // A mouse was attached or removed. Handlers run on the main loop.
    virtual ObserverID addTopologyObserver(std::function<void()> handler) = 0;
    virtual void removeTopologyObserver(ObserverID id) = 0;
    // Loads the contact-frame layer. Without one, a sentence saying why for the log (empty when
    // the system simply has none).
    virtual std::expected<MultitouchFunctions, std::string> loadMultitouch() = 0;
};

} // namespace morvane::platform
