/*
 * Grabs part of the root window with one blocking GetImage round trip and repacks it into opaque
 * 32-bit pixels; a rectangle off the screen, a failed request or too short an answer gives
 * nothing, not a partial picture.
 */
#include "Platform/X11/X11ScreenCapture.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvane::platform::x11 {

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

std::optional<CapturedImage> X11ScreenCapture::captureRegion(Rect rect) {
    const auto& screen = connection_->screen();
    // Rounded outwards, then cut to the root, since GetImage refuses a rectangle reaching outside
    // it: 10.4 to 20.2 becomes columns 10 up to 21, 11 wide.
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY())));
    const int x1 = std::min<int>(screen.width_in_pixels, static_cast<int>(std::ceil(rect.maxX())));
    const int y1 = std::min<int>(screen.height_in_pixels, static_cast<int>(std::ceil(rect.maxY())));
    // A rectangle wholly off the screen comes out reversed: on a root 1920 wide, one starting at
    // 2000 has x0 2000 and x1 1920.
    if (rect.isEmpty() || x1 <= x0 || y1 <= y0) return std::nullopt;
    xcb_connection_t* c = connection_->get();
    xcb_generic_error_t* error = nullptr;
    auto reply = connection_->take(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<std::int16_t>(x0),
                                          static_cast<std::int16_t>(y0), static_cast<std::uint16_t>(x1 - x0),
                                          static_cast<std::uint16_t>(y1 - y0), ~0u),
                            &error),
        error);
    if (!reply) return std::nullopt;
    const int width = x1 - x0, height = y1 - y0;
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    // 24- and 32-bit visuals arrive as 4 bytes a pixel, blue first.
    if (length < static_cast<std::size_t>(width) * height * 4) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    CapturedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* p = data + i * 4;
        // Red goes in the top byte: bytes 30 20 10 (hex) become 0x102030FF. The fourth byte is not
        // read; alpha is always full.
        image.pixels[i] = (std::uint32_t{p[2]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 8) | 0xFF;
    }
    return image;
}

} // namespace morvane::platform::x11
