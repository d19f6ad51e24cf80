#pragma once

#include "Platform/Brightness.hpp"
#include "Platform/SystemKey.hpp"

#include <memory>

namespace morvane::platform {

class VirtualDesktop;

// Brightness of the virtual desktop's displays, kept in the desktop's display records (a change
// is announced as a display change). Brightness keys step the main display by 1/16.
class VirtualBrightness final : public Brightness {
public:
    static constexpr double keyStep = 1.0 / 16.0;

    explicit VirtualBrightness(std::weak_ptr<VirtualDesktop> desktop);
    std::optional<double> brightness(DisplayID display) const override;
    bool setBrightness(DisplayID display, double brightness) override;

    // A system-defined key reached the system. Answers whether it is a brightness key.
    bool receiveSystemKey(SystemKey key, bool down);

private:
    const std::weak_ptr<VirtualDesktop> desktop_;
};

} // namespace morvane::platform
