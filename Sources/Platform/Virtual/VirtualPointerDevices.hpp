#pragma once

#include "Platform/PointerDevices.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace morvane::platform {

// Scripted pointing devices: HID services with their properties, attach and removal announced on
// the main loop, and multitouch devices whose contact frames a test plays.
class VirtualPointerDevices final : public PointerDevices, public std::enable_shared_from_this<VirtualPointerDevices> {
public:
    std::vector<PointerDeviceService> services() const override;
    bool setServiceProperty(std::uint64_t serviceID, const std::string& key, const PreferenceValue& value) override;
    bool identifiesEventSenders() const override;
    ObserverID addTopologyObserver(std::function<void()> handler) override;
    void removeTopologyObserver(ObserverID id) override;
    std::expected<MultitouchFunctions, std::string> loadMultitouch() override;

    // ---- test controls
    // Adds a service (its serviceID is assigned when 0) and announces the change; answers its ID.
    std::uint64_t attach(PointerDeviceService service);
    // Removes a service and announces the change.
    bool detach(std::uint64_t serviceID);
    // Replaces every service without announcing anything.
    void setServices(std::vector<PointerDeviceService> services);
    // The current value of a property of a service.
    std::optional<PreferenceValue> property(std::uint64_t serviceID, const std::string& key) const;
    // Property writes of services with this registry ID are refused.
    void setRefusesWrites(std::uint64_t registryID, bool refuses);
    void setIdentifiesEventSenders(bool identifies);
    // How many property writes were accepted.
    std::size_t acceptedWriteCount() const;

    // What loadMultitouch offers: whether the layer exists, and which optional functions it lacks.
    struct MultitouchScript {
        bool available = false;
        bool hasDeviceList = true;
        bool hasUnregister = true;
        bool hasRelease = true;
        bool missingRequired = false;
        // Devices the list reports (it may repeat one); empty: the list gives none.
        std::vector<MultitouchDeviceRef> listedDevices;
        // What the default device call answers; 0 for none.
        MultitouchDeviceRef defaultDevice = 0;
    };
    void setMultitouch(MultitouchScript script);
    // Delivers one contact frame to the callbacks registered on a started device, on this thread.
    // Answers how many callbacks received it.
    std::size_t playContactFrame(MultitouchDeviceRef device, const std::vector<std::uint8_t>& records,
                                 std::int32_t count, double timestamp);
    // How often a callback was registered on the device, and whether it is started, released, and
    // whether the layer is loaded (some library copy is still held).
    std::size_t registrationCount(MultitouchDeviceRef device) const;
    bool isStarted(MultitouchDeviceRef device) const;
    bool isReleased(MultitouchDeviceRef device) const;
    bool isMultitouchLoaded() const;

private:
    struct Registration {
        MultitouchDeviceRef device;
        ContactFrameCallback callback;
    };
    void announce();

    mutable std::mutex mutex_;
    std::vector<PointerDeviceService> services_;
    std::vector<std::uint64_t> refusing_;
    std::uint64_t nextServiceID_ = 1;
    std::size_t acceptedWrites_ = 0;
    bool identifiesSenders_ = true;
    MultitouchScript multitouch_;
    std::vector<Registration> registrations_;
    std::vector<MultitouchDeviceRef> started_;
    std::vector<MultitouchDeviceRef> released_;
    std::weak_ptr<void> library_;
    std::shared_ptr<VirtualObserverList<std::function<void()>>> observers_ =
        std::make_shared<VirtualObserverList<std::function<void()>>>();
};

} // namespace morvane::platform
