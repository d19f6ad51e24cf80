#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// The edge or corner a window is resized from.
enum class WindowResizeAnchor { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };

std::string_view toString(WindowResizeAnchor anchor);
std::optional<WindowResizeAnchor> windowResizeAnchorFromString(std::string_view raw);

constexpr bool movesLeft(WindowResizeAnchor a) {
    return a == WindowResizeAnchor::topLeft || a == WindowResizeAnchor::left || a == WindowResizeAnchor::bottomLeft;
}
constexpr bool movesRight(WindowResizeAnchor a) {
    return a == WindowResizeAnchor::topRight || a == WindowResizeAnchor::right || a == WindowResizeAnchor::bottomRight;
}
constexpr bool movesTop(WindowResizeAnchor a) {
    return a == WindowResizeAnchor::topLeft || a == WindowResizeAnchor::top || a == WindowResizeAnchor::topRight;
}
constexpr bool movesBottom(WindowResizeAnchor a) {
    return a == WindowResizeAnchor::bottomLeft || a == WindowResizeAnchor::bottom || a == WindowResizeAnchor::bottomRight;
}
constexpr bool isCorner(WindowResizeAnchor a) { return (movesLeft(a) || movesRight(a)) && (movesTop(a) || movesBottom(a)); }

} // namespace morvane
