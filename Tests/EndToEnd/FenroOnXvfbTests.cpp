// The real fenro binary on an X server of its own: Xvfb, openbox (or, where openbox would do the
// program's work itself, the fixture window manager) and client fixtures that record every event
// they receive, driven through XTest as a person would use the mouse. The program runs with a
// home and configuration of its own, written before it starts.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr std::uint16_t keyW = 13;
constexpr unsigned rightButton = 3;
constexpr unsigned leftButton = 1;
constexpr unsigned keysymW = 0x77;
constexpr unsigned controlMask = 0x4;

using testing::strokeRule;

// One running fenro with a home of its own.
class FenroProcess : public testing::FenroProcess {
public:
    FenroProcess(const std::string& display, const fs::path& home) : testing::FenroProcess(FENRO_BINARY, display, home) {}
};

class FenroOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        // The editor is the application in front, as the one a person works in: an excluded
        // application in front turns strokes off everywhere, and the chord goes to the focus.
        excluded_ = session_->launchClient("org.example.Excluded", 760, 150, 400, 400, "Excluded");
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        startFenro();
    }

    // Writes the configuration the program finds at its first start, then starts it and waits
    // until it listens.
    void startFenro() {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"})),
                        strokeRule("U", ActionModel::window(WindowActionType::maximize)),
                        strokeRule("L", ActionModel::window(WindowActionType::leftHalf)),
                        strokeRule("D", ActionModel::window(WindowActionType::restore))};
        config.profiles = {global};
        config.general.ignoredBundleIdentifiers = {"org.example.Excluded"};
        config.general.enableAnywhereWindowDrag = true;
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));

        fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
        ASSERT_GT(fenro_->pid(), 0);
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    // A stroke with the right button from (x, y) by (dx, dy), in small steps as a hand moves.
    void stroke(int x, int y, int dx, int dy) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(rightButton, true);
        session_->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x + dx * i / 20, y + dy * i / 20);
            session_->sync();
        }
        std::this_thread::sleep_for(20ms);
        session_->button(rightButton, false);
        session_->sync();
    }
    void click(int x, int y, unsigned button, std::chrono::milliseconds hold = 40ms) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(button, true);
        session_->sync();
        std::this_thread::sleep_for(hold);
        session_->button(button, false);
        session_->sync();
    }
    static std::vector<std::string> buttonLines(const X11TestSession::Client& c, unsigned button) {
        std::vector<std::string> out;
        for (const auto& line : X11TestSession::lines(c)) {
            if (line.starts_with("button press " + std::to_string(button) + " ") ||
                line.starts_with("button release " + std::to_string(button) + " ")) {
                out.push_back(line);
            }
        }
        return out;
    }
    // The last root frame the fixture was told about.
    static std::optional<std::array<int, 4>> lastFrame(const X11TestSession::Client& c) {
        std::optional<std::array<int, 4>> frame;
        for (const auto& line : X11TestSession::linesStartingWith(c, "configure ")) {
            std::array<int, 4> f{};
            if (std::sscanf(line.c_str(), "configure x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]) == 4) frame = f;
        }
        return frame;
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    X11TestSession::Client excluded_;
    std::unique_ptr<FenroProcess> fenro_;
};

// Under a window manager that gives the focus to no window when the focused one goes, so that
// whatever brings it back is the program's doing.
class FenroWithoutFocusFallbackTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start({.focusFallback = false});
        ASSERT_TRUE(session_);
        reader_ = session_->launchClient("org.example.Reader", 760, 150, 400, 400, "Reader");
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
    }
    static std::size_t focusIns(const X11TestSession::Client& c) { return X11TestSession::linesStartingWith(c, "focus in").size(); }
    // Closes the editor as its close button would, and waits until it is gone.
    void closeEditor() {
        session_->closeWindow(client_.window);
        ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l == "closed"; })) << "the editor closes";
    }

    X11TestSession::Client reader_;
};

TEST_F(FenroWithoutFocusFallbackTest, ClosingTheFocusedWindowOfTwoGivesFocusToTheOther) {
    // Without the program the focus stays nowhere: the row below can fail.
    const auto before = focusIns(reader_);
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == XCB_NONE; })) << "no window is active";
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(session_->activeWindow(), XCB_NONE) << "the window manager gave the focus away itself";
    ASSERT_EQ(focusIns(reader_), before);

    client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the new editor is in front";
    ASSERT_NO_FATAL_FAILURE(startFenro());
    const auto listening = focusIns(reader_);
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; }, 4s))
        << "the reader is in front; active 0x" << std::hex << session_->activeWindow() << std::dec << "\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return focusIns(reader_) > listening; })) << "the reader has the keyboard focus";
}

TEST_F(FenroOnXvfbTest, AStrokeRunsItsRuleAndTheClientSeesNoneOfTheTrigger) {
    stroke(300, 300, 200, 0);
    const auto chord = X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    });
    EXPECT_TRUE(chord) << "the rule's Command+W reaches the client as Control+w\n" << fenro_->log();
    EXPECT_TRUE(buttonLines(client_, rightButton).empty()) << "no event of the trigger reaches the client";
}

TEST_F(FenroOnXvfbTest, APlainClickIsHandedBackOnceAndAHoldReachesNothing) {
    click(320, 310, rightButton);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }));
    std::this_thread::sleep_for(200ms);
    const auto lines = buttonLines(client_, rightButton);
    ASSERT_EQ(lines.size(), 2u);
    // Both at the point of the press.
    const auto at = [](const std::string& line) { return line.substr(line.find(" x="), line.find(" state=") - line.find(" x=")); };
    EXPECT_TRUE(lines[0].starts_with("button press 3 ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("button release 3 ")) << lines[1];
    EXPECT_EQ(at(lines[0]), at(lines[1]));

    // A double click: two clicks, each handed back.
    click(320, 310, rightButton, 20ms);
    std::this_thread::sleep_for(60ms);
    click(320, 310, rightButton, 20ms);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, rightButton).size() == 6; }));

    // Held past the replay limit: nothing reaches the client.
    click(320, 310, rightButton, 1500ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(buttonLines(client_, rightButton).size(), 6u);
}

TEST_F(FenroOnXvfbTest, TheWindowAnywhereModifierWithALeftDragMovesTheWindow) {
    const auto before = lastFrame(client_);
    ASSERT_TRUE(before);
    const auto alt = session_->keycodeOf(0xffe9); // Alt_L: Option, the configured modifier
    ASSERT_TRUE(alt);
    session_->moveTo(400, 300);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->key(*alt, true);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->button(leftButton, true);
    session_->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(10ms);
        session_->moveTo(400 + i * 5, 300 + i * 3);
        session_->sync();
    }
    std::this_thread::sleep_for(50ms);
    session_->button(leftButton, false);
    session_->key(*alt, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && std::abs((*f)[0] - ((*before)[0] + 100)) <= 12 && std::abs((*f)[1] - ((*before)[1] + 60)) <= 12;
    })) << "the window follows the drag by (100, 60)\n" << fenro_->log();
}

TEST_F(FenroOnXvfbTest, AStrokeOverAnExcludedApplicationReachesItUnchanged) {
    stroke(900, 300, 200, 0);
    EXPECT_TRUE(X11TestSession::waitForLine(excluded_, [](const std::string& l) { return l.starts_with("button release 3 "); }));
    EXPECT_EQ(buttonLines(excluded_, rightButton).size(), 2u);
    EXPECT_TRUE(X11TestSession::linesStartingWith(excluded_, "key press").empty());
}

TEST_F(FenroOnXvfbTest, WindowRulesMaximizeSnapAndRestore) {
    const auto before = lastFrame(client_);
    stroke(400, 400, 0, -200);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[2] >= 1200 && (*f)[3] >= 700;
    })) << "maximize fills the work area; the client was told: " << [&] {
        std::string all;
        for (const auto& l : X11TestSession::linesStartingWith(client_, "configure ")) all += l + " | ";
        return all;
    }() << "\n" << fenro_->log();
    stroke(600, 400, -200, 0);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[0] <= 10 && (*f)[2] >= 600 && (*f)[2] <= 660;
    })) << "left half";
    stroke(300, 200, 0, 200);
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && before && std::abs((*f)[0] - (*before)[0]) <= 4 && std::abs((*f)[1] - (*before)[1]) <= 4 &&
               std::abs((*f)[2] - (*before)[2]) <= 4 && std::abs((*f)[3] - (*before)[3]) <= 4;
    })) << "restore gives the frame back";
}

TEST_F(FenroOnXvfbTest, ExitsCleanlyOnSigtermAndEndsWithAReasonWhenTheServerGoes) {
    ASSERT_EQ(::kill(fenro_->pid(), SIGTERM), 0);
    const auto status = fenro_->waitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << fenro_->log();

    // The same home, so the same log: the second start is the second listening line.
    fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
    const auto listeningLines = [&] {
        const auto text = fenro_->log();
        int n = 0;
        for (auto at = text.find("listening=true"); at != std::string::npos; at = text.find("listening=true", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(testing::eventually([&] { return listeningLines() == 2; }, 10s)) << fenro_->log();
    session_->killServer();
    const auto gone = fenro_->waitForExit(10s);
    ASSERT_TRUE(gone) << "the program ends when its server goes\n" << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*gone) && WEXITSTATUS(*gone) == 1)
        << "an exit of its own, no crash or signal (status " << *gone << "): " << fenro_->log();
    EXPECT_NE(fenro_->log().find("X 服务器连接已断开，正在退出"), std::string::npos) << fenro_->log();
}

TEST_F(FenroOnXvfbTest, FromTheReleaseOfAStrokeToTheChordInTheClient) {
    std::vector<double> latencies;
    for (int i = 0; i < 50; ++i) {
        const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
        session_->moveTo(300, 300);
        session_->button(rightButton, true);
        for (int s = 1; s <= 10; ++s) {
            std::this_thread::sleep_for(5ms);
            session_->moveTo(300 + s * 20, 300);
        }
        session_->sync();
        const auto released = std::chrono::steady_clock::now();
        session_->button(rightButton, false);
        session_->sync();
        if (!testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press").size() > before; }, 2s)) continue;
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count());
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(latencies.size(), 45u);
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    std::printf("release → chord in the client: median %.1f ms, worst %.1f ms over %zu strokes (target 30 ms)\n", median,
                latencies.back(), latencies.size());
    // The target is 30 ms, of which 10 ms is the chord's deliberate pause after its modifier. The
    // figure to quote comes from a quiet machine; on a shared virtual machine the same build
    // measures anywhere from 16 to 33 ms, so the test fails only on what is plainly a regression
    // (a stall, a poll, a hop through a slow thread). A sanitizer build runs several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double medianLimit = 300.0;
#else
    constexpr double medianLimit = 60.0;
#endif
    EXPECT_LT(median, medianLimit);
}

} // namespace
} // namespace morvane
