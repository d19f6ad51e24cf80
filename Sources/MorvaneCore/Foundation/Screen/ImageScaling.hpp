#pragma once

#include "Platform/CapturedImage.hpp"

#include <optional>

namespace morvane::ImageScaling {

// The image resampled to `width` × `height` pixels with an area-averaging filter (every source
// pixel counts by the share of it a target pixel covers). Nothing for a size that is not positive.
std::optional<platform::CapturedImage> scaled(const platform::CapturedImage& image, int width, int height);

} // namespace morvane::ImageScaling
