#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::platform {

// A recording as the capture would deliver it: 16-bit PCM mono at 16 kHz. A recording at another
// rate is resampled (linearly); other formats are refused with a reason.
struct WaveFileSource {
    static std::expected<std::vector<std::int16_t>, std::string> read(const std::filesystem::path& path);
};

} // namespace morvane::platform
