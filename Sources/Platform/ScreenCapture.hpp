#pragma once

#include "Platform/CapturedImage.hpp"
#include "Platform/Geometry.hpp"

#include <optional>

namespace morvane::platform {

// Pictures of the screen. Without the screen-recording grant only the desktop background and the
// process's own windows are visible, as on a real desktop.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // `rect` in window-server coordinates, captured at the pixel scale of the first display it
    // meets; nothing for an empty rectangle or one that meets no display.
    virtual std::optional<CapturedImage> captureRegion(Rect rect) = 0;
};

} // namespace morvane::platform
