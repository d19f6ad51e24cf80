#pragma once

#include "MorvaneCore/SystemCommands/DisplayBrightnessController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace morvane {

// One I2C bus a monitor's DDC/CI may answer on (address 0x37, the 8-bit 0x6E of the standard).
class DDCBus {
public:
    virtual ~DDCBus() = default;
    virtual bool write(std::span<const std::uint8_t> message) = 0;
    virtual std::optional<std::vector<std::uint8_t>> read(std::size_t length) = 0;
};

// Reading and writing one display's brightness: through the platform's own brightness control
// when it answers for the display (panels, and monitors the desktop already drives), otherwise
// over DDC/CI (VCP feature 0x10, luminance) on the monitor's I2C buses. Every call blocks.
namespace NativeDisplayBrightness {

std::optional<DisplayBrightnessAccess> access(const BrightnessDisplay& display);
// The display is still the one the value was made for (online, same identity).
bool isCurrent(const BrightnessDisplay& display);

// The I2C buses that may reach a display's monitor; none where the desktop cannot tell. The one
// in use at first opens the DDC channels of the port the desktop names for the display.
using BusFinder = std::function<std::vector<std::shared_ptr<DDCBus>>(const BrightnessDisplay&)>;
void setBusFinder(BusFinder finder);

// Get VCP 0x10 without a value, Set VCP 0x10 to the value otherwise; checksummed.
std::vector<std::uint8_t> ddcMessage(std::optional<std::uint16_t> value);
// (maximum, current) from an 11-byte Get VCP reply; nothing for anything else.
std::optional<std::pair<std::uint16_t, std::uint16_t>> parseVCPReply(std::span<const std::uint8_t> reply);

// An access over DDC/CI on the given buses. `pause` sleeps (the monitor needs its 50 ms); the
// identity check runs before every read and write.
std::optional<DisplayBrightnessAccess> ddcAccess(const BrightnessDisplay& display, std::vector<std::shared_ptr<DDCBus>> buses,
                                                 std::function<void(int milliseconds)> pause = {},
                                                 std::function<bool()> isCurrent = {});

} // namespace NativeDisplayBrightness

} // namespace morvane
