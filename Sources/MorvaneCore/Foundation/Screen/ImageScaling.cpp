#include "MorvaneCore/Foundation/Screen/ImageScaling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace morvane::ImageScaling {

namespace {

// For each target index along one axis: the source indices it covers and their weights.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> spans(int sourceLength, int targetLength) {
    std::vector<Span> result(static_cast<std::size_t>(targetLength));
    const double ratio = static_cast<double>(sourceLength) / targetLength;
    for (int t = 0; t < targetLength; ++t) {
        const double begin = t * ratio;
        const double end = std::min<double>(sourceLength, (t + 1) * ratio);
        Span& span = result[static_cast<std::size_t>(t)];
        span.first = std::min(static_cast<int>(std::floor(begin)), sourceLength - 1);
        for (int s = span.first; s < sourceLength && s < end; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (covered > 0) span.weights.push_back(covered / (end - begin));
        }
        if (span.weights.empty()) span.weights.push_back(1.0);
    }
    return result;
}

} // namespace

std::optional<platform::CapturedImage> scaled(const platform::CapturedImage& image, int width, int height) {
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return std::nullopt;
    const auto columns = spans(image.width, width);
    const auto rows = spans(image.height, height);
    platform::CapturedImage result{.width = width, .height = height, .scale = image.scale};
    result.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const Span& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Span& column = columns[static_cast<std::size_t>(x)];
            std::array<double, 4> sum{};
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const std::uint32_t p = image.pixel(column.first + static_cast<int>(i), row.first + static_cast<int>(j));
                    const double w = row.weights[j] * column.weights[i];
                    for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += w * ((p >> (24 - 8 * c)) & 0xFF);
                }
            }
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                const auto v = static_cast<std::uint32_t>(std::clamp(std::lround(sum[static_cast<std::size_t>(c)]), 0L, 255L));
                out |= v << (24 - 8 * c);
            }
            result.pixels[static_cast<std::size_t>(y) * width + x] = out;
        }
    }
    return result;
}

} // namespace morvane::ImageScaling
