// The presentation log that every window of the running program shares: it keeps the newest
// calls only, so strokes, toasts and switcher commands for hours do not make it grow.
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::app {
namespace {

TEST(PresentationLog, KeepsTheNewestCallsInOrderAndNeverGrowsPastItsBound) {
    auto windows = AppWindows::recording();
    // A long run of the load the program meets: a stroke with its trail, a toast, a switcher turn.
    constexpr int cycles = 20000;
    for (int i = 0; i < cycles; ++i) {
        windows.trail->update({}, "RD" + std::to_string(i), std::nullopt, {});
        windows.toast->showExecuting("action " + std::to_string(i));
        windows.switcher->presentFromGesture(WindowSwitcherScope::allWindows, {}, std::nullopt);
    }
    const auto calls = windows.log->calls();
    ASSERT_LE(calls.size(), PresentationLog::defaultCapacity);
    ASSERT_FALSE(calls.empty());
    // The newest last, the order kept.
    EXPECT_EQ(calls.back().window, "switcher");
    const auto executing = windows.log->calls("toast", "showExecuting");
    ASSERT_FALSE(executing.empty());
    EXPECT_EQ(executing.back().detail, "action " + std::to_string(cycles - 1));
    EXPECT_EQ(executing[executing.size() - 2].detail, "action " + std::to_string(cycles - 2));

    // A smaller bound drops the oldest at once and holds from then on.
    windows.log->setCapacity(8);
    EXPECT_EQ(windows.log->calls().size(), 8u);
    windows.toast->showError("last");
    EXPECT_EQ(windows.log->calls().size(), 8u);
    EXPECT_EQ(windows.log->calls().back().detail, "last");
}

} // namespace
} // namespace morvane::app
