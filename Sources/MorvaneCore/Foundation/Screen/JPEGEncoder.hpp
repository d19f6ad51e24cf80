#pragma once

#include "Platform/CapturedImage.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::JPEGEncoder {

// The image as a baseline JPEG; `compressionFactor` runs from 0 (smallest) to 1 (best). Alpha is
// dropped (the pixels are premultiplied, so this is the image over black). Nothing for an empty
// image or when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode(const platform::CapturedImage& image, double compressionFactor);

} // namespace morvane::JPEGEncoder
