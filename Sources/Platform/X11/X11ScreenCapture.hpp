#pragma once

#include "Platform/ScreenCapture.hpp"

#include <memory>

namespace morvane::platform::x11 {

class X11Connection;

// Pictures of the root window through GetImage. Every X client may read the whole screen.
class X11ScreenCapture final : public ScreenCapture {
public:
    explicit X11ScreenCapture(std::shared_ptr<X11Connection> connection);
    std::optional<CapturedImage> captureRegion(Rect rect) override;

private:
    std::shared_ptr<X11Connection> connection_;
};

} // namespace morvane::platform::x11
