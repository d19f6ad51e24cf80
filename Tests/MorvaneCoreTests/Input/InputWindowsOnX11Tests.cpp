// The input-window snapshot over a real desktop: a window that comes under a pointer at rest is
// in the snapshot at once, told by the desktop connection's notices, not 30 s later when the
// snapshot held for the resting pointer runs out.
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>

namespace morvane {
namespace {

using testing::X11TestSession;

class InputWindowsOnX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        resetInputWindowTrackingForTesting();
        InputWindowCache::shared().invalidate();
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        back_ = session_->launchClient("Back", 0, 0, 800, 600, "Back window");
        ASSERT_NE(back_.window, 0u);
        auto services = platform::x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        platform::install(services_);
    }
    void TearDown() override {
        stopInputWindowTracking(1);
        resetInputWindowTrackingForTesting();
        InputWindowCache::shared().invalidate();
        platform::install({});
        services_ = {};
        session_.reset();
        platform::MainLoop::shared().reset();
    }
    // The front window of the snapshot under the point; none without a snapshot or a window there.
    static std::optional<platform::WindowID> frontAt(platform::Point p) {
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, 0.5);
        if (!snapshot) return std::nullopt;
        const auto surfaces = snapshot->surfaces(p);
        if (surfaces.empty()) return std::nullopt;
        return surfaces.front().window.id;
    }

    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client back_;
    platform::Services services_;
};

// A window moved under the pointer while the pointer rests changes no front application (no
// notice of the workspace's tells of it): the desktop's own notices do.
TEST_F(InputWindowsOnX11Test, AWindowMovedUnderAPointerAtRestIsInTheSnapshotAtOnce) {
    const platform::Point point{400, 300};
    const auto aside = session_->launchClient("Aside", 900, 50, 300, 200, "Aside window");
    ASSERT_NE(aside.window, 0u);
    session_->moveTo(400, 300);
    session_->sync();
    auto& loop = platform::MainLoop::shared();
    startInputWindowTracking(1, false);
    ASSERT_TRUE(loop.runUntil([&] { return frontAt(point) == back_.window; }, 5.0)) << "the first read";
    ASSERT_TRUE(loop.runUntil([] { return InputWindowCache::shared().idleHold(); }, 5.0)) << "the pointer rests: the snapshot is held";

    const auto moveTo = [&](int x, int y) {
        const std::uint32_t at[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
        xcb_configure_window(session_->user(), aside.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        session_->sync();
    };
    moveTo(250, 200);
    EXPECT_TRUE(loop.runUntil([&] { return frontAt(point) == aside.window; }, 2.0))
        << "the window moved under the resting pointer is the front one there";
    moveTo(900, 50);
    EXPECT_TRUE(loop.runUntil([&] { return frontAt(point) == back_.window; }, 2.0)) << "and once it moved away, the one beneath";
}

} // namespace
} // namespace morvane
