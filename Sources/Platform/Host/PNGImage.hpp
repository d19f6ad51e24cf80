#pragma once

#include "Platform/CapturedImage.hpp"

#include <filesystem>
#include <optional>

namespace morvane::platform {

// Decodes a PNG file into straight-alpha RGBA pixels; none for a file that is missing, not a PNG,
// damaged or larger than `maxSide` on a side.
std::optional<CapturedImage> readPNGImage(const std::filesystem::path& path, int maxSide = 1024);

} // namespace morvane::platform
