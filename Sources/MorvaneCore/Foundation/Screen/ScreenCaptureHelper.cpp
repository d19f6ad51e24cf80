#include "MorvaneCore/Foundation/Screen/ScreenCaptureHelper.hpp"

#include "MorvaneCore/Foundation/Screen/ImageScaling.hpp"
#include "MorvaneCore/Foundation/Screen/JPEGEncoder.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/Base64.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/Semaphore.hpp"
#include "Platform/Platform.hpp"
#include "Platform/ScreenCapture.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace morvane {

using platform::CapturedImage;
using platform::Rect;

namespace {

// The smallest rectangle with whole-point edges that holds `rect`.
Rect integral(const Rect& rect) {
    const double minX = std::floor(rect.minX()), minY = std::floor(rect.minY());
    const double maxX = std::ceil(rect.maxX()), maxY = std::ceil(rect.maxY());
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

Rect intersection(const Rect& a, const Rect& b) {
    const double minX = std::max(a.minX(), b.minX()), minY = std::max(a.minY(), b.minY());
    const double maxX = std::min(a.maxX(), b.maxX()), maxY = std::min(a.maxY(), b.maxY());
    if (maxX <= minX || maxY <= minY) return Rect{};
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// The capture of one display's part of the rectangle, at that display's pixel scale (2 when no
// screen shows the display). Nothing when the rectangle leaves too little of the display.
std::optional<CapturedImage> captureFromDisplay(const platform::Services& services, const Rect& wanted) {
    if (!services.displays || !services.screenCapture) return std::nullopt;
    const auto& displays = *services.displays;
    const auto ids = displays.activeDisplays();
    if (ids.empty()) return std::nullopt;
    platform::DisplayID chosen = ids.front();
    for (auto id : ids) {
        if (auto bounds = displays.displayBounds(id); bounds && bounds->intersects(wanted)) {
            chosen = id;
            break;
        }
    }
    const auto bounds = displays.displayBounds(chosen);
    if (!bounds) return std::nullopt;
    Rect local{{wanted.minX() - bounds->minX(), wanted.minY() - bounds->minY()}, wanted.size};
    local = integral(intersection(local, Rect{{0, 0}, bounds->size}));
    if (local.size.width <= 5 || local.size.height <= 5) return std::nullopt;

    double scale = 2;
    for (const auto& screen : displays.screens()) {
        if (screen.displayID == chosen) {
            scale = std::max(1.0, screen.backingScale);
            break;
        }
    }
    const int pixelWidth = static_cast<int>(local.size.width * scale);
    const int pixelHeight = static_cast<int>(local.size.height * scale);
    const Rect global{{local.minX() + bounds->minX(), local.minY() + bounds->minY()}, local.size};
    auto image = services.screenCapture->captureRegion(global);
    if (!image) return std::nullopt;
    if (image->width != pixelWidth || image->height != pixelHeight) {
        auto resized = ImageScaling::scaled(*image, pixelWidth, pixelHeight);
        if (!resized) return std::nullopt;
        resized->scale = scale;
        return resized;
    }
    return image;
}

} // namespace

bool ScreenCaptureHelper::isCaptureRectValid(const Rect& rect) { return rect.size.width > 5 && rect.size.height > 5; }

std::optional<CapturedScreenRegion> ScreenCaptureHelper::capture(const Rect& rect, double maxDimension) {
    if (!isCaptureRectValid(rect)) return std::nullopt;
    const Rect wanted = integral(rect);
    const auto services = platform::services();
    auto image = captureFromDisplay(*services, wanted);
    if (!image && services->screenCapture) image = services->screenCapture->captureRegion(wanted);
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    return makeRegion(std::move(*image), rect, maxDimension);
}

std::optional<CapturedScreenRegion> ScreenCaptureHelper::makeRegion(CapturedImage image, const Rect& rect,
                                                                    double maxDimension) {
    auto full = std::make_shared<const CapturedImage>(std::move(image));
    const int longer = std::max(full->width, full->height);
    std::optional<CapturedImage> reduced;
    if (maxDimension < longer) {
        const auto width = static_cast<int>(std::trunc(full->width * maxDimension / longer));
        const auto height = static_cast<int>(std::trunc(full->height * maxDimension / longer));
        reduced = ImageScaling::scaled(*full, width, height);
    }
    auto jpeg = JPEGEncoder::encode(reduced ? *reduced : *full, jpegCompressionFactor);
    if (!jpeg) return std::nullopt;
    CapturedScreenRegion region;
    region.base64 = platform::Base64::encode(*jpeg);
    region.data = std::move(*jpeg);
    region.nsImage = PointSizedImage{full, rect.size};
    region.cgImage = std::move(full);
    region.quartzRect = rect;
    return region;
}

void ScreenCaptureHelper::captureRegion(Rect rect, double maxDimension, RegionCompletion completion) {
    platform::GlobalPool::userInitiated().async([rect, maxDimension, completion = std::move(completion)] {
        auto region = capture(rect, maxDimension);
        if (completion) completion(std::move(region));
    });
}

void ScreenCaptureHelper::captureRect(Rect rect, double maxDimension, DataCompletion completion) {
    captureRegion(rect, maxDimension, [completion = std::move(completion)](std::optional<CapturedScreenRegion> region) {
        if (!completion) return;
        if (!region) return completion(std::nullopt);
        completion(std::pair{std::move(region->data), std::move(region->base64)});
    });
}

std::optional<CapturedScreenRegion> ScreenCaptureHelper::captureRegionSync(Rect rect, double maxDimension,
                                                                           double timeoutSeconds) {
    if (!isCaptureRectValid(rect)) return std::nullopt;
    // The slot and the semaphore outlive a time-out: a capture still running writes into them later.
    struct Pending {
        std::mutex mutex;
        std::optional<CapturedScreenRegion> result;
        platform::Semaphore done;
    };
    auto pending = std::make_shared<Pending>();
    captureRegion(rect, maxDimension, [pending](std::optional<CapturedScreenRegion> region) {
        {
            std::lock_guard guard(pending->mutex);
            pending->result = std::move(region);
        }
        pending->done.signal();
    });
    if (!pending->done.wait(std::max(0.0, timeoutSeconds))) return std::nullopt;
    std::lock_guard guard(pending->mutex);
    return std::move(pending->result);
}

} // namespace morvane
