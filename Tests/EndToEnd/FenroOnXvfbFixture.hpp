#pragma once

// What the end-to-end rows of the real fenro on Xvfb share: the program started with a home and
// configuration of its own, the strokes and clicks a person makes, and the desktops the rows set
// up (the program's windows on the display, the switcher's windows and key bindings).
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/OnboardingFlow.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/DesktopPortalStandIn.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/PulseTestServer.hpp"
#include "Support/SpokenRecording.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <png.h>
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane::onxvfb {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr std::uint16_t keyW = 13;
constexpr unsigned rightButton = 3;
constexpr unsigned leftButton = 1;
constexpr unsigned keysymW = 0x77;
constexpr unsigned controlMask = 0x4;

using testing::strokeRule;

// The first number a query answers in the program's database, or -1 while it cannot be read.
inline std::int64_t countIn(const fs::path& database, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// One running fenro with a home of its own.
class FenroProcess : public testing::FenroProcess {
public:
    FenroProcess(const std::string& display, const fs::path& home, const std::map<std::string, std::string>& extra = {},
                 User user = User::guideFinished, const std::vector<std::string>& arguments = {})
        : testing::FenroProcess(FENRO_BINARY, display, home, extra, user, arguments) {}
};

class FenroOnXvfbTest : public ::testing::Test {
protected:
    // The atom named `name` on the session's server (none where it cannot be had).
    xcb_atom_t atom(const char* name) {
        xcb_connection_t* c = session_->user();
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const auto a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }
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
    // until it listens. `adjust` changes the configuration first; the program then runs with a
    // home of its own, so that it starts afresh.
    void startFenro(const std::function<void(AppConfig&)>& adjust = {}) {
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
        fs::path home = home_.path();
        if (adjust) {
            adjust(config);
            fenro_.reset();
            home = otherHomes_.emplace_back().path();
        }
        startFenro(config, home);
    }
    void startFenro(const AppConfig& config, fs::path home = {}, const std::string& qtPlatform = "offscreen") {
        if (home.empty()) home = home_.path();
        const fs::path database = home / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        launchFenro(home, qtPlatform);
    }
    // Starts the program in `home` as it is: with nothing stored there, a first start.
    void launchFenro(const fs::path& home, const std::string& qtPlatform = "offscreen") {
        // A platform the fixture chose for every start holds over the one asked for here.
        auto environment = fenroEnvironment_;
        environment.try_emplace("QT_QPA_PLATFORM", qtPlatform);
        fenro_ = std::make_unique<FenroProcess>(session_->display(), home, environment, user_);
        ASSERT_GT(fenro_->pid(), 0);
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    // The settings window as a user who finished the quick-start guide opens it, from a second
    // start, with the accessibility bus on and the program's windows on the display: the program
    // starts from a fresh home, with `config` stored or else as a first start stores its own.
    void openSettingsFromASecondStart(const std::optional<AppConfig>& config = std::nullopt) {
        fenro_.reset();
        accessibilityBus_ = testing::AtSpiTestSession::start(*session_);
        ASSERT_TRUE(accessibilityBus_);
        const fs::path home = otherHomes_.emplace_back().path();
        platform::UserDefaults defaults("fenro", home / "config" / "fenro");
        ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
        fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
        fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = accessibilityBus_->sessionBusAddress();
        if (config) ASSERT_NO_FATAL_FAILURE(startFenro(*config, home, "xcb"));
        else ASSERT_NO_FATAL_FAILURE(launchFenro(home, "xcb"));
        FenroProcess second(session_->display(), home, fenroEnvironment_);
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
        ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    }

    // A stroke with the right button from (x, y) by (dx, dy), in small steps as a hand moves.
    void stroke(int x, int y, int dx, int dy) {
        holdStroke(x, y, dx, dy);
        std::this_thread::sleep_for(20ms);
        session_->button(rightButton, false);
        session_->sync();
    }
    // The same stroke, its button still held at its end.
    void holdStroke(int x, int y, int dx, int dy) {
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
    }
    // One stroke through the corners (offsets from (cx, cy)) with `button` held, in small steps as
    // a hand moves.
    void drawThrough(int cx, int cy, const std::vector<std::pair<int, int>>& corners, unsigned button) {
        session_->drawStroke(cx, cy, corners, button);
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
    // The first click readies what every click uses (handed back to the editor); the start's own
    // work is over a few seconds on.
    void readyTheClicks() {
        click(400, 300, rightButton);
        ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }))
            << "the trigger's click is handed back\n" << fenro_->log();
        std::this_thread::sleep_for(3s);
    }
    // Everything a client printed, a line each, for a failure's message.
    static std::string allLines(const X11TestSession::Client& c) {
        std::string all;
        for (const auto& line : X11TestSession::lines(c)) all += line + "\n";
        return all;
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
    std::list<testing::TemporaryDirectory> otherHomes_;
    std::unique_ptr<X11TestSession> session_;
    // More of the program's environment (QT_QPA_PLATFORM=xcb for its windows on the display).
    std::map<std::string, std::string> fenroEnvironment_;
    X11TestSession::Client client_;
    X11TestSession::Client excluded_;
    std::unique_ptr<FenroProcess> fenro_;
    // The accessibility bus openSettingsFromASecondStart started.
    std::unique_ptr<testing::AtSpiTestSession> accessibilityBus_;
    // Who starts the program: a new user meets the walkthrough.
    FenroProcess::User user_ = FenroProcess::User::guideFinished;
};

// The program with its windows on the X server: the trail is drawn over the screen while a stroke
// is held and lets every click through.
class FenroWithWindowsOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
        config.profiles = {global};
        config.general.trailColorHex = "#FF0000";
        config.general.enableAnywhereWindowDrag = true;
        config.general.showGestureTrail = showTrail_;
        beforeStart();
        ASSERT_NO_FATAL_FAILURE(startFenro(config, {}, "xcb"));
    }
    virtual void beforeStart() {}
    bool showTrail_ = true;
    // The root window's pixels (24-bit RGB) as the X server shows them.
    struct Screenshot {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFFFFFF; }
        // A clearly blue pixel (the snap preview's outline) within `radius` of (x, y).
        bool blueNear(int x, int y, int radius = 3) const {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
                    const auto p = at(x + dx, y + dy);
                    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                    if (b > 200 && r < 60 && g > 90 && g < 170) return true;
                }
            }
            return false;
        }
        // A dark pixel, as of a plate beside the pointer (the editor is white).
        bool dark(int x, int y) const {
            const auto p = at(x, y);
            return (int(p >> 16) & 0xFF) < 70 && (int(p >> 8) & 0xFF) < 70 && (int(p) & 0xFF) < 90;
        }
        // A white pixel (as of a plate's text) in the box from (x0, y0) to (x1, y1).
        bool whiteIn(int x0, int y0, int x1, int y1) const {
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const auto p = at(x, y);
                    if ((int(p >> 16) & 0xFF) > 200 && (int(p >> 8) & 0xFF) > 200 && (int(p) & 0xFF) > 200) return true;
                }
            }
            return false;
        }
        // Nothing but black in the box from (x0, y0) to (x1, y1).
        bool blackIn(int x0, int y0, int x1, int y1) const {
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    if (at(x, y) != 0) return false;
                }
            }
            return true;
        }
        // A clearly red pixel within `radius` of (x, y).
        bool redNear(int x, int y, int radius = 3) const {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const auto p = at(x + dx, y + dy);
                    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                    if (r > 180 && g < 90 && b < 90) return true;
                }
            }
            return false;
        }
    };
    Screenshot screenshot() {
        xcb_connection_t* c = session_->user();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        Screenshot shot;
        shot.width = screen->width_in_pixels;
        shot.height = screen->height_in_pixels;
        auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                                           screen->height_in_pixels, ~0u),
                                          nullptr);
        if (!reply) return shot;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        const auto count = std::size_t(xcb_get_image_data_length(reply)) / 4;
        shot.pixels.assign(data, data + count);
        free(reply);
        if (shot.pixels.size() < std::size_t(shot.width) * std::size_t(shot.height)) shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
        return shot;
    }
};

// An openbox configuration that binds no keys (the stock one takes Alt+Tab for its own window
// cycling) and focuses new windows; written into `folder`, its path answered.
inline fs::path writeOpenboxConfigLeavingAltTab(const fs::path& folder) {
    const auto rc = folder / "openbox-rc.xml";
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<focus><focusNew>yes</focusNew></focus><keyboard></keyboard><mouse></mouse></openbox_config>\n";
    return rc;
}

// The window switcher through the real program: its hotkey, its steps, the release of the held
// key, typing into its search and Escape, with XTest key input. openbox runs with a configuration
// that leaves Alt+Tab to the program (the stock one binds it to its own window cycling).
class FenroSwitcherOnXvfbTest : public FenroWithWindowsOnXvfbTest {
protected:
    void SetUp() override {
        const auto rc = writeOpenboxConfigLeavingAltTab(home_.path());
        session_ = X11TestSession::start(sessionOptions(rc));
        ASSERT_TRUE(session_);
        for (const auto& [name, x] : {std::pair{"Terminal", 60}, std::pair{"Reader", 420}, std::pair{"Editor", 780}}) {
            windows_.push_back(session_->launchClient(std::string("org.example.") + name, x, 150, 340, 300, name));
        }
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == windows_.back().window; }));
        AppConfig config = AppConfig::makeFactoryDefault();
        config.windowSwitcher.enabled = true;
        fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
        ASSERT_NO_FATAL_FAILURE(startFenro(config, {}, "xcb"));
        alt_ = *session_->keycodeOf(0xffe9);
        tab_ = *session_->keycodeOf(0xff09);
    }
    virtual X11TestSession::Options sessionOptions(const fs::path& openboxConfig) const { return {.openboxConfigFile = openboxConfig.string()}; }
    void tap(unsigned keycode) {
        session_->key(keycode, true);
        session_->sync();
        std::this_thread::sleep_for(15ms);
        session_->key(keycode, false);
        session_->sync();
        std::this_thread::sleep_for(15ms);
    }
    void type(const std::string& text) {
        for (const char c : text) tap(*session_->keycodeOf(static_cast<unsigned>(c)));
    }
    void hold(unsigned keycode, bool down) {
        session_->key(keycode, down);
        session_->sync();
        std::this_thread::sleep_for(20ms);
    }
    // The panel: the program's mapped window named as the switcher's title.
    std::optional<xcb_window_t> panel() {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::optional<xcb_window_t> found;
        if (list) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
            const int n = xcb_get_property_value_length(list) / 4;
            for (int i = 0; i < n && !found; ++i) {
                auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, ids[i], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
                if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)), std::size_t(xcb_get_property_value_length(name))) ==
                                "Window Switcher") {
                    found = ids[i];
                }
                free(name);
            }
            free(list);
        }
        return found;
    }
    bool panelShown() {
        if (!panelWindow_) panelWindow_ = panel();
        if (!panelWindow_) return false;
        auto* attributes = xcb_get_window_attributes_reply(session_->user(), xcb_get_window_attributes(session_->user(), *panelWindow_), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
    }
    // The panel's middle point on the root window.
    std::optional<std::pair<int, int>> panelMiddle() {
        if (!panelWindow_) return std::nullopt;
        xcb_connection_t* c = session_->user();
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
        if (!g) return std::nullopt;
        const xcb_window_t root = g->root;
        const int w = g->width, h = g->height;
        free(g);
        auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
        if (!t) return std::nullopt;
        const std::pair<int, int> middle{t->dst_x + w / 2, t->dst_y + h / 2};
        free(t);
        return middle;
    }
    void saveScreenshot(const std::string& name) {
        const char* dir = std::getenv("FENRO_SCREENSHOT_DIR");
        if (!dir) return;
        const auto shot = screenshot();
        std::ofstream out(fs::path(dir) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
        for (const auto p : shot.pixels) out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }
    std::vector<X11TestSession::Client> windows_;
    unsigned alt_ = 0, tab_ = 0;
    std::optional<xcb_window_t> panelWindow_;
};

} // namespace morvane::onxvfb
