#include "MorvaneCore/Windows/PointedWindowNode.hpp"

#include "Platform/Accessibility.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>

namespace morvane {

std::optional<platform::AccessibilityElement> resolvePointedWindowNode(platform::Point point,
                                                                      const std::vector<std::uint32_t>& ignoredWindows) {
    const auto services = platform::services();
    if (!services->accessibility) return std::nullopt;
    auto& ax = *services->accessibility;
    auto element = ax.elementAtPosition(platform::Accessibility::systemWideElement(), point);
    if (!element) return std::nullopt;
    platform::AccessibilityElement current = *element;
    for (int depth = 0; depth < 32; ++depth) {
        if (auto number = ax.windowNumber(current)) {
            if (std::ranges::find(ignoredWindows, *number) != ignoredWindows.end()) return std::nullopt;
            return current;
        }
        auto window = ax.attributeValue(current, "AXWindow");
        if (window) {
            if (auto e = window->asElement()) {
                current = *e;
                continue;
            }
        }
        auto parent = ax.attributeValue(current, "AXParent");
        if (!parent) return std::nullopt;
        auto e = parent->asElement();
        if (!e) return std::nullopt;
        current = *e;
    }
    return std::nullopt;
}

} // namespace morvane
