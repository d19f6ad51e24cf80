#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace morvane::platform::x11 {

// The pixels of one window kept in this process and put on the X server a rectangle at a time,
// with the window's bounding shape changed by rectangles in the same batch of requests: a frame
// grows the shape by what it drew, puts just that and is sent in one write, and nothing else of
// the window is drawn or sent again. The pixels are memory shared with the server (MIT-SHM) when
// it offers that, so a put copies nothing through the socket; else they are sent in the request.
//
// The connection is borrowed (it may be the toolkit's own: the window is its window, and requests
// on one connection are carried out in order) and must outlive the surface. One thread uses it.
class X11WindowSurface {
public:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    enum class PixelFormat {
        xrgb32,              // depth 24: 0xffRRGGBB words, the high byte unused
        argb32Premultiplied, // depth 32 (a compositor's translucent window)
    };

    enum class Sharing {
        whenOffered, // memory shared with the server when it has MIT-SHM (a local server)
        never,       // the pixels go through the socket
    };
    // A surface of width × height pixels for `window`, whose depth and visual decide the format.
    // Nothing when the window's pixels are not 32-bit little-endian words of one of the two
    // formats (the caller then draws as it did before) or the window is gone.
    static std::unique_ptr<X11WindowSurface> create(xcb_connection_t* connection, xcb_window_t window, int width, int height,
                                                    Sharing sharing = Sharing::whenOffered);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    xcb_window_t window() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    // The pixels, row after row, `stride` bytes apart; the caller draws into them between puts.
    // They start all zero (transparent black).
    std::uint8_t* pixels() const { return pixels_; }
    int stride() const { return width_ * 4; }
    bool sharesMemory() const { return shmSegment_ != 0; }

    // Requests for the next present, in the order given. Rectangles are in window pixels; a put
    // is clipped to the surface (and by the server to the window's shape).
    void setShape(std::span<const Rect> rects);
    void addToShape(std::span<const Rect> rects);
    void subtractFromShape(std::span<const Rect> rects);
    void put(std::span<const Rect> rects);
    // Whether the server tells the connection about exposes of the window and changes of how much
    // of it is visible (as the window was made, it does). A window drawn only through its surface
    // has no use for either: each frame puts what it makes visible, and the owner puts all of it
    // after mapping it; a toolkit only turns a change of visibility into an expose of its own (a
    // window shaped anew at each stroke would wake its event reader and main thread twice a stroke
    // for them). Sent with the next present.
    void setExposesReported(bool reported);
    // A picture the server keeps and lays over the window's pixels, blended over what was put
    // there: something small that moves over the window at every frame (a label beside the
    // pointer) is sent once, when it changes, and laid at its new place with each present, so
    // neither the kept pixels nor a put ever hold it. Premultiplied ARGB words, `stride` bytes a
    // row. Without the server's RENDER extension there is none (supportsOverlay() is false) and
    // the owner draws it into the pixels itself.
    bool supportsOverlay() const { return windowPicture_ != 0; }
    void setOverlay(const std::uint8_t* pixels, int width, int height, int stride);
    // Lays the overlay with its top left at (x, y) of the window, above what was put before in
    // this present; the window's shape clips it.
    void drawOverlay(int x, int y);
    // The server's picture of the overlay (0 before the first) and its size: another connection
    // may lay it too.
    std::uint32_t overlayPictureId() const { return overlayPicture_; }
    int overlayWidth() const { return overlayWidth_; }
    int overlayHeight() const { return overlayHeight_; }
    // Sends everything asked since the last present in one write; nothing when nothing was asked.
    // Answers whether anything was sent.
    bool present();
    // How many presents sent something (tests and benchmarks).
    std::uint64_t presentCount() const { return presents_; }

private:
    X11WindowSurface() = default;
    void shape(std::uint8_t op, std::span<const Rect> rects);
    void putThroughSocket(const Rect& r);
    void prepareOverlay(xcb_visualid_t visual);
    void dropOverlay();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    int width_ = 0, height_ = 0;
    std::uint8_t depth_ = 24;
    PixelFormat format_ = PixelFormat::xrgb32;
    std::uint8_t* pixels_ = nullptr;
    std::uint32_t shmSegment_ = 0;
    int shmId_ = -1;
    std::vector<std::uint8_t> ownPixels_;
    std::uint32_t maxRequestBytes_ = 0;
    std::uint32_t eventMask_ = 0;
    std::vector<xcb_rectangle_t> scratch_;
    // RENDER's pictures of the window and of the overlay (its pixmap and a context of its depth).
    std::uint32_t windowPicture_ = 0, overlayFormat_ = 0;
    std::uint32_t overlayPicture_ = 0, overlayPixmap_ = 0, overlayGc_ = 0;
    int overlayWidth_ = 0, overlayHeight_ = 0;
    bool pending_ = false;
    std::uint64_t presents_ = 0;
};

} // namespace morvane::platform::x11
