#pragma once

#include "Platform/Brightness.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvane::platform {

// The built-in panel's brightness through the kernel's backlight class
// (<sysfs>/class/backlight/<device>/). Levels are read from sysfs; they are written through
// `write`, which the session manager serves without root. Any other display reads as nothing, so
// that its monitor is reached another way. Thread-safe.
class BacklightBrightness final : public Brightness {
public:
    // (subsystem, device, raw level); true when the level was set.
    using Writer = std::function<bool(std::string subsystem, std::string name, std::uint32_t value)>;

    struct Environment {
        std::filesystem::path sysfsRoot = "/sys";
        // Whether the display is the built-in panel.
        std::function<bool(DisplayID)> isPanel;
        Writer write;
    };

    explicit BacklightBrightness(Environment environment);

    std::optional<double> brightness(DisplayID display) const override;
    bool setBrightness(DisplayID display, double brightness) override;

    struct Device {
        std::string name;
        std::uint32_t maximum = 0;
        bool operator==(const Device&) const = default;
    };
    // The backlight that drives the panel: a firmware interface over a platform driver over a raw
    // register one (the firmware's is the one that knows the panel's whole range), a raw one on a
    // card's connector over any other raw one, by name within a kind; none when no device has a
    // usable maximum.
    std::optional<Device> device() const;

private:
    const Environment environment_;
};

} // namespace morvane::platform
