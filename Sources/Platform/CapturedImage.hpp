#pragma once

#include <cstdint>
#include <vector>

namespace morvane::platform {

// A captured picture: pixels as 0xRRGGBBAA, row by row from the top.
struct CapturedImage {
    int width = 0;
    int height = 0;
    // Pixels per point of the display the capture came from.
    double scale = 1;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const CapturedImage&) const = default;
};

} // namespace morvane::platform
