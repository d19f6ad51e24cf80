#include "Platform/X11/X11WindowSurface.hpp"

#include <xcb/shape.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvane::platform::x11 {

namespace {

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
            if (depths.data->depth != depth) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) return visuals.data;
            }
        }
    }
    return nullptr;
}

bool thirtyTwoBitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

} // namespace

std::unique_ptr<X11WindowSurface> X11WindowSurface::create(xcb_connection_t* c, xcb_window_t window, int width, int height, Sharing sharing) {
    if (!c || xcb_connection_has_error(c) || window == 0 || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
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
    if (!visual || visual->red_mask != 0xFF0000u || visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu) return nullptr;

    std::unique_ptr<X11WindowSurface> surface(new X11WindowSurface());
    surface->connection_ = c;
    surface->window_ = window;
    surface->width_ = width;
    surface->height_ = height;
    surface->depth_ = depth;
    surface->format_ = depth == 32 ? PixelFormat::argb32Premultiplied : PixelFormat::xrgb32;
    surface->maxRequestBytes_ = xcb_get_maximum_request_length(c) * 4u;
    surface->eventMask_ = attributes->your_event_mask;
    surface->gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, surface->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (sharing == Sharing::whenOffered && shm && shm->present) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id >= 0) {
            void* at = shmat(id, nullptr, 0);
            if (at != reinterpret_cast<void*>(-1)) {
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
        surface->ownPixels_.assign(bytes, 0);
        surface->pixels_ = surface->ownPixels_.data();
    }
    return surface;
}

X11WindowSurface::~X11WindowSurface() {
    if (connection_ && !xcb_connection_has_error(connection_)) {
        if (shmSegment_) xcb_shm_detach(connection_, shmSegment_);
        if (gc_) xcb_free_gc(connection_, gc_);
        xcb_flush(connection_);
    }
    if (shmSegment_) shmdt(pixels_);
}

void X11WindowSurface::shape(std::uint8_t op, std::span<const Rect> rects) {
    scratch_.clear();
    scratch_.reserve(rects.size());
    for (const Rect& r : rects) {
        if (r.width <= 0 || r.height <= 0) continue;
        scratch_.push_back(xcb_rectangle_t{static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.width),
                                           static_cast<std::uint16_t>(r.height)});
    }
    // Adding or taking away nothing changes nothing; setting nothing empties the shape.
    if (scratch_.empty() && op != XCB_SHAPE_SO_SET) return;
    xcb_shape_rectangles(connection_, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0,
                         static_cast<std::uint32_t>(scratch_.size()), scratch_.empty() ? nullptr : scratch_.data());
    pending_ = true;
}

void X11WindowSurface::setShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_SET, rects); }
void X11WindowSurface::addToShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_UNION, rects); }
void X11WindowSurface::subtractFromShape(std::span<const Rect> rects) { shape(XCB_SHAPE_SO_SUBTRACT, rects); }

void X11WindowSurface::put(std::span<const Rect> rects) {
    for (const Rect& asked : rects) {
        const int x0 = std::max(asked.x, 0), y0 = std::max(asked.y, 0);
        const int x1 = std::min(asked.x + asked.width, width_), y1 = std::min(asked.y + asked.height, height_);
        if (x1 <= x0 || y1 <= y0) continue;
        const Rect r{x0, y0, x1 - x0, y1 - y0};
        if (shmSegment_) {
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
    // The rows of the rectangle, as many to a request as the server takes.
    const std::size_t rowBytes = std::size_t(r.width) * 4;
    const std::size_t room = maxRequestBytes_ > 64 ? maxRequestBytes_ - 64 : 0;
    const int rowsPerRequest = std::max(1, static_cast<int>(room / std::max<std::size_t>(rowBytes, 1)));
    std::vector<std::uint8_t> band;
    for (int y = r.y; y < r.y + r.height; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, r.y + r.height - y);
        band.resize(rowBytes * std::size_t(rows));
        for (int row = 0; row < rows; ++row)
            std::memcpy(band.data() + rowBytes * std::size_t(row), pixels_ + std::size_t(y + row) * std::size_t(stride()) + std::size_t(r.x) * 4, rowBytes);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(y), 0, depth_, static_cast<std::uint32_t>(band.size()), band.data());
    }
}

void X11WindowSurface::setExposesReported(bool reported) {
    const std::uint32_t mask = reported ? eventMask_ : eventMask_ & ~std::uint32_t(XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE);
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &mask);
    pending_ = true;
}

bool X11WindowSurface::present() {
    if (!pending_) return false;
    pending_ = false;
    ++presents_;
    xcb_flush(connection_);
    return true;
}

} // namespace morvane::platform::x11
