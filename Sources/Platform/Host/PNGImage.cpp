/*
 * Reads a PNG through libpng's simplified API: the header first, to check the size, then the
 * pixels as RGBA bytes, packed into one 32-bit value each.
 */
#include "Platform/Host/PNGImage.hpp"

#include <png.h>

#include <cstring>

namespace morvane::platform {

std::optional<CapturedImage> readPNGImage(const std::filesystem::path& path, int maxSide) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // Checked before the buffer is sized, so the dimensions a file claims cannot demand an
    // allocation beyond the limit.
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(maxSide) ||
        image.height > static_cast<png_uint_32>(maxSide)) {
        // Leaving before the read is finished means freeing libpng's own state by hand.
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    CapturedImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const auto* p = &bytes[i * 4];
        // Red goes to the top byte, alpha to the lowest: 255, 128, 0, 255 becomes 0xFF8000FF.
        out.pixels[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    return out;
}

} // namespace morvane::platform
