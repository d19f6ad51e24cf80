/*
 * Checks that a window's pixels have a layout this code can write, keeps a buffer of them, and
 * turns drawing calls into X requests. create() does the checking and waits for the server's
 * answers; afterwards the shape, put and overlay methods only queue requests and set pending_.
 * present() tests that flag and flushes the connection, so requests reach the server in the order
 * of the calls. Whether shmSegment_ is zero decides how pixels travel and how the buffer is
 * released, and windowPicture_ likewise decides whether an overlay can exist.
 */
#include "Platform/X11/X11WindowSurface.hpp"

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvane::platform::x11 {

namespace {

// Owns a reply that XCB allocated with malloc and the caller must free. A failed request gives a
// null reply, which free() accepts, so early returns need no cleanup of their own.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The window's visual, looked up among the screen's: its colour masks say where red, green and
// blue sit in a pixel.
const xcb_visualtype_t* visualOf(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t depth) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            // The id has to be listed under the window's own depth to count. The result points
            // into the connection's setup data, so it is not freed and lives as long as the
            // connection.
            if (depths.data->depth != depth) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) return visuals.data;
            }
        }
    }
    return nullptr;
}

// Depth 24 does not by itself mean four bytes a pixel: a server may pack it in three. The buffer's
// stride of width * 4 relies on this answer, and a depth the server does not list gives false.
bool thirtyTwoBitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

// Rows of 32-bit pixels put into `drawable` through the socket, as many to a request as the
// server takes.
void putRows(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth, std::uint32_t maxRequestBytes,
             const std::uint8_t* pixels, std::size_t stride, int x, int y, int width, int height, int toX, int toY) {
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The 64 bytes held back leave room for the request's header. With a limit of 262140 bytes and
    // a width of 1920, a row is 7680 bytes and 262076 / 7680 gives 34 rows a request, so 1080 rows
    // take 32 requests, the last with 26. The lower bound of one row keeps the loop advancing.
    const std::size_t room = maxRequestBytes > 64 ? maxRequestBytes - 64 : 0;
    const int rowsPerRequest = std::max(1, static_cast<int>(room / std::max<std::size_t>(rowBytes, 1)));
    std::vector<std::uint8_t> band;
    for (int row0 = 0; row0 < height; row0 += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, height - row0);
        // The request wants its rows tightly packed, while the source rows lie `stride` bytes
        // apart and may start at x > 0, so each is copied into the band first.
        band.resize(rowBytes * std::size_t(rows));
        for (int row = 0; row < rows; ++row)
            std::memcpy(band.data() + rowBytes * std::size_t(row), pixels + std::size_t(y + row0 + row) * stride + std::size_t(x) * 4, rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(toX), static_cast<std::int16_t>(toY + row0), 0, depth, static_cast<std::uint32_t>(band.size()),
                      band.data());
    }
}

} // namespace

std::unique_ptr<X11WindowSurface> X11WindowSurface::create(xcb_connection_t* c, xcb_window_t window, int width, int height, Sharing sharing) {
    // Sizes and positions travel in 16-bit fields, positions signed, hence the limit of 32767.
    if (!c || xcb_connection_has_error(c) || window == 0 || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, geometryCookie, nullptr)};
    Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(c, attributesCookie, nullptr)};
    if (!geometry || !attributes) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t depth = geometry->depth;
    // Pixels are drawn as native 32-bit words: the server must read them as such.
    if ((depth != 24 && depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !thirtyTwoBitsPerPixel(setup, depth))
        return nullptr;
    const xcb_visualtype_t* visual = visualOf(setup, attributes->visual, depth);
    // Together with the byte order and the 32-bit check, these masks fix a pixel as 0xRRGGBB in
    // the low 24 bits of a native word. Any other layout would show wrong colours, so it is
    // refused.
    if (!visual || visual->red_mask != 0xFF0000u || visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu) return nullptr;

    // The constructor is private, so std::make_unique cannot be used. From here on the destructor
    // releases whatever has been set up.
    std::unique_ptr<X11WindowSurface> surface(new X11WindowSurface());
    surface->connection_ = c;
    surface->window_ = window;
    surface->width_ = width;
    surface->height_ = height;
    surface->depth_ = depth;
    surface->format_ = depth == 32 ? PixelFormat::argb32Premultiplied : PixelFormat::xrgb32;
    // XCB gives the limit in units of four bytes; putRows counts in bytes.
    surface->maxRequestBytes_ = xcb_get_maximum_request_length(c) * 4u;
    // This is the mask selected by this connection only, kept so that setExposesReported can take
    // bits out and put them back.
    surface->eventMask_ = attributes->your_event_mask;
    surface->gc_ = xcb_generate_id(c);
    // Without this, copies made with the context could send GraphicsExpose or NoExpose events to a
    // connection that may belong to a toolkit.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, surface->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    // Reads connection_ and window_, so it has to come after they are set.
    surface->prepareOverlay(attributes->visual);

    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (sharing == Sharing::whenOffered && shm && shm->present) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id >= 0) {
            void* at = shmat(id, nullptr, 0);
            if (at != reinterpret_cast<void*>(-1)) {
                // The attach is checked, which waits for the server: having the extension does not
                // prove that it can reach this segment, as when it runs on another machine. On an
                // error pixels_ stays null and the ordinary buffer below is used.
                const std::uint32_t segment = xcb_generate_id(c);
                // Read-only for the server: it only ever copies out of the pixels.
                if (auto* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 1))) {
                    std::free(error);
                    shmdt(at);
                } else {
                    surface->shmSegment_ = segment;
                    surface->pixels_ = static_cast<std::uint8_t*>(at);
                }
            }
            // Both sides have it attached (or it failed): it goes when the last one lets it go,
            // even if this process dies.
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    // A new segment comes from the kernel all zero: clearing it again would touch every page of
    // it (a screen's worth) before anything is drawn.
    if (!surface->pixels_) {
        // The vector is not resized after this, so pixels_ stays valid for the surface's life.
        surface->ownPixels_.assign(bytes, 0);
        surface->pixels_ = surface->ownPixels_.data();
    }
    return surface;
}

// Each early return leaves windowPicture_ at 0, which supportsOverlay() reports and setOverlay()
// tests. The surface itself works without it.
void X11WindowSurface::prepareOverlay(xcb_visualid_t visual) {
    const auto* render = xcb_get_extension_data(connection_, &xcb_render_id);
    if (!render || !render->present) return;
    // Asked once, as the surface is made (with the window's size, once a stroke's window).
    const auto versionCookie = xcb_render_query_version(connection_, 0, 11);
    const auto formatsCookie = xcb_render_query_pict_formats(connection_);
    Freed<xcb_render_query_version_reply_t> version{xcb_render_query_version_reply(connection_, versionCookie, nullptr)};
    Freed<xcb_render_query_pict_formats_reply_t> formats{xcb_render_query_pict_formats_reply(connection_, formatsCookie, nullptr)};
    if (!version || !formats) return;
    // The window's own format, by its visual; and 32-bit premultiplied ARGB with the channels
    // where the kept pixels have them.
    std::uint32_t windowFormat = 0;
    // The !windowFormat conditions end the two outer loops once the inner one has found the
    // visual, since its break leaves only the innermost.
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.reply); screens.rem && !windowFormat;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem && !windowFormat; xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem; xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) {
                    windowFormat = visuals.data->format;
                    break;
                }
            }
        }
    }
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.reply); f.rem; xcb_render_pictforminfo_next(&f)) {
        // RENDER's masks apply after the shift: in 0x80400000 alpha is (pixel >> 24) & 0xFF = 0x80
        // and red is (pixel >> 16) & 0xFF = 0x40.
        const auto& d = f.data->direct;
        if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xFF &&
            d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0 && d.blue_mask == 0xFF) {
            overlayFormat_ = f.data->id;
            break;
        }
    }
    if (!windowFormat || !overlayFormat_) return;
    windowPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, windowPicture_, window_, windowFormat, 0, nullptr);
}

// Zeroed ids make a second call harmless, and the zeroed size makes the next setOverlay build
// everything anew.
void X11WindowSurface::dropOverlay() {
    if (overlayPicture_) xcb_render_free_picture(connection_, overlayPicture_);
    if (overlayGc_) xcb_free_gc(connection_, overlayGc_);
    if (overlayPixmap_) xcb_free_pixmap(connection_, overlayPixmap_);
    overlayPicture_ = overlayGc_ = overlayPixmap_ = 0;
    overlayWidth_ = overlayHeight_ = 0;
}

void X11WindowSurface::setOverlay(const std::uint8_t* pixels, int width, int height, int stride) {
    if (!windowPicture_ || !pixels || width <= 0 || height <= 0 || width > 32767 || height > 32767) return;
    // A new text in a 120 × 24 label only sends pixels, and the picture id stays; going to 130 ×
    // 24 replaces the pixmap, context and picture, so overlayPictureId() has to be read again.
    if (width != overlayWidth_ || height != overlayHeight_) {
        dropOverlay();
        overlayPixmap_ = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, 32, overlayPixmap_, window_, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        // A context works only with drawables of its own depth, and gc_ has the window's, which
        // may be 24.
        overlayGc_ = xcb_generate_id(connection_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, overlayGc_, overlayPixmap_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        overlayPicture_ = xcb_generate_id(connection_);
        xcb_render_create_picture(connection_, overlayPicture_, overlayPixmap_, overlayFormat_, 0, nullptr);
        overlayWidth_ = width;
        overlayHeight_ = height;
    }
    putRows(connection_, overlayPixmap_, overlayGc_, 32, maxRequestBytes_, pixels, std::size_t(stride), 0, 0, width, height, 0, 0);
    pending_ = true;
}

void X11WindowSurface::drawOverlay(int x, int y) {
    if (!overlayPicture_) return;
    // OVER adds the source to what the source's alpha leaves of the window: a premultiplied 64 at
    // alpha 128 over 200 gives 64 + 200 × 127 / 255, about 164. pixels_ is untouched, so putting
    // the same rectangle again removes the overlay.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, overlayPicture_, XCB_NONE, windowPicture_, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y), static_cast<std::uint16_t>(overlayWidth_), static_cast<std::uint16_t>(overlayHeight_));
    pending_ = true;
}

X11WindowSurface::~X11WindowSurface() {
    // On a failed connection no requests are made, but the local mapping below is still released.
    if (connection_ && !xcb_connection_has_error(connection_)) {
        dropOverlay();
        if (windowPicture_) xcb_render_free_picture(connection_, windowPicture_);
        if (shmSegment_) xcb_shm_detach(connection_, shmSegment_);
        if (gc_) xcb_free_gc(connection_, gc_);
        // The connection outlives the surface, so the releases would otherwise wait in its buffer
        // for someone else's flush.
        xcb_flush(connection_);
    }
    if (shmSegment_) shmdt(pixels_);
}

void X11WindowSurface::shape(std::uint8_t op, std::span<const Rect> rects) {
    scratch_.clear();
    scratch_.reserve(rects.size());
    for (const Rect& r : rects) {
        // Sizes are cast to unsigned 16 bits below, where a width of -1 would become 65535.
        if (r.width <= 0 || r.height <= 0) continue;
        scratch_.push_back(xcb_rectangle_t{static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.width),
                                           static_cast<std::uint16_t>(r.height)});
    }
    // Adding or taking away nothing changes nothing; setting nothing empties the shape.
    if (scratch_.empty() && op != XCB_SHAPE_SO_SET) return;
    // Unsorted promises the server nothing about order, so callers may pass rectangles in any
    // order, overlapping or not.
    xcb_shape_rectangles(connection_, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0,
                         static_cast<std::uint32_t>(scratch_.size()), scratch_.empty() ? nullptr : scratch_.data());
    pending_ = true;
}

void X11WindowSurface::setShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_SET, rects); }
void X11WindowSurface::addToShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_UNION, rects); }
void X11WindowSurface::subtractFromShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_SUBTRACT, rects); }

void X11WindowSurface::put(std::span<const Rect> rects) {
    for (const Rect& asked : rects) {
        // On a 100 × 50 surface, {-10, 40, 30, 20} becomes {0, 40, 20, 10}. The clipping must come
        // first: the source offsets are unsigned, and putRows indexes the buffer without checking
        // bounds.
        const int x0 = std::max(asked.x, 0), y0 = std::max(asked.y, 0);
        const int x1 = std::min(asked.x + asked.width, width_), y1 = std::min(asked.y + asked.height, height_);
        if (x1 <= x0 || y1 <= y0) continue;
        const Rect r{x0, y0, x1 - x0, y1 - y0};
        if (shmSegment_) {
            // The full width and height describe how the segment is laid out; the rectangle then
            // picks the part to copy, to the same place in the window.
            xcb_shm_put_image(connection_, window_, gc_, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_),
                              static_cast<std::uint16_t>(r.x), static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.width),
                              static_cast<std::uint16_t>(r.height), static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), depth_,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSegment_, 0);
        } else {
            putThroughSocket(r);
        }
        pending_ = true;
    }
}

void X11WindowSurface::putThroughSocket(const Rect& r) {
    putRows(connection_, window_, gc_, depth_, maxRequestBytes_, pixels_, std::size_t(stride()), r.x, r.y, r.width, r.height, r.x, r.y);
}

void X11WindowSurface::setExposesReported(bool reported) {
    // The request replaces this connection's whole mask for the window, so it starts from the one
    // read in create() and clears just the two bits.
    const std::uint32_t mask = reported ? eventMask_ : eventMask_ & ~std::uint32_t(XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE);
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &mask);
    pending_ = true;
}

bool X11WindowSurface::present() {
    // A put clipped away entirely, or an empty union or subtraction, leaves pending_ unset, so
    // such a frame costs no write and is not counted.
    if (!pending_) return false;
    pending_ = false;
    ++presents_;
    xcb_flush(connection_);
    return true;
}

} // namespace morvane::platform::x11
