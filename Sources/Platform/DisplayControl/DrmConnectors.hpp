#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The kernel's side of a display port: which DRM connector an X server's output name stands for,
// and which I2C buses reach the monitor on it (its DDC channel, and the DisplayPort AUX channel's
// I2C bus). Reads sysfs under `sysfsRoot` (normally "/sys").
namespace DrmConnectors {

// The kernel connector names an X output name may stand for, most likely first. X drivers spell
// the ports their own way: "HDMI-1" and "HDMI1" for the kernel's "HDMI-A-1", "DisplayPort-0" and
// "HDMI-A-0" counting from 0 where the kernel counts from 1. Empty for a name that is no port.
std::vector<std::string> kernelNames(std::string_view xOutputName);

// "/dev/i2c-N" for each bus of the connector the X output stands for. Only connected ports count,
// and when ports of that name on two cards are both connected, none: it cannot be told which
// monitor is meant, and adjusting the wrong one is worse than adjusting none.
std::vector<std::filesystem::path> i2cDevices(const std::filesystem::path& sysfsRoot, std::string_view xOutputName);

} // namespace DrmConnectors

} // namespace morvane::platform
