#pragma once

#include "Platform/ObserverID.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::platform {
class PointerDevices;
}

namespace morvane {

// An external mouse as the speed controller sees it: its registry ID and the acceleration it
// carries now (16.16 fixed point).
struct PointerExternalHIDDevice {
    std::uint64_t registryID = 0;
    std::int64_t currentAcceleration = 0;
    bool operator==(const PointerExternalHIDDevice&) const = default;
};

// The HID side of pointer speed: which external mice there are, and writing their acceleration.
class PointerHIDSpeedControlling {
public:
    virtual ~PointerHIDSpeedControlling() = default;
    virtual std::vector<PointerExternalHIDDevice> externalDevices() = 0;
    // True when at least one service of the device accepted the value.
    virtual bool setAcceleration(std::int64_t value, std::uint64_t registryID) = 0;
};

// Over the platform's pointing devices (the "HIDMouseAcceleration" property of each qualifying
// service): the installed backend's, and then nothing in a test process, or the ones it is given.
class LivePointerHIDSpeedController final : public PointerHIDSpeedControlling {
public:
    LivePointerHIDSpeedController() = default;
    explicit LivePointerHIDSpeedController(std::shared_ptr<platform::PointerDevices> devices);
    std::vector<PointerExternalHIDDevice> externalDevices() override;
    bool setAcceleration(std::int64_t value, std::uint64_t registryID) override;

private:
    std::shared_ptr<platform::PointerDevices> devicesOrNone() const;
    const std::shared_ptr<platform::PointerDevices> devices_;
};

// Watches for mice being attached or removed and reports each change (on the main loop).
class PointerHIDHotPlugMonitor : public std::enable_shared_from_this<PointerHIDHotPlugMonitor> {
public:
    explicit PointerHIDHotPlugMonitor(std::function<void()> onTopologyChange);
    ~PointerHIDHotPlugMonitor();
    // Only the first call does anything; installs the observer on the main loop.
    void start();
    void stop();
    bool isMonitoring() const;

private:
    struct CallbackContext {
        std::mutex lock;
        bool cancelled = false;
        std::function<void()> handler;
    };
    void install();

    mutable std::mutex lock_;
    platform::ObserverID observer_ = 0;
    std::shared_ptr<CallbackContext> retainedContext_;
    bool started_ = false;
    const std::function<void()> onTopologyChange_;
};

} // namespace morvane
