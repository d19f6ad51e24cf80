#pragma once

#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "Platform/PointerDevices.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"
#include "Platform/X11/XInputDeviceSource.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace morvane::platform::x11 {

// The pointing devices of an X11 session. Each enabled slave pointer of the XInput 2 device list
// (the shared XTEST device left out) is one service: what kind of device it is, its vendor,
// product and bus come from its kernel node's udev attributes; its acceleration is the libinput
// driver's "libinput Accel Speed", shown as "HIDMouseAcceleration" in 16.16 fixed point, so that
// the speed's default 0 is 45056 and each step of the value scales the pointer factor of the flat
// profile (1 + speed) in proportion. A device without that property, or whose profile in force
// takes no speed, refuses the write. Devices coming and going are announced on the main loop once
// the list behind the event senders is up to date. Trackpad contacts come from the touchpads'
// evdev nodes. Thread-safe.
class X11PointerDevices final : public PointerDevices, public std::enable_shared_from_this<X11PointerDevices> {
public:
    using MultitouchLoader = std::function<std::expected<MultitouchFunctions, std::string>()>;

    // An empty loader reads the touchpads the directory lists.
    static std::shared_ptr<X11PointerDevices> make(std::shared_ptr<XInputDeviceSource> source,
                                                   std::shared_ptr<InputNodeDirectory> directory,
                                                   MultitouchLoader loadMultitouch = {});

    std::vector<PointerDeviceService> services() const override;
    bool setServiceProperty(std::uint64_t serviceID, const std::string& key, const PreferenceValue& value) override;
    bool identifiesEventSenders() const override { return true; }
    std::optional<std::uint64_t> registryIDOfSender(std::uint64_t sender) const override;
    // libinput's per-device natural scrolling; a device without the property (another driver,
    // the shared XTest device) and one not listed yet scroll the traditional way.
    std::optional<bool> naturalScrollingOfSender(std::uint64_t sender) const override;
    ObserverID addTopologyObserver(std::function<void()> handler) override;
    void removeTopologyObserver(ObserverID id) override;
    std::expected<MultitouchFunctions, std::string> loadMultitouch() override;

    // The libinput properties, and how speed maps to the fixed-point acceleration.
    static constexpr const char* accelSpeedProperty = "libinput Accel Speed";
    static constexpr const char* accelProfileProperty = "libinput Accel Profile Enabled";
    static constexpr const char* naturalScrollingProperty = "libinput Natural Scrolling Enabled";
    static constexpr std::int64_t defaultSpeedFixed = 45056;
    static std::int64_t fixedForSpeed(float speed);
    static float speedForFixed(std::int64_t fixed);

    // Waits until the listing queued by a hierarchy notice has run (tests).
    void drainRefresh() const;

    X11PointerDevices(std::shared_ptr<XInputDeviceSource> source, std::shared_ptr<InputNodeDirectory> directory,
                      MultitouchLoader loadMultitouch);

private:
    void onHierarchyChanged();
    // Lists the services and renews the sender map from them.
    std::vector<PointerDeviceService> list() const;

    const std::shared_ptr<XInputDeviceSource> source_;
    const std::shared_ptr<InputNodeDirectory> directory_;
    const MultitouchLoader loadMultitouch_;

    mutable std::mutex mutex_;
    // XInput device id → registry ID, of the pointing devices of the last listing.
    mutable std::unordered_map<std::uint64_t, std::uint64_t> senders_;
    // XInput device ids of the last listing's devices with natural scrolling on.
    mutable std::set<std::uint64_t> naturalSenders_;
    mutable bool listed_ = false;
    // Per device: the fixed-point values read from it and the exact speed each was read from, so
    // that putting a value back restores the very speed that was there.
    mutable std::map<std::uint16_t, std::map<std::int64_t, float>> readSpeeds_;
    std::shared_ptr<VirtualObserverList<std::function<void()>>> observers_ =
        std::make_shared<VirtualObserverList<std::function<void()>>>();
};

} // namespace morvane::platform::x11
