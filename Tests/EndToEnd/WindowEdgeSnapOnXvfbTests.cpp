// Snapping by dragging a window to a screen edge, with the real fenro on Xvfb + openbox: the
// person drags the window's title bar (openbox moves the frame) to the left edge and lets go, and
// the window ends on the left half of the screen.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr unsigned leftButton = 1;

class WindowEdgeSnapOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 300, 200, 500, 360, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        AppConfig config = AppConfig::makeFactoryDefault();
        config.general.enableWindowSnapping = true;
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), home_.path(),
                                                         std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }
    // The last root frame the fixture was told about.
    std::optional<std::array<int, 4>> lastFrame() const {
        std::optional<std::array<int, 4>> frame;
        for (const auto& line : X11TestSession::linesStartingWith(client_, "configure ")) {
            std::array<int, 4> f{};
            if (std::sscanf(line.c_str(), "configure x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]) == 4) frame = f;
        }
        return frame;
    }
    static std::string text(const std::optional<std::array<int, 4>>& f) {
        if (!f) return "none";
        return std::to_string((*f)[0]) + "," + std::to_string((*f)[1]) + " " + std::to_string((*f)[2]) + "x" + std::to_string((*f)[3]);
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    std::unique_ptr<testing::FenroProcess> fenro_;
};

TEST_F(WindowEdgeSnapOnXvfbTest, DraggingTheTitleBarToTheLeftEdgeSnapsTheWindowToTheLeftHalf) {
    const auto before = lastFrame();
    ASSERT_TRUE(before) << "the fixture knows its frame";
    // The title bar: openbox's decoration just above the client.
    const int grabX = (*before)[0] + 200, grabY = (*before)[1] - 8;
    session_->moveTo(grabX, grabY);
    session_->sync();
    std::this_thread::sleep_for(80ms);
    session_->button(leftButton, true);
    session_->sync();
    for (int i = 1; i <= 30; ++i) {
        std::this_thread::sleep_for(15ms);
        session_->moveTo(grabX - (grabX - 0) * i / 30, grabY + 100 * i / 30);
        session_->sync();
    }
    // Held at the edge a moment, as a hand rests before it lets go.
    std::this_thread::sleep_for(300ms);
    session_->button(leftButton, false);
    session_->sync();
    const bool moved = testing::eventually([&] {
        const auto f = lastFrame();
        return f && (*f)[0] != (*before)[0];
    });
    ASSERT_TRUE(moved) << "openbox moved the window with its title bar: " << text(lastFrame());
    const bool snapped = testing::eventually(
        [&] {
            const auto f = lastFrame();
            return f && (*f)[0] <= 2 && (*f)[2] >= 600 && (*f)[2] <= 660 && (*f)[3] >= 700;
        },
        4s);
    EXPECT_TRUE(snapped) << "the window ends on the left half: " << text(lastFrame()) << "\n" << fenro_->log();
}

// openbox's stock configuration takes a window held at the screen edge to the next desktop, so a
// drag there cannot be snapped: the person is told so (the card's warning, its alert, the log), with
// the file to change. A configuration that frees the edge says nothing.
TEST_F(WindowEdgeSnapOnXvfbTest, AWindowManagerThatFlipsDesktopsAtTheEdgeIsToldWithTheWayToFreeIt) {
    EXPECT_TRUE(fenro_->waitForLog("takes a window dragged to the screen edge to the next desktop", 5s)) << fenro_->log();
    EXPECT_NE(fenro_->log().find("rc.xml"), std::string::npos) << "the file to change is named";

    // The same desktop with the edge freed.
    fenro_.reset();
    session_.reset();
    testing::TemporaryDirectory freed;
    const fs::path rc = freed.path() / "rc.xml";
    {
        std::FILE* in = std::fopen("/etc/xdg/openbox/rc.xml", "r");
        ASSERT_NE(in, nullptr) << "openbox's stock configuration";
        std::string text;
        for (int c; (c = std::fgetc(in)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(in);
        const auto at = text.find("<screenEdgeWarpTime>400</screenEdgeWarpTime>");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("<screenEdgeWarpTime>400</screenEdgeWarpTime>").size(), "<screenEdgeWarpTime>0</screenEdgeWarpTime>");
        std::FILE* out = std::fopen(rc.c_str(), "w");
        std::fputs(text.c_str(), out);
        std::fclose(out);
    }
    session_ = X11TestSession::start({.openboxConfigFile = rc.string()});
    ASSERT_TRUE(session_);
    testing::TemporaryDirectory home;
    fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), home.path());
    ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(fenro_->log().find("to the screen edge to the next desktop"), std::string::npos) << fenro_->log();
    fenro_.reset();
}

} // namespace
} // namespace morvane
