#pragma once

#include "Platform/Geometry.hpp"

#include <string_view>
#include <vector>

namespace morvane::app {

// What a stroke canvas draws: a stroke that runs into the pad's edge is shown shrunk (or pushed)
// inside it, and a typed pattern is shown as a drawn path. Pure; positions are the canvas's own,
// top-left origin, y downward.
namespace StrokePreview {

// The points to draw for a stroke on a pad of `bounds`: unchanged when the stroke keeps 10 points
// away from every edge (or the pad is 36 or smaller either way); otherwise fitted into the pad
// inset by 16, scaled down (and centred) when it does not fit, else only moved inward.
std::vector<platform::Point> fittedDisplayPoints(const std::vector<platform::Point>& points, const platform::Rect& bounds);

// A path that draws `pattern` on a canvas of that size: a clockwise circle from its top for
// "CIRCLE", else one unit step per token, scaled and centred; empty for an empty or invalid pattern.
std::vector<platform::Point> strokePreviewPoints(std::string_view pattern, double width, double height);

} // namespace StrokePreview
} // namespace morvane::app
