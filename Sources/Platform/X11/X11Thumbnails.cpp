/*
 * Produces images whose pixels are 0xRRGGBBAA, from window contents or from icons. captureWindow()
 * redirects a window briefly, copies its pixmap and passes the copy to scaled(). windowIcon()
 * picks one size out of _NET_WM_ICON and falls back to hintsIcon(), which gets colour and mask
 * through readPixmap(). Server replies are awaited on the calling thread, and a window, pixmap or
 * property that cannot be used gives an empty result.
 */
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowCatalog.hpp"

#include "Platform/X11/X11Settings.hpp"

#include <xcb/composite.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Pictures of single windows for the window switcher: the window's own pixmap through the
// Composite extension (the content even where other windows cover it), scaled down, and the
// window's declared icon.
namespace morvane::platform::x11 {

namespace {

// Box filter: every target pixel averages the source pixels it covers.
CapturedImage scaled(const CapturedImage& source, Size maxSize) {
    // The smallest ratio wins, which keeps the proportions, and the 1.0 prevents enlarging. A
    // limit of zero or less leaves that side unbounded. For example, 1600×900 into 400×400
    // compares 0.25 with 0.44 and becomes 400×225.
    const double factor =
        std::min({1.0, maxSize.width > 0 ? maxSize.width / source.width : 1.0, maxSize.height > 0 ? maxSize.height / source.height : 1.0});
    if (factor >= 1.0) return source;
    CapturedImage out;
    // A very thin image can round to nothing: a height of 1 at factor 0.1 gives 0, so each side is
    // held at one pixel or more.
    out.width = std::max(1, static_cast<int>(std::lround(source.width * factor)));
    out.height = std::max(1, static_cast<int>(std::lround(source.height * factor)));
    out.scale = source.scale * factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        // Neighbouring boxes share their bounds, so no source pixel is skipped or counted twice:
        // 10 rows into 4 gives 0–2, 2–5, 5–7 and 7–10. The lower bound of one row, like the one
        // for columns below, keeps the divisor n above zero.
        const int y0 = y * source.height / out.height, y1 = std::max(y0 + 1, (y + 1) * source.height / out.height);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = x * source.width / out.width, x1 = std::max(x0 + 1, (x + 1) * source.width / out.width);
            // Sums are 64 bits wide because a box of about 17 million pixels at 255 would overflow
            // 32.
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint32_t p = source.pixel(sx, sy);
                    // Channels are added separately, from red in the top byte (k = 0) to alpha in
                    // the lowest (k = 3), so no carry runs from one into the next.
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (24 - 8 * k)) & 0xFF;
                }
            }
            const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint32_t p = 0;
            for (int k = 0; k < 4; ++k) p |= static_cast<std::uint32_t>(sum[k] / n) << (24 - 8 * k);
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = p;
        }
    }
    return out;
}

// The pixels of a pixmap as 0xRRGGBBAA (opaque); a depth-1 bitmap reads as black on white.
std::optional<std::vector<std::uint32_t>> readPixmap(xcb_connection_t* x, xcb_pixmap_t pixmap, int width, int height, int depth) {
    // A bitmap is requested in XY format, which packs one bit per pixel; other depths come in Z
    // format with whole pixels side by side.
    const bool bitmap = depth == 1;
    xcb_generic_error_t* error = nullptr;
    // The requested area must lie inside the pixmap, or the server answers with an error and the
    // result is empty. Callers therefore pass the pixmap's own size or less.
    auto image = quietReply(xcb_get_image_reply(x,
                                           xcb_get_image(x, bitmap ? XCB_IMAGE_FORMAT_XY_PIXMAP : XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                                         static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
                                           &error),
                       nullptr);
    if (error) {
        std::free(error);
        return std::nullopt;
    }
    if (!image) return std::nullopt;
    const auto* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    if (length <= 0 || length % height != 0) return std::nullopt;
    // The server pads rows, so the stride comes from the data length rather than the width. A
    // 17-pixel bitmap row padded to 32 bits takes 4 bytes, not 3. The height must not be zero.
    const int stride = length / height;
    const xcb_setup_t* setup = xcb_get_setup(x);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    if (bitmap) {
        if (stride * 8 < width) return std::nullopt;
        const bool lsbFirst = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
        for (int y = 0; y < height; ++y) {
            for (int xx = 0; xx < width; ++xx) {
                const std::uint8_t byte = data[y * stride + xx / 8];
                // The server's bit order decides which end of the byte comes first: pixel 10 is in
                // byte 1, at bit 2 with the lowest bit first or bit 5 with the highest first.
                const bool set = (byte >> (lsbFirst ? xx % 8 : 7 - xx % 8)) & 1;
                // hintsIcon() relies on these two values: a set mask bit is recognised by its
                // colour bytes being zero.
                out[static_cast<std::size_t>(y) * width + xx] = set ? 0x000000FFu : 0xFFFFFFFFu;
            }
        }
        return out;
    }
    // Depths 24 and 32 come as 32 bits a pixel; 16 as 5-6-5.
    const bool msb = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // The stride test keeps the four-byte reads inside each row. The fourth byte is dropped even
    // at depth 32, so an alpha channel there does not survive and the result is opaque.
    if (depth >= 24 && stride >= width * 4) {
        for (int y = 0; y < height; ++y) {
            for (int xx = 0; xx < width; ++xx) {
                const auto* p = data + static_cast<std::ptrdiff_t>(y) * stride + xx * 4;
                const std::uint8_t r = msb ? p[1] : p[2], g = msb ? p[2] : p[1], b = msb ? p[3] : p[0];
                out[static_cast<std::size_t>(y) * width + xx] = (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | 0xFF;
            }
        }
        return out;
    }
    if (depth == 16 && stride >= width * 2) {
        for (int y = 0; y < height; ++y) {
            for (int xx = 0; xx < width; ++xx) {
                const auto* p = data + static_cast<std::ptrdiff_t>(y) * stride + xx * 2;
                const std::uint16_t v = msb ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
                // Scaling by 255/31 and 255/63 maps the highest 5-bit and 6-bit values to exactly
                // 255, so 0xFFFF comes out as full white; a plain shift would stop at 248 and 252.
                const std::uint32_t r = ((v >> 11) & 0x1F) * 255 / 31, g = ((v >> 5) & 0x3F) * 255 / 63, b = (v & 0x1F) * 255 / 31;
                out[static_cast<std::size_t>(y) * width + xx] = (r << 24) | (g << 16) | (b << 8) | 0xFF;
            }
        }
        return out;
    }
    // Reached by other depths, such as 8 or 15, and by rows too short for their depth.
    return std::nullopt;
}

} // namespace

std::optional<CapturedImage> X11WindowSwitching::captureWindow(WindowID window, Size maxSize) {
    auto& c = *connection_;
    xcb_connection_t* x = c.get();
    // The version is asked once per object even when several threads capture at the same time;
    // later calls reuse the stored answer.
    std::call_once(compositeOnce_, [&] {
        auto version = quietReply(xcb_composite_query_version_reply(x, xcb_composite_query_version(x, 0, 4), nullptr), nullptr);
        // Naming a window's pixmap needs Composite 0.2, so an older version or a missing reply
        // turns capturing off.
        hasComposite_ = version && (version->major_version > 0 || version->minor_version >= 2);
    });
    if (!hasComposite_ || window == 0) return std::nullopt;
    auto attributes = quietReply(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr), nullptr);
    // An unmapped window, or one with an unmapped ancestor, has no pixmap to name.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    auto geometry = quietReply(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), nullptr);
    // Depths below 24 are refused because the copy loop below reads four bytes for each pixel.
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->depth < 24) return std::nullopt;

    // Redirecting keeps the window's content in a pixmap of its own (the server copies what is on
    // screen into it); the redirection ends right after the read, so the screen is unchanged.
    xcb_composite_redirect_window(x, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const xcb_pixmap_t pixmap = xcb_generate_id(x);
    // Must follow the redirection, since only a redirected window has a pixmap of its own. This
    // request is not checked; if it fails, the id names nothing and the image read below fails
    // too.
    xcb_composite_name_window_pixmap(x, window, pixmap);
    xcb_generic_error_t* error = nullptr;
    // Waiting for this reply also means the server has handled the requests before it. If the
    // window shrank after its geometry was read, the area no longer fits and the read gives an
    // error instead of an image.
    auto image = quietReply(xcb_get_image_reply(x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width, geometry->height, ~0u),
                                           &error),
                       nullptr);
    if (error) std::free(error);
    // The pixmap and the redirection are given up before the image is tested, so a failed read
    // leaves neither behind on the server.
    xcb_free_pixmap(x, pixmap);
    xcb_composite_unredirect_window(x, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(x);
    if (!image) return std::nullopt;

    const auto* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    const int width = geometry->width, height = geometry->height;
    if (length < width * height * 4) return std::nullopt;
    CapturedImage full;
    full.width = width;
    full.height = height;
    full.pixels.resize(static_cast<std::size_t>(width) * height);
    const int stride = length / height;
    for (int y = 0; y < height; ++y) {
        const auto* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int xx = 0; xx < width; ++xx) {
            // 32 bits per pixel, little-endian BGRX in depth 24.
            const auto* p = row + xx * 4;
            full.pixels[static_cast<std::size_t>(y) * width + xx] =
                (std::uint32_t{p[2]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 8) | 0xFF;
        }
    }
    return scaled(full, maxSize);
}

// Only widths are compared with preferredSide, and on a tie the earlier entry stays: for 48, with
// 32 listed before 64, the 32 wins. The icon is returned at its stored size, not scaled.
std::optional<CapturedImage> X11WindowSwitching::windowIcon(WindowID window, int preferredSide) {
    auto& c = *connection_;
    // _NET_WM_ICON: width, height, then width × height ARGB cardinals, repeated per size.
    const auto values = c.cardinals(window, c.ewmh()._NET_WM_ICON, XCB_ATOM_CARDINAL);
    if (!values) return hintsIcon(window);
    const auto& v = *values;
    std::optional<std::pair<std::size_t, std::pair<int, int>>> best;
    for (std::size_t i = 0; i + 2 <= v.size();) {
        const std::uint64_t w = v[i], h = v[i + 1];
        // A malformed or cut-off entry ends the search, since the start of the next one can't be
        // known; a size found earlier is still used. The 1024 limits are tested before w * h is
        // added, so the sum can't overflow.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || i + 2 + w * h > v.size()) break;
        const auto distance = [&](int side) { return std::abs(side - preferredSide); };
        if (!best || distance(static_cast<int>(w)) < distance(best->second.first)) best = {i, {static_cast<int>(w), static_cast<int>(h)}};
        // Skips the two size values and the pixels: a 32×32 entry takes 1026 values.
        i += 2 + w * h;
    }
    if (!best) return hintsIcon(window);
    CapturedImage icon;
    icon.width = best->second.first;
    icon.height = best->second.second;
    icon.pixels.reserve(static_cast<std::size_t>(icon.width) * icon.height);
    for (std::size_t k = 0; k < static_cast<std::size_t>(icon.width) * icon.height; ++k) {
        const std::uint32_t argb = v[best->first + 2 + k];
        // Moves alpha from the top byte to the lowest: 0x80112233 becomes 0x11223380.
        icon.pixels.push_back((argb << 8) | (argb >> 24));
    }
    return icon;
}

std::optional<CapturedImage> X11WindowSwitching::hintsIcon(WindowID window) {
    auto& c = *connection_;
    xcb_connection_t* x = c.get();
    xcb_icccm_wm_hints_t hints;
    if (window == 0 || !xcb_icccm_get_wm_hints_reply(x, xcb_icccm_get_wm_hints(x, window), &hints, nullptr)) return std::nullopt;
    // The flag tells whether the icon field was set at all; without it the field's value means
    // nothing.
    if (!(hints.flags & XCB_ICCCM_WM_HINT_ICON_PIXMAP) || hints.icon_pixmap == XCB_NONE) return std::nullopt;
    auto geometry = quietReply(xcb_get_geometry_reply(x, xcb_get_geometry(x, hints.icon_pixmap), nullptr), nullptr);
    // The pixmap belongs to the other client and may already be freed, in which case there is no
    // geometry. The 512 limit bounds how much is read from the server.
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->width > 512 || geometry->height > 512) return std::nullopt;
    const int width = geometry->width, height = geometry->height;
    auto pixels = readPixmap(x, hints.icon_pixmap, width, height, geometry->depth);
    if (!pixels) return std::nullopt;
    // The mask's set bits are the icon; the rest is transparent.
    if ((hints.flags & XCB_ICCCM_WM_HINT_ICON_MASK) && hints.icon_mask != XCB_NONE) {
        auto maskGeometry = quietReply(xcb_get_geometry_reply(x, xcb_get_geometry(x, hints.icon_mask), nullptr), nullptr);
        if (maskGeometry && maskGeometry->depth == 1) {
            // The mask may differ in size from the icon, so only their common area is requested.
            // Its rows are then mw pixels long, which is why the loop indexes the mask with mw and
            // the icon with width.
            const auto mask = readPixmap(x, hints.icon_mask, std::min<int>(width, maskGeometry->width),
                                         std::min<int>(height, maskGeometry->height), 1);
            const int mw = std::min<int>(width, maskGeometry->width), mh = std::min<int>(height, maskGeometry->height);
            for (int y = 0; y < height; ++y) {
                for (int xx = 0; xx < width; ++xx) {
                    // Pixels beyond the mask count as unset: with a 48-pixel icon and a 32-pixel
                    // mask, column 40 is cleared to zero, alpha included.
                    const bool shown = mask && y < mh && xx < mw && ((*mask)[static_cast<std::size_t>(y) * mw + xx] & 0xFFFFFF00u) == 0;
                    if (!shown) (*pixels)[static_cast<std::size_t>(y) * width + xx] = 0;
                }
            }
        }
    }
    CapturedImage icon;
    icon.width = width;
    icon.height = height;
    icon.pixels = std::move(*pixels);
    return icon;
}

std::optional<std::string> X11WindowSwitching::iconThemeName() { return X11Settings::text(*connection_, "Net/IconThemeName"); }

} // namespace morvane::platform::x11
