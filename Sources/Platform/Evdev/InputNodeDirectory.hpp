#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// What the system's device manager knows of one kernel input node.
struct InputNodeInfo {
    std::string devnode; // "/dev/input/event5"
    std::string name;    // the kernel's name of the device
    std::optional<std::uint32_t> vendor;
    std::optional<std::uint32_t> product;
    // The kernel's bus type (BUS_USB, BUS_BLUETOOTH, BUS_I8042, …).
    std::optional<std::uint32_t> bus;
    // Where it is plugged in (the same port gives the same path after a re-plug); may be empty.
    std::string path;
    bool mouse = false;
    bool touchpad = false;
    bool touchscreen = false;
    bool pointingStick = false;
    bool operator==(const InputNodeInfo&) const = default;
};

// Kernel input nodes by their device manager's attributes. Thread-safe.
class InputNodeDirectory {
public:
    virtual ~InputNodeDirectory() = default;
    // Nothing for a node the device manager does not know (or that is not a character device).
    virtual std::optional<InputNodeInfo> node(const std::string& devnode) const = 0;
    // The event nodes of every touchpad.
    virtual std::vector<InputNodeInfo> touchpads() const = 0;

    // Over udev; a directory that knows nothing when udev cannot be reached.
    static std::shared_ptr<InputNodeDirectory> system();
};

} // namespace morvane::platform
