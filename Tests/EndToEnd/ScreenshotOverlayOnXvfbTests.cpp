// A screenshot tool's region selection covers the screen with a window no window manager keeps
// (override-redirect). A right-drag over it is the tool's: the press reaches its window and no rule
// runs. The same drag over an ordinary window still runs the rule bound to it, and does again once
// the selection is gone. The selection comes and goes while the pointer rests, when the program
// holds the windows it read last: it is still seen at once, whether it bypasses the window manager
// or is a managed window kept above the others that takes no focus.
#include "FenroOnXvfbFixture.hpp"

#include <csignal>

namespace morvane::onxvfb {
namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

class ScreenshotOverlayOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        marker_ = home_.path() / "stroke-ran";
        AppConfig config = AppConfig::makeFactoryDefault();
        for (auto& profile : config.profiles) {
            if (!profile.isGlobal()) continue;
            profile.rules = {strokeRule("U", ActionModel{ActionModel::ShellScript{"echo ran >> '" + marker_.string() + "'"}})};
        }
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    // A right-drag 200 points up from the middle of the screen, after the pointer rested there.
    void strokeUp() {
        const int x = screenWidth / 2, y = screenHeight / 2 + 100;
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(300ms);
        session_->button(rightButton, true);
        session_->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x, y - 200 * i / 20);
            session_->sync();
        }
        session_->button(rightButton, false);
        session_->sync();
    }

    std::size_t runs() const {
        std::ifstream in(marker_);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line == "ran";
        return n;
    }

    static bool pressed(const X11TestSession::Client& client) {
        return !X11TestSession::linesStartingWith(client, "button press 3").empty();
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    fs::path marker_;
    std::unique_ptr<FenroProcess> fenro_;
};

TEST_F(ScreenshotOverlayOnXvfb, ARightDragOverACaptureToolsSelectionReachesItAndRunsNoRule) {
    const auto ordinary = session_->launchClient("Fixture", 0, 0, screenWidth, screenHeight, "An ordinary window");
    ASSERT_NE(ordinary.window, 0u);
    // As a person does, the stroke comes once the new window is in front: one that comes to the
    // front during the stroke changes its target, and its delivery is rightly cancelled.
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == ordinary.window; }, 5s * testing::slowBuildFactor));
    // And once the program has it in front too: a sanitizer's build on a loaded machine learns of
    // the new front a while after the server says so, and a stroke before that is left alone.
    ASSERT_TRUE(fenro_->waitForLog("front application pid=" + std::to_string(ordinary.pid) + "\n", 10s * testing::slowBuildFactor))
        << fenro_->log();
    std::this_thread::sleep_for(200ms);
    strokeUp();
    ASSERT_TRUE(testing::eventually([&] { return runs() == 1; }, 5s)) << "the stroke over an ordinary window ran its rule\n" << fenro_->log();

    // The selection comes up while the pointer rests (a capture started from the keyboard).
    std::this_thread::sleep_for(2s);
    const auto selection = session_->launchClient("flameshot", 0, 0, screenWidth, screenHeight, "flameshot",
                                                  {"--override-redirect", "on"});
    ASSERT_NE(selection.window, 0u);
    strokeUp();
    EXPECT_TRUE(testing::eventually([&] { return pressed(selection); }, 3s))
        << "the press reached the capture tool's window\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !X11TestSession::linesStartingWith(selection, "button release 3").empty(); }, 3s))
        << "and so did the release";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(runs(), 1u) << "no rule ran over the capture tool's selection\n" << fenro_->log();

    // The selection ends (the tool took its shot) while the pointer rests: the ordinary window's
    // rule runs again.
    session_->moveTo(200, 200);
    session_->sync();
    std::this_thread::sleep_for(2s);
    ::kill(selection.pid, SIGTERM);
    std::this_thread::sleep_for(500ms);
    strokeUp();
    EXPECT_TRUE(testing::eventually([&] { return runs() == 2; }, 5s)) << "the stroke over the ordinary window ran again\n" << fenro_->log();
}

TEST_F(ScreenshotOverlayOnXvfb, ACaptureToolsManagedSelectionSpreadWhileThePointerRestsIsSeenAtOnce) {
    // The tool's window, kept above the others (a panel's layer), waits small at the left edge;
    // the ordinary window comes to the front below it.
    const auto selection = session_->launchClient("spectacle", 0, 200, 100, 100, "spectacle", {"--type", "dock"});
    ASSERT_NE(selection.window, 0u);
    const auto ordinary = session_->launchClient("Fixture", 0, 0, screenWidth, screenHeight, "An ordinary window");
    ASSERT_NE(ordinary.window, 0u);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == ordinary.window; }, 5s * testing::slowBuildFactor));
    // And once the program has it in front too: a sanitizer's build on a loaded machine learns of
    // the new front a while after the server says so, and a stroke before that is left alone.
    ASSERT_TRUE(fenro_->waitForLog("front application pid=" + std::to_string(ordinary.pid) + "\n", 10s * testing::slowBuildFactor))
        << fenro_->log();
    std::this_thread::sleep_for(200ms);
    strokeUp();
    ASSERT_TRUE(testing::eventually([&] { return runs() == 1; }, 5s)) << "the stroke over an ordinary window ran its rule\n" << fenro_->log();

    // The pointer rests where the next stroke starts, long enough for the program to hold what it
    // read; then the selection spreads over the screen (no application comes to the front) and the
    // stroke starts without a move before it.
    session_->moveTo(screenWidth / 2, screenHeight / 2 + 100);
    session_->sync();
    std::this_thread::sleep_for(3s);
    const std::uint32_t whole[] = {screenWidth, screenHeight};
    xcb_configure_window(session_->user(), selection.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, whole);
    session_->sync();
    const auto spread = [](const std::string& line) { return line.starts_with("configure ") && line.ends_with(" w=1280 h=800"); };
    ASSERT_TRUE(X11TestSession::waitForLine(selection, spread)) << "the selection covers the screen";
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(session_->activeWindow(), ordinary.window) << "and took no focus";
    strokeUp();
    EXPECT_TRUE(testing::eventually([&] { return pressed(selection); }, 3s)) << "the press reached the capture tool's window\n" << fenro_->log();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(runs(), 1u) << "no rule ran over the capture tool's selection\n" << fenro_->log();
}

} // namespace
} // namespace morvane::onxvfb
