// The window buttons openbox draws, read over a real openbox frame on Xvfb: where the click coach
// and click teaching take a click as close, maximize or iconify, and where openbox really has them
// (a click there does what the button does).
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/WindowButtonLayout.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvane {
namespace {

using testing::X11TestSession;
using W = WindowActionType;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

bool hasState(xcb_connection_t* c, xcb_window_t window, const char* state) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    bool found = false;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, atom(c, state)) != atoms + count;
    }
    std::free(reply);
    return found;
}

class WindowButtonsOnOpenboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        auto services = platform::x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        platform::install(services_);
    }
    void TearDown() override {
        platform::install({});
        services_ = {};
        session_.reset();
    }
    std::unique_ptr<X11TestSession> session_;
    platform::Services services_;
};

// openbox's stock theme: 12-pixel buttons 16 apart in the 20-pixel title bar, close rightmost.
// The three buttons are read as their commands, the title beside them and the window's own
// content just below them as none; a click at the centres read as iconify and maximize does that.
TEST_F(WindowButtonsOnOpenboxTest, TheButtonsAreReadWhereOpenboxDrawsThem) {
    const auto client = session_->launchClient("Buttons", 200, 150, 500, 300, "Buttons");
    const auto decoration = services_.windowServer->decorationAt({450, 300});
    ASSERT_TRUE(decoration);
    EXPECT_EQ(decoration->top, 20) << "openbox's stock title bar";
    const auto layout = WindowButtonLayout::live();
    ASSERT_TRUE(layout);
    const auto& frame = decoration->frame;
    const double right = frame.maxX(), top = frame.minY();
    // Pixel columns from the right edge (the rightmost is 1) and rows from the top (the topmost 1).
    const auto at = [&](double fromRight, double fromTop) { return platform::Point{right - fromRight, top + fromTop - 1}; };
    struct Case {
        double fromRight, fromTop;
        std::optional<W> expected;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{{11.5, 10, W::closeWindow, "close's centre"},
                                           {6, 5, W::closeWindow, "close's outer corner"},
                                           {17, 16, W::closeWindow, "close's inner corner"},
                                           {27.5, 10, W::maximize, "maximize's centre"},
                                           {43.5, 10, W::minimize, "iconify's centre"},
                                           {70, 10, std::nullopt, "the title left of the buttons"},
                                           {11.5, 2, std::nullopt, "the title bar above close"},
                                           {11.5, 22, std::nullopt, "the content just below close"},
                                           {27.5, 30, std::nullopt, "the content below maximize"}}) {
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, at(c.fromRight, c.fromTop), "fixture", layout), c.expected) << c.what;
    }
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, at(11.5, 10), "fixture"), W::closeWindow) << "the live layout";

    // openbox's own answer to a click at those places.
    const auto click = [&](platform::Point p) {
        session_->moveTo(int(p.x), int(p.y));
        session_->button(1, true);
        session_->button(1, false);
        session_->sync();
    };
    click(at(27.5, 10));
    EXPECT_TRUE(testing::eventually([&] { return hasState(session_->user(), client.window, "_NET_WM_STATE_MAXIMIZED_HORZ"); }))
        << "the place read as maximize is openbox's maximize button";
    // openbox sets the maximized state before it lays the frame out again, and it may first grow the
    // frame with its borders still on: read the frame once it is the maximized one, borderless.
    std::optional<platform::WindowServer::WindowDecoration> maximized;
    EXPECT_TRUE(testing::eventually([&] {
        maximized = services_.windowServer->decorationAt({400, 300});
        return maximized && maximized->left == 0 && maximized->right == 0 && maximized->frame.size.width > frame.size.width;
    })) << "the maximized frame";
    ASSERT_TRUE(maximized);
    const auto& wide = maximized->frame;
    const auto iconify = platform::Point{wide.maxX() - 43.5, wide.minY() + 9};
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(wide, iconify, "fixture", layout), W::minimize) << "maximized, without side borders: frame " << wide.minX() << "," << wide.minY() << " " << wide.size.width << "x" << wide.size.height << " extents " << maximized->left << "/" << maximized->right << "/" << maximized->top;
    click(iconify);
    EXPECT_TRUE(testing::eventually([&] { return hasState(session_->user(), client.window, "_NET_WM_STATE_HIDDEN"); }))
        << "the place read as iconify is openbox's iconify button";
}

// A press handled late, as on a loaded machine: openbox maximized the window at the release and the
// windows were read again before the press was handled. The frame kept for the press is the one
// openbox drew at the press, of that very window, so the click reads as maximize.
TEST_F(WindowButtonsOnOpenboxTest, TheFrameKeptForAPressIsTheOneDrawnAtThePress) {
    const auto client = session_->launchClient("Late", 200, 150, 500, 300, "Late");
    const auto drawn = services_.windowServer->decorationAt({450, 300});
    ASSERT_TRUE(drawn);
    const auto frame = drawn->frame;
    const platform::Point maximize{frame.maxX() - 27.5, frame.minY() + 9};
    const auto now = [] { return double(platform::clock().rawUptimeNanoseconds()) / 1e9; };
    const double pressedAt = now();
    session_->moveTo(int(maximize.x), int(maximize.y));
    session_->button(1, true);
    session_->button(1, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto grown = services_.windowServer->decorationAt({450, 300});
        return grown && grown->frame.size.width > frame.size.width;
    })) << "openbox maximized the window, and it was read so";
    const auto atPress = services_.windowServer->keptDecorationAt(maximize, pressedAt);
    ASSERT_TRUE(atPress) << "the frame at the press is known";
    EXPECT_EQ(atPress->frame, frame) << "as drawn at the press, not as read since";
    EXPECT_EQ(atPress->window, client.window);
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(atPress->frame, maximize, "fixture", WindowButtonLayout::live(), atPress),
              W::maximize);
}

} // namespace
} // namespace morvane
