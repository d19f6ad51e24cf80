#pragma once

#include "Platform/CapturedImage.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

// The captured image as the interface shows it: the full-resolution pixels drawn at a point size.
struct PointSizedImage {
    std::shared_ptr<const platform::CapturedImage> image;
    platform::Size pointSize;
    bool operator==(const PointSizedImage& other) const {
        return pointSize == other.pointSize && (image == other.image || (image && other.image && *image == *other.image));
    }
};

// One captured rectangle of the screen: the full-resolution image for display, and a compact JPEG
// with its base64 text to send onward.
struct CapturedScreenRegion {
    // Full pixel resolution; shared with nsImage.
    std::shared_ptr<const platform::CapturedImage> cgImage;
    // The same pixels with the requested rectangle's width and height as point size.
    PointSizedImage nsImage;
    // JPEG at compression factor 0.88, its longer side at most the requested maximum in pixels.
    std::vector<std::uint8_t> data;
    // Standard base64 of `data`, without line breaks.
    std::string base64;
    // As requested (not made integral), window-server coordinates.
    platform::Rect quartzRect;

    bool operator==(const CapturedScreenRegion& other) const {
        return nsImage == other.nsImage && data == other.data && base64 == other.base64 && quartzRect == other.quartzRect;
    }
};

} // namespace morvane
