#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/ScreenCapture.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::platform {

class VirtualDesktop;

// Captures of the virtual desktop: a framebuffer in which each display shows its background and
// each on-screen window paints its colour, back to front in window-server order.
class VirtualScreenCapture final : public ScreenCapture {
public:
    static constexpr std::uint32_t defaultBackground = 0x3A3F4BFF;
    // Where no display is.
    static constexpr std::uint32_t outsideDisplays = 0x000000FF;

    explicit VirtualScreenCapture(std::weak_ptr<VirtualDesktop> desktop);
    std::optional<CapturedImage> captureRegion(Rect rect) override;

    void setBackground(DisplayID display, std::uint32_t colour);
    // Whether other applications' windows may be captured (the screen-recording grant).
    void setCaptureAllowed(std::function<bool()> isAllowed);

private:
    const std::weak_ptr<VirtualDesktop> desktop_;
    mutable std::mutex mutex_;
    std::map<DisplayID, std::uint32_t> backgrounds_;
    std::function<bool()> isAllowed_;
};

} // namespace morvane::platform
