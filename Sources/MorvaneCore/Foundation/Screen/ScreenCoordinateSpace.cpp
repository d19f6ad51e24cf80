#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"

#include "MorvaneCore/Foundation/MainThread/MainThreadMirror.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::ScreenCoordinateSpace {

using platform::EdgeInsets;
using platform::Point;
using platform::Rect;
using platform::Screen;

namespace {

// Reads a rectangle through its edges, so one with a negative size counts as its standard form.
Rect standardized(const Rect& rect) {
    const double minX = std::min(rect.minX(), rect.maxX());
    const double minY = std::min(rect.minY(), rect.maxY());
    return Rect{{minX, minY}, {std::abs(rect.size.width), std::abs(rect.size.height)}};
}

Rect flipped(const Rect& rect, double top) {
    const Rect r = standardized(rect);
    return Rect{{r.minX(), top - r.maxY()}, r.size};
}

std::optional<double> finiteTop(const Rect& frame) {
    const double top = standardized(frame).maxY();
    if (!std::isfinite(top)) return std::nullopt;
    return top;
}

double mainThreadTop() {
    const auto services = platform::services();
    if (!services->displays) return 0;
    const auto& displays = *services->displays;
    return mainDisplayTop(displays.mainDisplayID(), displays.screens(), displays.mainScreen());
}

double sanitizedInset(double inset) { return std::isfinite(inset) && inset > 0 ? inset : 0; }

} // namespace

Point appKitPoint(Point quartz) { return Point{quartz.x, mainDisplayTopInAppKit() - quartz.y}; }
Point quartzPoint(Point appKit) { return appKitPoint(appKit); }
Rect appKitRect(const Rect& quartz) { return flipped(quartz, mainDisplayTopInAppKit()); }
Rect quartzRect(const Rect& appKit) { return flipped(appKit, mainDisplayTopInAppKit()); }
Rect appKitRect(const Rect& quartz, double mainDisplayTop) { return flipped(quartz, mainDisplayTop); }
Rect quartzRect(const Rect& appKit, double mainDisplayTop) { return flipped(appKit, mainDisplayTop); }

Point quartzPointToFlippedView(Point quartz, const Screen& screen) {
    const Rect frame = standardized(screen.frame);
    const double top = mainDisplayTopInAppKit();
    return Point{quartz.x - frame.minX(), quartz.y - (top - frame.maxY())};
}

double mainDisplayTopInAppKit() {
    if (!platform::MainLoop::isMainThread()) {
        // The cache's top once it knows one; before the displays were read it has none, and the
        // displays are read here rather than flipping around a top of 0.
        if (const auto* mirror = MainThreadMirror::installed()) {
            if (auto cached = mirror->mainDisplayTop(); cached && *cached > 0) return *cached;
        }
        if (!RuntimeStorage::isTestProcess()) {
            const auto services = platform::services();
            if (!services->displays) return 0;
            const auto bounds = services->displays->displayBounds(services->displays->mainDisplayID());
            return bounds ? standardized(*bounds).size.height : 0;
        }
    }
    return mainThreadTop();
}

double mainDisplayTop(platform::DisplayID mainDisplayID, const std::vector<Screen>& screens,
                      const std::optional<Screen>& mainScreen) {
    auto pick = [&](auto&& matches) -> std::optional<double> {
        auto it = std::find_if(screens.begin(), screens.end(), matches);
        if (it == screens.end()) return std::nullopt;
        return finiteTop(it->frame);
    };
    std::optional<double> top = pick([&](const Screen& s) { return s.displayID == mainDisplayID; });
    if (!top) top = pick([](const Screen& s) { return s.frame.origin == Point{0, 0}; });
    if (!top && !screens.empty()) top = finiteTop(screens.front().frame);
    if (!top && mainScreen) top = finiteTop(mainScreen->frame);
    return top.value_or(0);
}

Rect effectiveVisibleFrame(const Screen& screen) {
    return effectiveVisibleFrame(screen.frame, screen.visibleFrame, screen.safeAreaInsets);
}

Rect effectiveVisibleFrame(const Rect& frameIn, const Rect& visibleIn, const EdgeInsets& insets) {
    const Rect frame = standardized(frameIn);
    const Rect visible = standardized(visibleIn);
    if (frame.isEmpty() || visible.isEmpty()) return visible;
    const double top = sanitizedInset(insets.top);
    const double left = sanitizedInset(insets.left);
    const double bottom = sanitizedInset(insets.bottom);
    const double right = sanitizedInset(insets.right);
    if (top == 0 && left == 0 && bottom == 0 && right == 0) return visible;
    const double innerWidth = frame.size.width - left - right;
    const double innerHeight = frame.size.height - top - bottom;
    if (innerWidth <= 0 || innerHeight <= 0) return visible;
    const Rect safe{{frame.minX() + left, frame.minY() + bottom}, {innerWidth, innerHeight}};
    const double minX = std::max(visible.minX(), safe.minX());
    const double minY = std::max(visible.minY(), safe.minY());
    const double maxX = std::min(visible.maxX(), safe.maxX());
    const double maxY = std::min(visible.maxY(), safe.maxY());
    if (maxX <= minX || maxY <= minY) return visible;
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

} // namespace morvane::ScreenCoordinateSpace
