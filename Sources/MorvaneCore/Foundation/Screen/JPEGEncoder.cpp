#include "MorvaneCore/Foundation/Screen/JPEGEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace morvane::JPEGEncoder {

namespace {

// libjpeg reports a fatal error through this hook; we leave the encoder by longjmp instead of
// letting it end the process.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->escape, 1);
}

void silence(j_common_ptr) {}

// Everything that longjmp may skip lives outside this function's frame (no destructors here).
bool compress(jpeg_compress_struct& info, ErrorManager& errors, const platform::CapturedImage& image, int quality,
              unsigned char** buffer, unsigned long* size, std::vector<unsigned char>& row) {
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixel(x, y);
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<unsigned char>(p >> 24);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p >> 8);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(const platform::CapturedImage& image, double compressionFactor) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return std::nullopt;
    }
    const double factor = std::isfinite(compressionFactor) ? std::clamp(compressionFactor, 0.0, 1.0) : 1.0;
    const int quality = std::max(1, static_cast<int>(std::lround(factor * 100)));

    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = silence;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3);
    const bool ok = compress(info, errors, image, quality, &buffer, &size, row);
    std::optional<std::vector<std::uint8_t>> result;
    if (ok && buffer && size > 0) result.emplace(buffer, buffer + size);
    std::free(buffer);
    return result;
}

} // namespace morvane::JPEGEncoder
