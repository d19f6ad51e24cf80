#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowCatalog.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>

namespace morvane::platform {
namespace {

using testing::X11TestSession;

// A window of the test's own connection whose icon is set through WM_HINTS (and, in one case,
// _NET_WM_ICON too), read back through the switcher's view of the server.
class X11WindowIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start({.windowManager = false});
        ASSERT_TRUE(session_);
        client_ = xcb_connect(session_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(client_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(client_)).data;
        auto connection = x11::X11Connection::open(session_->display());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        switching_ = std::make_unique<x11::X11WindowSwitching>(*connection);
    }
    void TearDown() override {
        switching_.reset();
        if (client_) xcb_disconnect(client_);
        session_.reset();
    }

    xcb_window_t makeWindow() {
        const xcb_window_t window = xcb_generate_id(client_);
        xcb_create_window(client_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, 0, nullptr);
        return window;
    }
    // A pixmap of `depth` filled with `pixel`, then `rectangle` filled with `inner`.
    xcb_pixmap_t makePixmap(int depth, int side, std::uint32_t pixel, xcb_rectangle_t rectangle, std::uint32_t inner) {
        const xcb_pixmap_t pixmap = xcb_generate_id(client_);
        xcb_create_pixmap(client_, depth, pixmap, screen_->root, side, side);
        const xcb_gcontext_t gc = xcb_generate_id(client_);
        xcb_create_gc(client_, gc, pixmap, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side)};
        xcb_poly_fill_rectangle(client_, pixmap, gc, 1, &all);
        xcb_change_gc(client_, gc, XCB_GC_FOREGROUND, &inner);
        xcb_poly_fill_rectangle(client_, pixmap, gc, 1, &rectangle);
        xcb_free_gc(client_, gc);
        return pixmap;
    }
    void setHints(xcb_window_t window, xcb_pixmap_t icon, xcb_pixmap_t mask) {
        xcb_icccm_wm_hints_t hints;
        std::memset(&hints, 0, sizeof hints);
        xcb_icccm_wm_hints_set_icon_pixmap(&hints, icon);
        if (mask != XCB_NONE) xcb_icccm_wm_hints_set_icon_mask(&hints, mask);
        xcb_icccm_set_wm_hints(client_, window, &hints);
        xcb_aux_sync();
    }
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(client_, xcb_get_input_focus(client_), nullptr)); }

    std::unique_ptr<X11TestSession> session_;
    xcb_connection_t* client_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::unique_ptr<x11::X11WindowSwitching> switching_;
};

TEST_F(X11WindowIconTest, TheWMHintsPixmapAndMaskDecode) {
    // A 32 × 32 colour icon, red with a blue square, whose mask shows only its left half.
    const xcb_window_t window = makeWindow();
    const xcb_pixmap_t icon = makePixmap(screen_->root_depth, 32, 0xFF0000, {8, 8, 8, 8}, 0x0000FF);
    const xcb_pixmap_t mask = makePixmap(1, 32, 0, {0, 0, 16, 32}, 1);
    setHints(window, icon, mask);
    const auto image = switching_->windowIcon(window, 32);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 32);
    ASSERT_EQ(image->height, 32);
    EXPECT_EQ(image->pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(image->pixel(10, 10), 0x0000FFFFu);
    EXPECT_EQ(image->pixel(20, 20) & 0xFF, 0u);
    EXPECT_EQ(image->pixel(31, 0) & 0xFF, 0u);

    // A bitmap icon without a mask: set bits black on white, all of it shown.
    const xcb_window_t bitmapWindow = makeWindow();
    setHints(bitmapWindow, makePixmap(1, 16, 0, {0, 0, 4, 4}, 1), XCB_NONE);
    const auto bitmap = switching_->windowIcon(bitmapWindow, 16);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixel(1, 1), 0x000000FFu);
    EXPECT_EQ(bitmap->pixel(8, 8), 0xFFFFFFFFu);

    // _NET_WM_ICON, where there is one, comes first.
    const std::uint32_t netIcon[] = {2, 2, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    auto atom = xcb_intern_atom_reply(client_, xcb_intern_atom(client_, 0, 12, "_NET_WM_ICON"), nullptr);
    ASSERT_TRUE(atom);
    xcb_change_property(client_, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 6, netIcon);
    std::free(atom);
    xcb_aux_sync();
    const auto declared = switching_->windowIcon(window, 32);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->width, 2);
    EXPECT_EQ(declared->pixel(0, 0), 0x00FF00FFu);

    // No hints, or hints naming no pixmap: nothing.
    EXPECT_FALSE(switching_->windowIcon(makeWindow(), 32));
}

// A request to activate a window is only taken while a window manager runs that lists it among
// the hints it supports; without one (none started, or it went away) nothing would answer it.
TEST(X11WindowSwitchingTest, ActivationRequestsAreTakenOnlyWhileAManagerThatListsThemRuns) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto connection = x11::X11Connection::open(session->display());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    x11::X11WindowSwitching switching(*connection);
    EXPECT_TRUE(switching.takesActivationRequests()) << "openbox";
    session->killWindowManager(false);
    EXPECT_FALSE(switching.takesActivationRequests()) << "after the manager went away";
    auto bare = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(bare);
    auto bareConnection = x11::X11Connection::open(bare->display());
    ASSERT_TRUE(bareConnection.has_value()) << bareConnection.error();
    EXPECT_FALSE(x11::X11WindowSwitching(*bareConnection).takesActivationRequests()) << "no manager";
}

} // namespace
} // namespace morvane::platform
