#pragma once

#include "Platform/Identifiers.hpp"

#include <optional>

namespace morvane::platform {

// Display brightness, per display. A display that does not answer brightness requests reads as
// nothing and refuses writes.
class Brightness {
public:
    virtual ~Brightness() = default;
    // 0...1.
    virtual std::optional<double> brightness(DisplayID display) const = 0;
    // Clamps to 0...1.
    virtual bool setBrightness(DisplayID display, double brightness) = 0;
};

} // namespace morvane::platform
