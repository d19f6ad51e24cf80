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

} // namespace
} // namespace morvane::app
