#include "Platform/Speech/WaveFileSource.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

namespace morvane::platform {

namespace {
std::uint32_t u32(const std::vector<char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(const std::vector<char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
} // namespace

std::expected<std::vector<std::int16_t>, std::string> WaveFileSource::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("The recording cannot be opened.");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::unexpected("The recording is not a WAVE file.");
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) return std::unexpected("The recording is cut off.");
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = u16(bytes, body);
            channels = u16(bytes, body + 2);
            rate = u32(bytes, body + 4);
            bits = u16(bytes, body + 14);
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!haveFormat || format != 1 || channels != 1 || bits != 16 || rate == 0) {
                return std::unexpected("The recording must be 16-bit PCM mono.");
            }
            std::vector<std::int16_t> samples(size / 2);
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            if (rate == 16000) return samples;
            std::vector<std::int16_t> resampled;
            const double ratio = static_cast<double>(rate) / 16000.0;
            for (double position = 0; position + 1 < static_cast<double>(samples.size()); position += ratio) {
                const auto i = static_cast<std::size_t>(position);
                const double f = position - static_cast<double>(i);
                resampled.push_back(static_cast<std::int16_t>(samples[i] * (1 - f) + samples[i + 1] * f));
            }
            return resampled;
        }
        at = body + size + (size & 1);
    }
    return std::unexpected("The recording holds no sound.");
}

} // namespace morvane::platform
