#include "MorvaneApp/UI/Common/WindowFit.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(WindowFit, AWindowNeverOpensLargerThanItsScreenAndItsMinimumYields) {
    const QSize frame(16, 40);
    struct Row {
        const char* screen;
        QRect available;
        QRect geometry;
        QSize minimum;
    };
    const Row rows[] = {
        // Room enough: the wanted size, centred with its frame.
        {"1920 × 1080 at scale 1", QRect(0, 0, 1920, 1050), QRect(442, 165, 1020, 680), QSize(940, 600)},
        // 1920 × 1080 at scale 2 is 960 × 540 (less a 30-point panel): the window takes the area.
        {"1920 × 1080 at scale 2", QRect(0, 30, 960, 510), QRect(0, 30, 944, 470), QSize(940, 470)},
        // 1366 × 768 at scale 2 (683 × 384): smaller than even the minimum.
        {"1366 × 768 at scale 2", QRect(0, 0, 683, 384), QRect(0, 0, 667, 344), QSize(667, 344)},
        // A second screen to the right of the first, with a panel at its top.
        {"a second screen", QRect(1920, 28, 1280, 772), QRect(2042, 54, 1020, 680), QSize(940, 600)},
    };
    for (const Row& row : rows) {
        const WindowFit fit = fitWindowToArea(QSize(1020, 680), QSize(940, 600), row.available, frame);
        EXPECT_EQ(fit.geometry, row.geometry) << row.screen;
        EXPECT_EQ(fit.minimum, row.minimum) << row.screen;
        // The frame with its title bar lies inside the area.
        const QRect framed(fit.geometry.topLeft(), fit.geometry.size() + frame);
        EXPECT_TRUE(row.available.contains(framed)) << row.screen;
    }
}

// A window placed by its client area keeps the window manager's frame (a title bar above, thin
// borders) on the screen: moved in, and shrunk only where the screen is smaller than it framed.
TEST(WindowFit, AClientAreaIsPlacedWithItsFrameInsideTheArea) {
    const QMargins icewm(4, 24, 4, 4);
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char* where;
        QRect client;
        QMargins frame;
        QRect placed;
    } rows[] = {
        {"well inside", QRect(300, 200, 620, 480), icewm, QRect(300, 200, 620, 480)},
        {"the title bar above the screen", QRect(300, 10, 620, 480), icewm, QRect(300, 24, 620, 480)},
        {"at the top left", QRect(0, 0, 620, 480), icewm, QRect(4, 24, 620, 480)},
        {"past the bottom right", QRect(900, 500, 620, 480), icewm, QRect(656, 316, 620, 480)},
        {"taller than the screen framed", QRect(100, 0, 620, 900), icewm, QRect(100, 24, 620, 772)},
        {"no frame", QRect(0, 0, 620, 480), QMargins(), QRect(0, 0, 620, 480)},
    };
    for (const auto& row : rows) {
        const QRect placed = clientInsideArea(row.client, row.frame, screen);
        EXPECT_EQ(placed, row.placed) << row.where;
        EXPECT_TRUE(screen.contains(placed.marginsAdded(row.frame))) << row.where;
    }
    // A second screen with a panel at its top.
    EXPECT_EQ(clientInsideArea(QRect(1920, 0, 620, 480), icewm, QRect(1920, 28, 1280, 772)), QRect(1924, 52, 620, 480));
}

} // namespace
} // namespace morvane::app
