// The trigger while another client holds the pointer (an open pop-up menu, ours or another
// program's), with the real fenro on Xvfb + openbox. That client's active grab keeps our passive
// grab from starting: the press reaches it before the taps see it. It must get that click once,
// never a second time as a click handed back; a stroke drawn then runs no rule on its behalf; and
// once it lets the pointer go, strokes and clicks work as before.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr std::uint16_t keyW = 13;
constexpr unsigned keysymW = 0x77;
constexpr unsigned keysymEscape = 0xff1b;

struct Trigger {
    const char* name;
    TriggerButtonType type;
    unsigned xbutton;
    // The key held with it (0: none).
    unsigned modifierKeysym;
};

// X buttons: 1 left, 2 middle, 3 right. On this desktop Command is the Control key.
const Trigger triggers[] = {
    {"right", TriggerButtonType::rightMouse, 3, 0},
    {"middle", TriggerButtonType::middleMouse, 2, 0},
    {"leftWithControlKey", TriggerButtonType::leftMouseWithCommand, 1, 0xffe3},
};

class PointerHeldElsewhereOnXvfbTest : public ::testing::TestWithParam<Trigger> {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {testing::strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
        config.profiles = {global};
        config.general.triggerButton = GetParam().type;
        config.general.enableAnywhereWindowDrag = false;
        config.general.enableAnywhereWindowResize = false;
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), home_.path(),
                                                         std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
        // Started once the trigger's grab is in place: the client's grab is what keeps it from starting.
        client_ = session_->launchClient("org.example.Menu", 200, 150, 500, 400, "Menu", {"--pointer-grab", "on"});
        ASSERT_EQ(X11TestSession::linesStartingWith(client_, "pointer grab status=0").size(), 1u) << allLines();
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the client is in front";
    }

    void holdModifier(bool press) {
        if (GetParam().modifierKeysym == 0) return;
        const auto key = session_->keycodeOf(GetParam().modifierKeysym);
        ASSERT_TRUE(key) << "a key for the modifier";
        session_->key(*key, press);
        session_->sync();
        std::this_thread::sleep_for(30ms);
    }
    // The trigger pressed at (x, y), moved by (dx, dy) in small steps as a hand moves, and let go.
    void stroke(int x, int y, int dx, int dy) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        holdModifier(true);
        session_->button(GetParam().xbutton, true);
        session_->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x + dx * i / 20, y + dy * i / 20);
            session_->sync();
        }
        std::this_thread::sleep_for(20ms);
        session_->button(GetParam().xbutton, false);
        session_->sync();
        holdModifier(false);
    }
    void click(int x, int y) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        holdModifier(true);
        session_->button(GetParam().xbutton, true);
        session_->sync();
        std::this_thread::sleep_for(40ms);
        session_->button(GetParam().xbutton, false);
        session_->sync();
        holdModifier(false);
    }
    std::size_t lineCount(const std::string& prefix) const {
        return X11TestSession::linesStartingWith(client_, prefix + std::to_string(GetParam().xbutton) + " ").size();
    }
    std::size_t presses() const { return lineCount("button press "); }
    std::size_t releases() const { return lineCount("button release "); }
    std::string allLines() const {
        std::string all;
        for (const auto& line : X11TestSession::lines(client_)) all += line + "\n";
        return all;
    }
    bool sawW() const {
        for (const auto& line : X11TestSession::linesStartingWith(client_, "key press")) {
            unsigned code = 0, sym = 0, state = 0;
            if (std::sscanf(line.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW) return true;
        }
        return false;
    }
    // Waits until the client has had `count` presses and as many releases, then a while longer
    // for anything that would still follow (a click handed back comes within milliseconds).
    void settleAt(std::size_t count) {
        (void)testing::eventually([&] { return presses() >= count && releases() >= count; });
        std::this_thread::sleep_for(400ms);
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    std::unique_ptr<testing::FenroProcess> fenro_;
};

TEST_P(PointerHeldElsewhereOnXvfbTest, TheHolderGetsTheClickOnceAndNoStrokeRunsUntilItLetsGo) {
    // Outside the client's window, as a click that closes a menu is.
    click(900, 650);
    settleAt(1);
    EXPECT_EQ(presses(), 1u) << "the client holding the pointer gets the click once\n" << allLines() << fenro_->log();
    EXPECT_EQ(releases(), 1u) << allLines();

    // A stroke is all the holder's: its press, drags and release, and no rule of ours.
    stroke(300, 300, 200, 0);
    settleAt(2);
    EXPECT_EQ(presses(), 2u) << allLines();
    EXPECT_EQ(releases(), 2u) << allLines();
    EXPECT_FALSE(sawW()) << "no rule runs while another client holds the pointer\n" << allLines();

    // The client lets the pointer go: the trigger is ours again, as if nothing had happened.
    const auto escape = session_->keycodeOf(keysymEscape);
    ASSERT_TRUE(escape);
    session_->key(*escape, true);
    session_->key(*escape, false);
    session_->sync();
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l == "pointer grab ended"; })) << allLines();
    std::this_thread::sleep_for(50ms);

    stroke(300, 300, 200, 0);
    EXPECT_TRUE(testing::eventually([&] { return sawW(); })) << "the stroke runs its rule\n" << allLines() << fenro_->log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(presses(), 2u) << "none of the stroke reaches the client\n" << allLines();

    click(320, 310);
    settleAt(3);
    EXPECT_EQ(presses(), 3u) << "a plain click is handed back once\n" << allLines() << fenro_->log();
    EXPECT_EQ(releases(), 3u) << allLines();
}

INSTANTIATE_TEST_SUITE_P(EachTrigger, PointerHeldElsewhereOnXvfbTest, ::testing::ValuesIn(triggers),
                         [](const ::testing::TestParamInfo<Trigger>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
