// A toolkit's menu is a window no window manager keeps (override-redirect): the engine's pop-up
// menu questions see it all the same, from the moment it opens until it closes.
#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"
#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace morvane {
namespace {

using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;

// Runs a real toolkit application on its own X server and accessibility bus, and installs the
// program's X11 services for that display. Each stage needs the one before it: the bus is started
// on the session, the application is launched through the bus, and the services open the session's
// display.
class PopUpMenusOnX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        bus_ = AtSpiTestSession::start(*session_);
        ASSERT_TRUE(bus_);
        app_ = bus_->launchFixture("Editor", 100, 100);
        ASSERT_NE(app_.window, 0u);
        auto services = platform::x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        platform::install(services_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the installed services go first, while the X server they are
        // connected to still runs, and the bus goes before its session. This also runs when SetUp
        // stopped at a failed assertion, so some members may still be empty.
        platform::install({});
        services_ = {};
        bus_.reset();
        session_.reset();
        platform::MainLoop::shared().reset();
    }

    // The frame of the menu the application has open: a mapped override-redirect child of the
    // root, as the server itself tells (not through the program's reader).
    std::optional<platform::Rect> openMenu() {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // xcb replies are allocated with malloc and belong to the caller, hence the free calls
        // below. A failed request gives a null reply, which the loop condition treats as no
        // children.
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        std::optional<platform::Rect> found;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = xcb_query_tree_children(tree)[i];
            // A window can disappear between the tree query and these two requests. Its replies
            // are then null and it is skipped.
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            // The 40 by 40 minimum keeps tiny override-redirect windows from passing for a menu.
            // The server lists children from bottom to top, so with several matches the topmost
            // one is returned. The position is relative to the root, which makes it a screen
            // position.
            if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width >= 40 && g->height >= 40)
                found = platform::Rect{{double(g->x), double(g->y)}, {double(g->width), double(g->height)}};
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }
    // Sends a press and a release of the key that carries this keysym. If no key carries it, the
    // assertion ends only this helper; the test goes on and fails at its next wait.
    void tap(unsigned keysym) {
        const auto code = session_->keycodeOf(keysym);
        ASSERT_TRUE(code);
        session_->key(*code, true);
        session_->key(*code, false);
        session_->sync();
    }

    std::unique_ptr<X11TestSession> session_;
    std::unique_ptr<AtSpiTestSession> bus_;
    X11TestSession::Client app_;
    platform::Services services_;
};

TEST_F(PopUpMenusOnX11Test, AnOpenToolkitMenuIsAPopUpMenuUnderThePointerUntilItCloses) {
    const auto io = EventTapEnvironment::live();
    // Keys go to the focused window, so F10 would be lost if it were sent before the application
    // is active.
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == app_.window; }, 5s));
    EXPECT_FALSE(io.popUpMenuActive()) << "no menu open yet";

    // F10 opens the menu bar's first menu, as a person does from the keyboard.
    tap(XKB_KEY_F10);
    std::optional<platform::Rect> menu;
    ASSERT_TRUE(testing::eventually([&] { return (menu = openMenu()).has_value(); }, 5s)) << "the File menu opened";
    // The points are derived from the frame the server reports, so the test does not depend on
    // where the toolkit places its menu.
    const double midY = menu->minY() + menu->size.height / 2;
    const platform::Point inside{menu->minX() + menu->size.width / 2, midY};
    EXPECT_TRUE(testing::eventually([&] { return io.popUpMenuActive() && io.popUpMenuAt(inside); }, 3s)) << "seen open, under the pointer";
    // For a menu spanning x from 100 to 300, the probe at 97 is 3 outside the edge and still
    // counts, while the one at 340 does not.
    EXPECT_TRUE(io.popUpMenuAt({menu->minX() - 3, midY})) << "within 4 pt of its edge";
    EXPECT_FALSE(io.popUpMenuAt({menu->maxX() + 40, midY})) << "beside it";
    EXPECT_FALSE(io.popUpMenuAt({NAN, midY}));
    // Window managers do not list such menus, so the unmanaged windows are read separately and
    // handed to the surface lookup with the same margin of 4.
    const auto unmanaged = services_.windowServer->unmanagedWindowList();
    ASSERT_TRUE(unmanaged);
    EXPECT_TRUE(CachedInputWindows::popUpSurfaceAt(nullptr, *unmanaged, inside, 4)) << "a pop-up surface for the element inspection";

    tap(XKB_KEY_Escape);
    // Waits for the server to report the menu gone before asking the program, so a failure of the
    // next check points at the program's view and not at a menu that stayed open.
    ASSERT_TRUE(testing::eventually([&] { return !openMenu(); }, 5s)) << "the menu closed";
    EXPECT_TRUE(testing::eventually([&] { return !io.popUpMenuActive() && !io.popUpMenuAt(inside); }, 3s)) << "and is no longer seen";
}

} // namespace
} // namespace morvane
