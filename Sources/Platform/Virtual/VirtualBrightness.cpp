/*
 * Reads and writes brightness through the desktop's display records and holds no value of its own.
 * Once the desktop is gone, reads answer nullopt and writes answer false.
 */
#include "Platform/Virtual/VirtualBrightness.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::platform {

VirtualBrightness::VirtualBrightness(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

std::optional<double> VirtualBrightness::brightness(DisplayID display) const {
    auto desktop = desktop_.lock();
    if (!desktop) return std::nullopt;
    for (const auto& d : desktop->displays())
        if (d.id == display) return d.brightness;
    return std::nullopt;
}

bool VirtualBrightness::setBrightness(DisplayID display, double brightness) {
    auto desktop = desktop_.lock();
    // Calling brightness first makes a display that is unknown or has no brightness answer false
    // before updateDisplay can announce a change.
    if (!desktop || !std::isfinite(brightness) || !this->brightness(display)) return false;
    return desktop->updateDisplay(display, [&](VirtualDisplay& d) {
        if (d.brightness) d.brightness = std::clamp(brightness, 0.0, 1.0);
    });
}

bool VirtualBrightness::receiveSystemKey(SystemKey key, bool down) {
    if (key != SystemKey::brightnessUp && key != SystemKey::brightnessDown) return false;
    auto desktop = desktop_.lock();
    if (!down || !desktop) return true;
    const auto displays = desktop->displays();
    if (displays.empty() || !displays.front().brightness) return true;
    const double step = key == SystemKey::brightnessUp ? keyStep : -keyStep;
    // Rounded to sixteenths here and clamped in setBrightness: a step up from 1.0 gives 17/16,
    // which is stored as 1.0.
    setBrightness(displays.front().id, std::round((*displays.front().brightness + step) * 16.0) / 16.0);
    return true;
}

} // namespace morvane::platform
