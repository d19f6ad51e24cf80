// Every trigger the General page offers, with the real fenro on Xvfb + openbox: a stroke of the
// trigger runs its rule in the client in front and none of the trigger reaches the client, and a
// plain click of it is handed back once, at the point of the press; while another client holds
// the pointer, that client has the trigger's clicks and strokes, once. The configuration is written
// before the program starts, as the General page stores it.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

struct Trigger {
    const char* name;
    TriggerButtonType type;
    unsigned xbutton;
    // The key held with it (0: none).
    unsigned modifierKeysym;
    // openbox takes Alt with the left button for itself (a click raises, a drag moves), and would
    // take the click handed back too: the row runs it without its mouse bindings, as a person
    // who chose that trigger sets the window manager up.
    bool withoutWindowManagerMouseBindings = false;
};

// X buttons: 1 left, 2 middle, 3 right, 8 back, 9 forward. On this desktop Command is the
// Control key, Control the Super key and Option the Alt key.
const Trigger triggers[] = {
    {"right", TriggerButtonType::rightMouse, 3, 0},
    {"middle", TriggerButtonType::middleMouse, 2, 0},
    {"back", TriggerButtonType::sideButtonBack, 8, 0},
    {"forward", TriggerButtonType::sideButtonForward, 9, 0},
    {"leftWithControlKey", TriggerButtonType::leftMouseWithCommand, 1, 0xffe3},
    {"leftWithSuperKey", TriggerButtonType::leftMouseWithControl, 1, 0xffeb},
    {"leftWithAltKey", TriggerButtonType::leftMouseWithOption, 1, 0xffe9, true},
};

class TriggersOnXvfbTest : public ::testing::TestWithParam<Trigger> {
protected:
    void SetUp() override {
        X11TestSession::Options options;
        if (GetParam().withoutWindowManagerMouseBindings) {
            const auto rc = home_.path() / "openbox-rc.xml";
            std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                 "<focus><focusNew>yes</focusNew></focus><mouse></mouse></openbox_config>\n";
            options.openboxConfigFile = rc.string();
        }
        session_ = X11TestSession::start(options);
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {testing::strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
        config.profiles = {global};
        config.general.triggerButton = GetParam().type;
        config.general.trailColorHex = "#FF0000";
        // Nothing else takes a modifier with the left button.
        config.general.enableAnywhereWindowDrag = false;
        config.general.enableAnywhereWindowResize = false;
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), home_.path(),
                                                         std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    void holdModifier(bool press) {
        if (GetParam().modifierKeysym == 0) return;
        const auto key = session_->keycodeOf(GetParam().modifierKeysym);
        ASSERT_TRUE(key) << "a key for the modifier";
        session_->key(*key, press);
        session_->sync();
        std::this_thread::sleep_for(30ms);
    }
    // The trigger pressed at (x, y) and moved by (dx, dy) in small steps as a hand moves; still
    // held at the end.
    void holdStroke(int x, int y, int dx, int dy) {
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
    }
    void release() {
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
    std::vector<std::string> buttonLines() const { return buttonLines(client_); }
    std::vector<std::string> buttonLines(const X11TestSession::Client& client) const {
        const std::string button = std::to_string(GetParam().xbutton);
        std::vector<std::string> out;
        for (const auto& line : X11TestSession::lines(client)) {
            if (line.starts_with("button press " + button + " ") || line.starts_with("button release " + button + " ")) out.push_back(line);
        }
        return out;
    }
    std::string allLines() const { return allLines(client_); }
    static std::string allLines(const X11TestSession::Client& client) {
        std::string all;
        for (const auto& line : X11TestSession::lines(client)) all += line + "\n";
        return all;
    }
    bool sawW() const { return sawW(client_); }
    static bool sawW(const X11TestSession::Client& client) {
        for (const auto& line : X11TestSession::linesStartingWith(client, "key press")) {
            unsigned code = 0, sym = 0, state = 0;
            if (std::sscanf(line.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW) return true;
        }
        return false;
    }
    // A clearly red pixel (the trail) within a few pixels of (x, y) on the root window.
    bool redNear(int x, int y) {
        xcb_connection_t* c = session_->user();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(x - 3),
                                                           std::int16_t(y - 3), 7, 7, ~0u),
                                          nullptr);
        if (!reply) return false;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        const auto count = std::size_t(xcb_get_image_data_length(reply)) / 4;
        bool red = false;
        for (std::size_t i = 0; i < count && !red; ++i) {
            const int r = int(data[i] >> 16) & 0xFF, g = int(data[i] >> 8) & 0xFF, b = int(data[i]) & 0xFF;
            red = r > 180 && g < 90 && b < 90;
        }
        free(reply);
        return red;
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    std::unique_ptr<testing::FenroProcess> fenro_;
};

TEST_P(TriggersOnXvfbTest, AStrokeRunsItsRuleWithTheTrailAndAPlainClickIsHandedBackOnce) {
    holdStroke(300, 300, 200, 0);
    const bool trail = testing::eventually([&] { return redNear(400, 300) && redNear(450, 300); });
    EXPECT_TRUE(trail) << "the held stroke draws its trail\n" << fenro_->log();
    if (trail && GetParam().type == TriggerButtonType::middleMouse) {
        // For the eye: a middle-button stroke with its trail, in the test's working folder.
        const std::string command =
            "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / "middle-button-stroke.png").string() + " 2>/dev/null";
        (void)std::system(command.c_str());
    }
    release();
    EXPECT_TRUE(testing::eventually([&] { return sawW(); })) << "the rule's chord reaches the client\n"
                                                            << fenro_->log() << "\nthe client saw:\n" << allLines();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(buttonLines().empty()) << "no event of the trigger reaches the client\n" << allLines();

    click(320, 310);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines().size() >= 2; })) << "the click is handed back\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const auto lines = buttonLines();
    ASSERT_EQ(lines.size(), 2u) << "once\n" << allLines();
    const std::string button = std::to_string(GetParam().xbutton);
    EXPECT_TRUE(lines[0].starts_with("button press " + button + " ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("button release " + button + " ")) << lines[1];
    const auto at = [](const std::string& line) { return line.substr(line.find(" x="), line.find(" state=") - line.find(" x=")); };
    EXPECT_EQ(at(lines[0]), at(lines[1])) << "both at the point of the press";
}

// While another client holds the pointer (an open pop-up menu, ours or another program's) our
// grab cannot start, and the press reaches that client before we see it: it gets the click once,
// never a second time as a click handed back; a stroke then is its drag, with no rule run on its
// behalf; and once it lets the pointer go, strokes and clicks are ours again.
TEST_P(TriggersOnXvfbTest, WhileAnotherClientHoldsThePointerItGetsTheClickOnceAndNoStrokeRuns) {
    const auto menu = session_->launchClient("org.example.Menu", 760, 150, 300, 300, "Menu", {"--pointer-grab", "on"});
    ASSERT_EQ(X11TestSession::linesStartingWith(menu, "pointer grab status=0").size(), 1u) << allLines(menu);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == menu.window; })) << "the menu is in front";
    // Waits until the menu has had `count` presses and releases, and a while longer for a click
    // handed back, which would follow within milliseconds.
    const auto settleAt = [&](std::size_t lines) {
        (void)testing::eventually([&] { return buttonLines(menu).size() >= lines; });
        std::this_thread::sleep_for(400ms);
    };

    // Outside both windows, as a click that closes a menu is.
    click(900, 650);
    settleAt(2);
    EXPECT_EQ(buttonLines(menu).size(), 2u) << "the client holding the pointer gets the click once\n" << allLines(menu) << fenro_->log();
    holdStroke(300, 300, 200, 0);
    release();
    settleAt(4);
    EXPECT_EQ(buttonLines(menu).size(), 4u) << allLines(menu);
    EXPECT_FALSE(sawW(menu) || sawW(client_)) << "no rule runs while another client holds the pointer\n" << allLines(menu);
    EXPECT_TRUE(buttonLines().empty()) << allLines();

    const auto escape = session_->keycodeOf(0xff1b);
    ASSERT_TRUE(escape);
    session_->key(*escape, true);
    session_->key(*escape, false);
    session_->sync();
    ASSERT_TRUE(X11TestSession::waitForLine(menu, [](const std::string& l) { return l == "pointer grab ended"; })) << allLines(menu);
    holdStroke(300, 300, 200, 0);
    release();
    EXPECT_TRUE(testing::eventually([&] { return sawW(menu) || sawW(client_); })) << "the stroke runs its rule again\n" << fenro_->log();
    click(320, 310);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines().size() >= 2; })) << "a plain click is handed back\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(buttonLines().size(), 2u) << "once\n" << allLines();
    EXPECT_EQ(buttonLines(menu).size(), 4u) << allLines(menu);
}

INSTANTIATE_TEST_SUITE_P(EachTrigger, TriggersOnXvfbTest, ::testing::ValuesIn(triggers),
                         [](const ::testing::TestParamInfo<Trigger>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
