// A window's kept pixels put on a real X server a rectangle at a time, and its bounding shape
// changed by rectangles: what the server shows afterwards is read back from the window.
#include "Platform/X11/X11WindowSurface.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using Surface = x11::X11WindowSurface;

// Gives each test its own server and one plain connection, over which the surface draws and the
// test reads back. No window manager runs, so nothing moves or reparents the windows. Surfaces are
// locals of the test bodies and are therefore gone before TearDown closes the connection they use.
class X11WindowSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start({.windowManager = false});
        ASSERT_TRUE(session_);
        c_ = xcb_connect(session_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    void TearDown() override {
        if (c_) xcb_disconnect(c_);
        session_.reset();
    }

    // A mapped window of 200 × 100 at (0, 0), white until drawn on; of depth 32 (an ARGB visual)
    // when asked and the server has one.
    std::optional<xcb_window_t> makeWindow(bool argb) {
        const xcb_window_t window = xcb_generate_id(c_);
        std::uint8_t depth = XCB_COPY_FROM_PARENT;
        xcb_visualid_t visual = screen_->root_visual;
        std::vector<std::uint32_t> values;
        // A window whose depth differs from its parent's needs a border pixel and a colormap of
        // its own, or the server refuses it with a match error. The border pixel is given in both
        // cases, the colormap only for ARGB.
        std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT;
        // The values must follow the order of the mask's bits: background, border,
        // override-redirect. The colormap's bit is higher than these, so appending it last keeps
        // the order.
        values = {0xFFFFFFFFu, 0, 1};
        if (argb) {
            visual = 0;
            // The inner break leaves only the visuals loop; the test of visual in this condition
            // ends the outer one.
            for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && !visual; xcb_depth_next(&d)) {
                if (d.data->depth != 32) continue;
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        visual = v.data->visual_id;
                        break;
                    }
                }
            }
            // No window has been created yet at this point, so there is nothing to undo.
            if (!visual) return std::nullopt;
            depth = 32;
            const xcb_colormap_t colormap = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
            mask |= XCB_CW_COLORMAP;
            values.push_back(colormap);
        }
        xcb_create_window(c_, depth, window, screen_->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values.data());
        xcb_map_window(c_, window);
        sync();
        return window;
    }
    // A round trip: the server handles a connection's requests in order, so once this reply is
    // here the earlier ones have been processed and their events have arrived. The focus itself
    // does not matter.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    // The window's pixels as the server holds them.
    std::vector<std::uint32_t> read(xcb_window_t window) {
        std::vector<std::uint32_t> pixels;
        // Reads all planes of the whole 200 × 100 window. The window must be mapped and on the
        // screen, otherwise the request fails and the result is empty, which the callers' size
        // check of 20000 pixels catches.
        auto* reply = xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 200, 100, ~0u), nullptr);
        if (!reply) return pixels;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        pixels.assign(data, data + xcb_get_image_data_length(reply) / 4);
        std::free(reply);
        return pixels;
    }
    // The rectangles are in the window's own coordinates and are copied out before the reply that
    // holds them is freed.
    std::vector<xcb_rectangle_t> boundingShape(xcb_window_t window) {
        std::vector<xcb_rectangle_t> rects;
        auto* reply = xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (!reply) return rects;
        const auto* r = xcb_shape_get_rectangles_rectangles(reply);
        rects.assign(r, r + xcb_shape_get_rectangles_rectangles_length(reply));
        std::free(reply);
        return rects;
    }
    // Changes only the kept pixels; the server sees nothing until they are put and presented. The
    // rectangle is not clipped, so it must lie within the surface. The stride counts bytes, hence
    // the cast for each row.
    static void fill(Surface& surface, const Surface::Rect& r, std::uint32_t pixel) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(surface.pixels() + y * surface.stride());
            for (int x = r.x; x < r.x + r.width; ++x) row[x] = pixel;
        }
    }

    std::unique_ptr<X11TestSession> session_;
    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

TEST_F(X11WindowSurfaceTest, PutsOnlyTheRectanglesAskedForAndPresentsOnlyWhatWasAsked) {
    struct Case {
        const char* name;
        bool argb;
        Surface::Sharing sharing;
    };
    for (const Case& c : {Case{"depth 24, shared memory", false, Surface::Sharing::whenOffered}, Case{"depth 24, through the socket", false, Surface::Sharing::never},
                          Case{"depth 32, shared memory", true, Surface::Sharing::whenOffered}}) {
        SCOPED_TRACE(c.name);
        const auto window = makeWindow(c.argb);
        ASSERT_TRUE(window) << "the server has no ARGB visual";
        auto surface = Surface::create(c_, *window, 200, 100, c.sharing);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->format(), c.argb ? Surface::PixelFormat::argb32Premultiplied : Surface::PixelFormat::xrgb32);
        // Also requires the test server to offer shared memory, so that the first and third cases
        // really take that path.
        EXPECT_EQ(surface->sharesMemory(), c.sharing == Surface::Sharing::whenOffered);
        EXPECT_FALSE(surface->present()) << "nothing asked, nothing sent";

        // Blue everywhere in the kept pixels, but only one rectangle of it put; then a red one
        // partly off the window, clipped to it.
        fill(*surface, {0, 0, 200, 100}, 0xFF0000FFu);
        const Surface::Rect blue{10, 20, 30, 40};
        surface->put(std::vector{blue});
        EXPECT_TRUE(surface->present());
        // Fills just the part inside the window, while the rectangle put next runs to (230, 140)
        // and has to be cut to 20 × 10.
        fill(*surface, {180, 90, 20, 10}, 0xFFFF0000u);
        surface->put(std::vector{Surface::Rect{180, 90, 50, 50}});
        EXPECT_TRUE(surface->present());
        // The first present, which had nothing to send, is not counted.
        EXPECT_EQ(surface->presentCount(), 2u);
        sync();
        const auto shown = read(*window);
        ASSERT_EQ(shown.size(), 200u * 100u);
        // The top byte is dropped: it is padding at depth 24 and alpha at depth 32.
        const auto at = [&](int x, int y) { return shown[std::size_t(y) * 200 + std::size_t(x)] & 0xFFFFFFu; };
        // The blue rectangle covers x 10 to 39 and y 20 to 59, so (39, 59) is its last pixel,
        // while (40, 20) and (10, 60) are the first ones outside.
        EXPECT_EQ(at(10, 20), 0x0000FFu);
        EXPECT_EQ(at(39, 59), 0x0000FFu);
        EXPECT_EQ(at(40, 20), 0xFFFFFFu) << "beside the rectangle the window is as it was";
        EXPECT_EQ(at(10, 60), 0xFFFFFFu);
        EXPECT_EQ(at(199, 99), 0xFF0000u);
        // One pixel left of the red. The kept pixel here is blue, but it was never put, so the
        // window's white remains.
        EXPECT_EQ(at(179, 99), 0xFFFFFFu);
        // The surface goes before the window it draws on.
        surface.reset();
        xcb_destroy_window(c_, *window);
    }
}

TEST_F(X11WindowSurfaceTest, TheShapeIsSetGrownAndShrunkByRectanglesInOnePresent) {
    const auto window = makeWindow(false);
    ASSERT_TRUE(window);
    auto surface = Surface::create(c_, *window, 200, 100);
    ASSERT_TRUE(surface);
    surface->setShape(std::vector<Surface::Rect>{});
    EXPECT_TRUE(surface->present()) << "an empty shape is a change too";
    sync();
    // A window that was never shaped reports its full rectangle, so an empty list means the shape
    // really was set to nothing.
    EXPECT_TRUE(boundingShape(*window).empty());

    // The three changes are applied in the order asked. The 50 × 50 square loses rows 0 to 9 and
    // keeps 10 to 49, and a separate square covers x 100 to 119 and y 0 to 19.
    surface->setShape(std::vector{Surface::Rect{0, 0, 50, 50}});
    surface->addToShape(std::vector{Surface::Rect{100, 0, 20, 20}});
    surface->subtractFromShape(std::vector{Surface::Rect{0, 0, 50, 10}});
    // Nothing to add or take away asks nothing.
    surface->addToShape(std::vector<Surface::Rect>{});
    const auto before = surface->presentCount();
    EXPECT_TRUE(surface->present());
    // Set, add and subtract go out together and count as one present.
    EXPECT_EQ(surface->presentCount(), before + 1);
    sync();
    std::vector<std::pair<int, int>> inside, outside;
    const auto shape = boundingShape(*window);
    // Right and bottom edges are exclusive, as in X rectangles.
    const auto contains = [&](int x, int y) {
        for (const auto& r : shape) {
            if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) return true;
        }
        return false;
    };
    // (0, 10) is in the first row left under the band and (0, 9) in the last row taken away; (60,
    // 20) lies between the two squares.
    EXPECT_TRUE(contains(0, 10));
    EXPECT_TRUE(contains(49, 49));
    EXPECT_TRUE(contains(110, 10));
    EXPECT_FALSE(contains(0, 9)) << "the band taken away";
    EXPECT_FALSE(contains(60, 20));
    // The present above used up the pending changes, so there is nothing left to send.
    EXPECT_FALSE(surface->present());
}

// The overlay is a picture the server keeps and blends over what was put, at any place, with each
// present: a put over it takes it away again, and a picture of another size replaces it.
TEST_F(X11WindowSurfaceTest, TheOverlayIsBlendedOverThePutPixelsWhereItIsLaid) {
    for (const bool argb : {false, true}) {
        SCOPED_TRACE(argb ? "depth 32" : "depth 24");
        const auto window = makeWindow(argb);
        ASSERT_TRUE(window) << "the server has no ARGB visual";
        auto surface = Surface::create(c_, *window, 200, 100);
        ASSERT_TRUE(surface);
        ASSERT_TRUE(surface->supportsOverlay()) << "the server blends pictures (RENDER)";
        fill(*surface, {0, 0, 200, 100}, 0xFF0000FFu);
        surface->put(std::vector{Surface::Rect{0, 0, 200, 100}});
        // Half-transparent red, premultiplied, 4 × 3, its rows 32 bytes apart.
        std::vector<std::uint32_t> picture(8 * 3, 0x80800000u);
        // The picture is 4 pixels wide but its rows are 8 pixels (32 bytes) apart, so the given
        // stride, not the width, must lead from row to row.
        surface->setOverlay(reinterpret_cast<const std::uint8_t*>(picture.data()), 4, 3, 32);
        // Asked after the put, so the picture is blended over the blue pixels and not covered by
        // them.
        surface->drawOverlay(10, 20);
        EXPECT_TRUE(surface->present());
        sync();
        auto shown = read(*window);
        ASSERT_EQ(shown.size(), 200u * 100u);
        const auto at = [&](int x, int y) { return shown[std::size_t(y) * 200 + std::size_t(x)] & 0xFFFFFFu; };
        // Compares channel by channel and allows a difference of 2, since blending may round
        // differently.
        const auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
            }
            return true;
        };
        // Premultiplied over: red is 0x80 + 0, blue is 0 + 255 × (1 - 128/255) = 127, so the
        // result is 0x80007F.
        EXPECT_TRUE(near(at(10, 20), 0x80007F)) << std::hex << at(10, 20) << ": half red over blue";
        EXPECT_TRUE(near(at(13, 22), 0x80007F));
        // The picture covers x 10 to 13 and y 20 to 22, so this pixel and the next one checked are
        // the first outside it.
        EXPECT_EQ(at(14, 22), 0x0000FFu) << "beside the picture the put pixels";
        EXPECT_EQ(at(13, 23), 0x0000FFu);

        // Put again over it, the kept pixels show; laid elsewhere, it shows there.
        surface->put(std::vector{Surface::Rect{0, 0, 40, 40}});
        // The picture is not set again: the one handed over earlier is reused at a new place.
        surface->drawOverlay(100, 50);
        EXPECT_TRUE(surface->present());
        sync();
        // The lambda at holds shown by reference, so it reads the new pixels from here on.
        shown = read(*window);
        EXPECT_EQ(at(10, 20), 0x0000FFu);
        EXPECT_TRUE(near(at(101, 51), 0x80007F));

        // A picture of another size, opaque green, replaces it.
        std::vector<std::uint32_t> green(2 * 2, 0xFF00FF00u);
        surface->setOverlay(reinterpret_cast<const std::uint8_t*>(green.data()), 2, 2, 8);
        surface->drawOverlay(150, 10);
        EXPECT_TRUE(surface->present());
        sync();
        shown = read(*window);
        EXPECT_EQ(at(151, 11), 0x00FF00u);
        // The new picture covers x 150 and 151. A width of 4 left over from the old one would have
        // reached this pixel.
        EXPECT_EQ(at(152, 11), 0x0000FFu);
        surface.reset();
        xcb_destroy_window(c_, *window);
    }
}

// A window drawn only through its surface hears neither of its exposes nor of how much of it shows
// while it is told so; told otherwise, it hears of both again, with the mask it had.
TEST_F(X11WindowSurfaceTest, ExposesAndVisibilityChangesAreReportedOnlyWhenAsked) {
    const auto window = makeWindow(false);
    ASSERT_TRUE(window);
    // Structure events are neither exposes nor visibility changes; they are in the mask to show
    // that switching the other two off and on does not lose them.
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before the surface is made, as this is the mask that must be back at the end.
    xcb_change_window_attributes(c_, *window, XCB_CW_EVENT_MASK, &mask);
    sync();
    auto surface = Surface::create(c_, *window, 200, 100);
    ASSERT_TRUE(surface);
    // Another window over all of it, then gone again: the window is hidden and shown again.
    const xcb_window_t cover = xcb_generate_id(c_);
    const std::uint32_t coverValues[] = {0, 1};
    // Created later under the same parent, the cover is stacked above the window, and with the
    // same size and place it hides all of it.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover, screen_->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, coverValues);
    struct Heard {
        int exposes = 0, visibility = 0;
    };
    // Old events are thrown away first so that only this round is counted. Each sync makes sure
    // the events of the map or unmap are in the queue before it is emptied without blocking.
    const auto coverAndUncover = [&] {
        while (auto* e = xcb_poll_for_event(c_)) std::free(e);
        xcb_map_window(c_, cover);
        sync();
        xcb_unmap_window(c_, cover);
        sync();
        Heard heard;
        while (auto* e = xcb_poll_for_event(c_)) {
            // The top bit marks events sent by a client, so it is removed before the type is
            // compared.
            const auto type = e->response_type & 0x7F;
            if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(e)->window == *window) ++heard.exposes;
            if (type == XCB_VISIBILITY_NOTIFY && reinterpret_cast<xcb_visibility_notify_event_t*>(e)->window == *window) ++heard.visibility;
            std::free(e);
        }
        return heard;
    };
    const Heard before = coverAndUncover();
    EXPECT_GT(before.exposes, 0) << "as the window was made, its exposes are reported";
    EXPECT_GT(before.visibility, 0);

    // The switch is a pending change like a put: it takes effect with the next present, which
    // therefore has something to send.
    surface->setExposesReported(false);
    EXPECT_TRUE(surface->present());
    sync();
    const Heard off = coverAndUncover();
    EXPECT_EQ(off.exposes, 0);
    EXPECT_EQ(off.visibility, 0);

    surface->setExposesReported(true);
    EXPECT_TRUE(surface->present());
    sync();
    const Heard on = coverAndUncover();
    EXPECT_GT(on.exposes, 0);
    EXPECT_GT(on.visibility, 0);
    // The reply's your_event_mask is the mask of the asking connection alone, so it has to be read
    // over the connection that selected the events.
    auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, *window), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->your_event_mask, mask) << "the mask it had, whole";
    std::free(attributes);
    xcb_destroy_window(c_, cover);
}

TEST_F(X11WindowSurfaceTest, NoSurfaceForAWindowThatIsGone) {
    const auto window = makeWindow(false);
    ASSERT_TRUE(window);
    xcb_destroy_window(c_, *window);
    // The destruction must have been processed first, or the window might still exist when the
    // surface is asked for.
    sync();
    EXPECT_FALSE(Surface::create(c_, *window, 200, 100));
    // 0 is no window at all and gets the same empty answer.
    EXPECT_FALSE(Surface::create(c_, 0, 200, 100));
}

} // namespace
} // namespace morvane::platform
