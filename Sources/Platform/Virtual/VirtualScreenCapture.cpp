/*
 * Builds a capture by filling flat rectangles in a pixel buffer: the displays first, then the
 * on-screen windows from back to front, so that later fills cover earlier ones. Displays and
 * windows are read from the desktop on each call, while background colours and the capture
 * predicate are kept here under a mutex. A capture copies both settings out before it paints, so
 * the predicate runs with the mutex free.
 */
#include "Platform/Virtual/VirtualScreenCapture.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace morvane::platform {

VirtualScreenCapture::VirtualScreenCapture(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

void VirtualScreenCapture::setBackground(DisplayID display, std::uint32_t colour) {
    std::lock_guard lock(mutex_);
    backgrounds_[display] = colour;
}

void VirtualScreenCapture::setCaptureAllowed(std::function<bool()> isAllowed) {
    std::lock_guard lock(mutex_);
    isAllowed_ = std::move(isAllowed);
}

std::optional<CapturedImage> VirtualScreenCapture::captureRegion(Rect rect) {
    auto desktop = desktop_.lock();
    const bool finite = std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
                        std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
    if (!desktop || !finite || rect.isEmpty()) return std::nullopt;
    const auto displays = desktop->displays();
    // The first display in list order that meets the request sets the scale of the whole image,
    // even when the request spans displays of different scales.
    const auto first = std::ranges::find_if(displays, [&](const VirtualDisplay& d) { return d.bounds.intersects(rect); });
    if (first == displays.end()) return std::nullopt;

    // The smallest rectangle of whole points that holds the request.
    const double minX = std::floor(rect.minX()), minY = std::floor(rect.minY());
    const double maxX = std::ceil(rect.maxX()), maxY = std::ceil(rect.maxY());
    CapturedImage image{.scale = std::max(1.0, first->backingScale)};
    // For example, x from 10.2 to 20.5 widens to 10 to 21, which at scale 2 is 22 pixels.
    image.width = static_cast<int>(std::lround((maxX - minX) * image.scale));
    image.height = static_cast<int>(std::lround((maxY - minY) * image.scale));
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, outsideDisplays);

    const auto paint = [&](const Rect& area, std::uint32_t colour) {
        const auto toPixel = [&](double value, double origin, int limit) {
            // Clamping turns an area beyond an edge into an empty span, so the fill never leaves
            // the buffer.
            return std::clamp(static_cast<int>(std::lround((value - origin) * image.scale)), 0, limit);
        };
        const int x0 = toPixel(area.minX(), minX, image.width), x1 = toPixel(area.maxX(), minX, image.width);
        const int y0 = toPixel(area.minY(), minY, image.height), y1 = toPixel(area.maxY(), minY, image.height);
        for (int y = y0; y < y1; ++y)
            std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + x0, x1 - x0, colour);
    };

    std::map<DisplayID, std::uint32_t> backgrounds;
    std::function<bool()> isAllowed;
    {
        std::lock_guard lock(mutex_);
        backgrounds = backgrounds_;
        isAllowed = isAllowed_;
    }
    for (const auto& display : displays) {
        const auto background = backgrounds.find(display.id);
        paint(display.bounds, background == backgrounds.end() ? defaultBackground : background->second);
    }
    // Asked once per capture, so one answer holds for all windows; with no predicate set,
    // everything is allowed.
    const bool allowed = !isAllowed || isAllowed();
    for (const auto& window : desktop->windows() | std::views::reverse) {
        if (!desktop->isOnScreen(window)) continue;
        // A withheld window is simply not painted, so whatever lies behind it shows in its place.
        if (!allowed && window.ownerPid != desktop->ownPid()) continue;
        paint(window.frame, window.colour);
    }
    return image;
}

} // namespace morvane::platform
