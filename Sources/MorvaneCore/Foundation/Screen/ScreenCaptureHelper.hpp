#pragma once

#include "MorvaneCore/Foundation/Screen/CapturedScreenRegion.hpp"
#include "Platform/CapturedImage.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// Captures a rectangle of the screen (window-server coordinates) through the installed platform.
// It does not check the screen-recording grant: it returns what the platform delivers.
class ScreenCaptureHelper {
public:
    ScreenCaptureHelper() = delete;

    static constexpr double jpegCompressionFactor = 0.88;
    // How long the synchronous form waits for a capture before giving up.
    static constexpr double syncCaptureTimeoutSeconds = 5.0;

    using RegionCompletion = std::function<void(std::optional<CapturedScreenRegion>)>;
    using DataCompletion = std::function<void(std::optional<std::pair<std::vector<std::uint8_t>, std::string>>)>;

    // Width and height both greater than 5 points.
    static bool isCaptureRectValid(const platform::Rect& rect);

    // Capture on the user-initiated pool; the completion runs there.
    static void captureRegion(platform::Rect rect, double maxDimension, RegionCompletion completion);
    static void captureRect(platform::Rect rect, double maxDimension, DataCompletion completion);
    // Blocks the caller until the capture ends, at most `timeoutSeconds` of real time.
    static std::optional<CapturedScreenRegion> captureRegionSync(platform::Rect rect, double maxDimension,
                                                                 double timeoutSeconds = syncCaptureTimeoutSeconds);

    // The capture itself, on the calling thread.
    static std::optional<CapturedScreenRegion> capture(const platform::Rect& rect, double maxDimension);
    // The region built from a captured image: scaled so that its longer side is at most
    // `maxDimension` pixels, then JPEG-encoded. Nothing when the encoding fails.
    static std::optional<CapturedScreenRegion> makeRegion(platform::CapturedImage image, const platform::Rect& rect,
                                                          double maxDimension);
};

} // namespace morvane
