// A stroke's line drawn by a real X server from the points as they come, on a window shaped to
// nothing: what the server shows and the shape it gives the window are read back.
#include "Platform/X11/X11StrokePreview.hpp"
#include "Support/X11SolidPicture.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using Preview = x11::X11StrokePreview;

constexpr std::uint32_t red = 0xFFFF0000u;
constexpr std::uint32_t background = 0xFF141A29u;

class X11StrokePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start({.windowManager = false});
        ASSERT_TRUE(session_);
        c_ = xcb_connect(session_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        // A white window of 300 × 200 at (100, 50) on the screen, shaped to nothing (as the
        // trail is between strokes without a compositor).
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0xFFFFFFFFu, 0, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 100, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0, nullptr);
        xcb_map_window(c_, window_);
        sync();
        preview_ = Preview::open(session_->display());
        ASSERT_TRUE(preview_);
    }
    void TearDown() override {
        preview_.reset();
        if (c_) xcb_disconnect(c_);
        session_.reset();
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    Preview::Stroke stroke() const {
        Preview::Stroke s;
        s.window = window_;
        s.depth = screen_->root_depth;
        s.originX = 100;
        s.originY = 50;
        s.width = 300;
        s.height = 200;
        s.lineWidth = 4.5;
        s.lineColor = red;
        s.backgroundColor = background;
        s.start = {150, 150};
        s.engageDistance = 25;
        return s;
    }
    // The screen's pixel at (x, y): what shows there, of the window or of the root below it.
    std::uint32_t screenAt(int x, int y) {
        auto* reply = xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                          nullptr);
        if (!reply) return 0;
        const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply)) & 0xFFFFFFu;
        std::free(reply);
        return pixel;
    }
    bool inShape(int x, int y) {
        auto* reply = xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, window_, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (!reply) return false;
        const auto* r = xcb_shape_get_rectangles_rectangles(reply);
        bool inside = false;
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i) {
            if (x >= r[i].x && y >= r[i].y && x < r[i].x + r[i].width && y < r[i].y + r[i].height) inside = true;
        }
        std::free(reply);
        return inside;
    }
    // Sends what waits (as the reading thread does before it waits for the next event), hands
    // the stroke back and reads what the server did.
    void settle() {
        Preview::sendHeld();
        preview_->end();
        sync();
    }
    // The badge's picture as the owner keeps it: 40 × 20, green.
    std::uint32_t greenBadge() { return testing::solidArgbPicture(c_, window_, 40, 20, {0, 0xFFFF, 0, 0xFFFF}); }
    static std::vector<Point> line(double x0, double x1, double y) {
        std::vector<Point> points;
        for (double x = x0; x <= x1; x += 2) points.push_back({x, y});
        return points;
    }

    std::unique_ptr<X11TestSession> session_;
    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    std::unique_ptr<Preview> preview_;
};

TEST_F(X11StrokePreviewTest, DrawsTheLineAndShapesTheWindowToItOnceTheStrokeLeavesItsStart) {
    struct Case {
        int x, y;
        bool shaped;
        // What shows there afterwards: the line, the window's background, or the screen as before.
        enum { line, plate, unchanged } shows;
        std::uint32_t before = 0;
    };
    // Window (x, y) is screen (x + 100, y + 50).
    std::vector<Case> cases{{50, 100, true, Case::line},   {100, 100, true, Case::line},      {149, 100, true, Case::line},
                            {100, 103, true, Case::plate}, {100, 110, false, Case::unchanged}, {200, 100, false, Case::unchanged},
                            {100, 90, false, Case::unchanged}};
    for (auto& c : cases) c.before = screenAt(c.x + 100, c.y + 50);
    auto handedOver = stroke();
    int engaged = 0;
    handedOver.engaged = std::make_shared<const std::function<void()>>([&engaged] { ++engaged; });
    preview_->begin(handedOver);
    const auto points = line(150, 250, 150);
    // Within 25 of the start nothing is drawn: those frames are the owner's.
    EXPECT_FALSE(preview_->draw(7, std::span(points).first(10)));
    EXPECT_FALSE(preview_->drewThisStroke());
    EXPECT_EQ(engaged, 0);
    EXPECT_TRUE(preview_->draw(7, std::span(points).first(30)));
    EXPECT_EQ(engaged, 1) << "the owner hears once that the stroke left its start";
    EXPECT_TRUE(preview_->draw(7, points));
    EXPECT_EQ(engaged, 1);
    EXPECT_FALSE(preview_->draw(8, points)) << "another stroke is not this one's";
    EXPECT_TRUE(preview_->drewThisStroke());
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "window point " << c.x << "," << c.y);
        EXPECT_EQ(inShape(c.x, c.y), c.shaped);
        const std::uint32_t expected = c.shows == Case::line ? 0xFF0000u : c.shows == Case::plate ? (background & 0xFFFFFFu) : c.before;
        EXPECT_EQ(screenAt(c.x + 100, c.y + 50), expected);
    }
    // Handed back, it draws nothing more.
    EXPECT_FALSE(preview_->draw(7, line(150, 290, 150)));
    sync();
    EXPECT_FALSE(inShape(170, 100));
}

// The owner asks, at a stroke's first record, whether the moves after it are drawn here (its own
// frames then need not follow them): from a point at the engage distance on, while handed over.
TEST_F(X11StrokePreviewTest, TakesTheMovesFromAPointThatReachedTheEngageDistance) {
    EXPECT_FALSE(preview_->drawsFrom({200, 150})) << "nothing handed over";
    preview_->begin(stroke());
    EXPECT_FALSE(preview_->drawsFrom({174, 150}));
    EXPECT_TRUE(preview_->drawsFrom({175, 150}));
    EXPECT_TRUE(preview_->drawsFrom({150, 120}));
    preview_->end();
    EXPECT_FALSE(preview_->drawsFrom({200, 150})) << "handed back";
}

TEST_F(X11StrokePreviewTest, SendsAgainWhatFollowsTheOwnersFrameAfterItIsPutOverTheLine) {
    preview_->begin(stroke());
    auto points = line(150, 240, 150);
    ASSERT_TRUE(preview_->draw(4, points));
    // Another connection's requests are carried out in no set order with this one's: the line is
    // waited for.
    for (int i = 0; i < 200 && screenAt(100 + 110, 150) != 0xFF0000u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(screenAt(100 + 110, 150), 0xFF0000u);
    // The owner's frame of the first 20 points (up to window x 88) puts its own pixels over the
    // window: here white, before its last point and after it.
    xcb_gcontext_t gc = xcb_generate_id(c_);
    const std::uint32_t white = 0xFFFFFFu;
    xcb_create_gc(c_, gc, window_, XCB_GC_FOREGROUND, &white);
    const xcb_rectangle_t put[] = {{40, 90, 40, 20}, {95, 90, 40, 20}};
    xcb_poly_fill_rectangle(c_, window_, gc, 2, put);
    xcb_free_gc(c_, gc);
    sync();
    ASSERT_EQ(screenAt(100 + 110, 150), 0xFFFFFFu);
    preview_->ownerDrew(20);
    points.push_back({242, 150});
    ASSERT_TRUE(preview_->draw(4, points));
    settle();
    EXPECT_EQ(screenAt(100 + 110, 150), 0xFF0000u) << "the line after the owner's last points is drawn again";
    EXPECT_EQ(screenAt(100 + 130, 150), 0xFF0000u);
    EXPECT_EQ(screenAt(100 + 60, 150), 0xFFFFFFu) << "what the owner drew stays its own";
}

// A move may repeat the point before it: the line up to it stays whole where the next
// segment's squares are cleared.
TEST_F(X11StrokePreviewTest, ARepeatedPointLeavesNoGapBeforeTheNextSegment) {
    preview_->begin(stroke());
    auto points = line(150, 200, 150);
    ASSERT_TRUE(preview_->draw(5, points));
    for (const Point next : {Point{200, 150}, Point{215, 150}, Point{215, 150}, Point{230, 150}}) {
        points.push_back(next);
        ASSERT_TRUE(preview_->draw(5, points));
    }
    settle();
    for (int x = 190; x <= 228; ++x) EXPECT_EQ(screenAt(x, 150), 0xFF0000u) << "x " << x;
}

// The label the owner lays beside the pointer (a picture on the owner's connection) follows the
// newest point between the owner's frames; the places it leaves show what was there, and the line
// across them stays whole.
TEST_F(X11StrokePreviewTest, TheBadgeFollowsTheNewestPointAndGivesBackWhereItWas) {
    const std::uint32_t picture = greenBadge();
    ASSERT_NE(picture, 0u);
    // Off the line, where the badge shows for the point at screen x 205 (window x 105).
    const std::uint32_t before = screenAt(100 + 130, 50 + 93);

    preview_->begin(stroke());
    preview_->ownerLaidBadge({picture, 40, 20, 38, 18, false, {}});
    auto points = line(150, 190, 150);
    ASSERT_TRUE(preview_->draw(6, points));
    for (const double x : {205.0, 220.0, 235.0, 250.0}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        points.push_back({x, 150});
        ASSERT_TRUE(preview_->draw(6, points));
        if (x == 205) {
            for (int i = 0; i < 200 && screenAt(100 + 130, 50 + 93) != 0x00FF00u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(screenAt(100 + 130, 50 + 93), 0x00FF00u) << "the badge beside the point";
        }
    }
    settle();
    EXPECT_EQ(screenAt(100 + 150 + 18 + 10, 150), 0x00FF00u) << "beside the newest point";
    EXPECT_EQ(screenAt(100 + 130, 50 + 93), before) << "and gone from where it was";
    EXPECT_FALSE(inShape(130, 93));
    for (int x = 196; x <= 248; ++x) EXPECT_EQ(screenAt(x, 150), 0xFF0000u) << "the line is whole at x " << x;
}

// A long stroke that comes back beside where it began: the label passes over the first stretch,
// dozens of segments before the newest, and that stretch shows whole again where the label left it.
TEST_F(X11StrokePreviewTest, TheBadgeGivesBackALongStrokesEarlyStretchItPassedOver) {
    const std::uint32_t picture = greenBadge();
    ASSERT_NE(picture, 0u);
    preview_->begin(stroke());
    preview_->ownerLaidBadge({picture, 40, 20, 38, 18, false, {}});
    auto points = line(150, 250, 150);
    ASSERT_TRUE(preview_->draw(8, points));
    // Back along y 155: the label beside each point covers the first stretch's y 150.
    for (double x = 250; x >= 110; x -= 10) {
        std::this_thread::sleep_for(Preview::sendInterval);
        points.push_back({x, 155});
        ASSERT_TRUE(preview_->draw(8, points));
        if (x == 150) {
            for (int i = 0; i < 200 && screenAt(190, 150) != 0x00FF00u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(screenAt(190, 150), 0x00FF00u) << "the badge over the first stretch";
        }
    }
    settle();
    for (int x = 170; x <= 240; ++x) EXPECT_EQ(screenAt(x, 150), 0xFF0000u) << "the first stretch is whole at x " << x;
}

// Moves that come faster than the interval apart are written together: what a move leaves in the
// buffer waits for the next write, or goes out when the reading thread sends it before it waits
// again (the pointer stopped); a move the interval after the last write goes out at once.
TEST_F(X11StrokePreviewTest, MovesSoonAfterAWriteWaitUntilTheNextIsDue) {
    preview_->begin(stroke());
    auto points = line(150, 200, 150);
    ASSERT_TRUE(preview_->draw(3, points));
    const std::uint64_t written = preview_->flushCount();
    EXPECT_FALSE(Preview::heldUntil()) << "the first stretch goes out at once";
    for (const double x : {202.0, 204.0, 206.0}) {
        points.push_back({x, 150});
        ASSERT_TRUE(preview_->draw(3, points));
    }
    EXPECT_EQ(preview_->flushCount(), written) << "moves within the interval are held back";
    const auto due = Preview::heldUntil();
    ASSERT_TRUE(due);
    EXPECT_LE(*due - std::chrono::steady_clock::now(), 2 * Preview::sendInterval);
    Preview::sendHeld();
    EXPECT_EQ(preview_->flushCount(), written + 1);
    EXPECT_FALSE(Preview::heldUntil());
    for (int i = 0; i < 200 && screenAt(100 + 105, 150) != 0xFF0000u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(screenAt(100 + 105, 150), 0xFF0000u) << "the held stretch reached the server";
    std::this_thread::sleep_for(Preview::sendInterval);
    points.push_back({208, 150});
    ASSERT_TRUE(preview_->draw(3, points));
    EXPECT_EQ(preview_->flushCount(), written + 2) << "a move the interval after the last write goes out at once";
    EXPECT_FALSE(Preview::heldUntil());
    settle();
}

// Moves kept for the next write are drawn only while the stroke is still this one's: once it is
// handed back the owner's frames are the line (a late write would draw over them), and a stroke
// handed over after it starts with nothing of the last one's.
TEST_F(X11StrokePreviewTest, MovesKeptWhenTheStrokeIsHandedBackAreLeftToTheOwner) {
    const auto whiteOver = [&] {
        xcb_gcontext_t gc = xcb_generate_id(c_);
        const std::uint32_t white = 0xFFFFFFu;
        xcb_create_gc(c_, gc, window_, XCB_GC_FOREGROUND, &white);
        const xcb_rectangle_t put[] = {{0, 80, 300, 40}};
        xcb_poly_fill_rectangle(c_, window_, gc, 1, put);
        xcb_free_gc(c_, gc);
        sync();
    };
    struct Case {
        const char* what;
        bool nextStroke;
    };
    for (const Case& c : {Case{"handed back", false}, Case{"another stroke handed over", true}}) {
        SCOPED_TRACE(c.what);
        // The moves within the interval after the stroke's first write are kept (a loaded machine
        // may let the interval pass between two calls: the stroke is then drawn again).
        bool kept = false;
        for (int attempt = 0; attempt < 5 && !kept; ++attempt) {
            std::this_thread::sleep_for(Preview::sendInterval);
            preview_->begin(stroke());
            auto points = line(150, 200, 150);
            const std::uint64_t before = preview_->flushCount();
            ASSERT_TRUE(preview_->draw(9, points));
            const bool written = preview_->flushCount() == before + 1;
            for (const double x : {210.0, 220.0, 230.0}) {
                points.push_back({x, 150});
                ASSERT_TRUE(preview_->draw(9, points));
            }
            kept = written && preview_->flushCount() == before + 1 && Preview::heldUntil().has_value();
            // Handed back: what was written reaches the server first.
            preview_->end();
        }
        ASSERT_TRUE(kept);
        ASSERT_EQ(screenAt(100 + 90, 150), 0xFF0000u) << "the first write drew its stretch";
        // The owner's frame puts its pixels over the window.
        whiteOver();
        if (c.nextStroke) preview_->begin(stroke());
        Preview::sendHeld();
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(screenAt(100 + 90, 150), 0xFFFFFFu) << "the owner's pixels over what was written";
        for (const int x : {125, 129}) {
            EXPECT_FALSE(inShape(x, 100)) << "window x " << x;
            EXPECT_NE(screenAt(100 + x, 150), 0xFF0000u) << "window x " << x;
        }
        if (c.nextStroke) preview_->end();
    }
}

// The label moves a few pixels at a time: what lies beneath the window is exposed only where the
// label uncovered it, never under the place it moved to (another window of the program there
// would repaint that for nothing at every move).
TEST_F(X11StrokePreviewTest, MovingTheBadgeExposesBeneathOnlyWhatItUncovered) {
    const std::uint32_t picture = greenBadge();
    ASSERT_NE(picture, 0u);
    // A window under the trail's, over the same place, that hears of its exposes.
    const xcb_window_t below = xcb_generate_id(c_);
    const std::uint32_t values[] = {0xFF808080u, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, below, screen_->root, 100, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, below);
    const std::uint32_t bottom = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c_, below, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    sync();
    while (auto* event = xcb_poll_for_event(c_)) std::free(event);

    preview_->begin(stroke());
    preview_->ownerLaidBadge({picture, 40, 20, 38, 18, false, {}});
    auto points = line(150, 190, 150);
    ASSERT_TRUE(preview_->draw(6, points));
    for (double x = 194; x <= 230; x += 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        points.push_back({x, 150});
        ASSERT_TRUE(preview_->draw(6, points));
    }
    settle();
    // The newest place (window coordinates: 18 right of the point, centred on it), less the pixel
    // of its edge.
    const int plateLeft = 130 + 18 + 1, plateRight = 130 + 18 + 38 - 1, plateTop = 100 - 9 + 1, plateBottom = 100 + 9 - 1;
    int exposes = 0;
    while (auto* event = xcb_poll_for_event(c_)) {
        if ((event->response_type & 0x7F) == XCB_EXPOSE) {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
            ++exposes;
            const bool under = e->x < plateRight && e->x + e->width > plateLeft && e->y < plateBottom && e->y + e->height > plateTop;
            EXPECT_FALSE(under) << "exposed " << e->x << "," << e->y << " " << e->width << "x" << e->height;
        }
        std::free(event);
    }
    EXPECT_GT(exposes, 0) << "the places the label left are given back";
    EXPECT_EQ(screenAt(100 + 130 + 18 + 10, 150), 0x00FF00u) << "beside the newest point";
}

} // namespace
} // namespace morvane::platform
