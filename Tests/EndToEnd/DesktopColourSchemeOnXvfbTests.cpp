// The real fenro follows the desktop's colour scheme in every window it opens: on Xvfb with openbox
// and a tray host, under a session bus of the test's own where a stand-in desktop portal answers
// org.freedesktop.appearance color-scheme (1 prefer dark, 2 prefer light). Each window is opened as
// a person opens it, photographed (PNG files in build/Tests/, dark-*.png and light-*.png) and probed: its
// background has the scheme's brightness, and its text stands out against it.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/DesktopPortalStandIn.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <png.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr unsigned leftButton = 1;
constexpr unsigned rightButton = 3;
constexpr unsigned keysymEscape = 0xff1b;

struct Scheme {
    const char* name;
    unsigned portalValue;
    bool dark;
};
// For the tests' names and messages.
void PrintTo(const Scheme& scheme, std::ostream* out) { *out << scheme.name; }

// A shown window of the program: its X id and its frame on the root window (the client area,
// without the window manager's border).
struct ShownWindow {
    xcb_window_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The root window's pixels (0xRRGGBB) as the X server shows them.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFFFFFF; }
    static double luminance(std::uint32_t p) {
        return (0.2126 * double((p >> 16) & 0xFF) + 0.7152 * double((p >> 8) & 0xFF) + 0.0722 * double(p & 0xFF)) / 255.0;
    }
    bool save(const fs::path& file) const {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(pixels.size() * 3);
        for (const auto p : pixels) rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(width);
        image.height = png_uint_32(height);
        image.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    }
};

// How a part of the screen looks: the brightness of its commonest colour (the background), and the
// share of its pixels far lighter or far darker than that (text, icons, outlines).
struct Look {
    double background = 0;
    double lighterShare = 0;
    double darkerShare = 0;
};

Look lookOf(const Screenshot& shot, int x, int y, int width, int height) {
    x = std::max(x, 0), y = std::max(y, 0);
    width = std::min(width, shot.width - x), height = std::min(height, shot.height - y);
    Look look;
    if (width <= 0 || height <= 0) return look;
    std::unordered_map<std::uint32_t, int> counts;
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i) ++counts[shot.at(i, j)];
    const auto commonest = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    look.background = Screenshot::luminance(commonest->first);
    int lighter = 0, darker = 0;
    for (const auto& [colour, n] : counts) {
        const double l = Screenshot::luminance(colour);
        if (l > look.background + 0.4) lighter += n;
        if (l < look.background - 0.4) darker += n;
    }
    const double all = double(width) * double(height);
    look.lighterShare = lighter / all;
    look.darkerShare = darker / all;
    return look;
}

class FenroColourSchemeOnXvfbTest : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        ASSERT_GT(session_->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                           "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                           "--tint", "0x333333"}),
                  0);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }));
        bus_ = testing::AtSpiTestSession::start(*session_);
        ASSERT_TRUE(bus_);
        portal_ = std::make_unique<testing::PortalStandIn>(bus_->sessionBusAddress(), "hicolor", true, GetParam().portalValue);
        ASSERT_TRUE(portal_->ready());

        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {testing::strokeRule("R", ActionModel::ai(AIActionType::customPrompt, std::string("Say hello"))),
                        testing::strokeRule("L", ActionModel::ai(AIActionType::shortcutHelper))};
        config.profiles = {global};
        config.ai.isEnabled = true;
        const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        environment_ = {{"QT_QPA_PLATFORM", "xcb"},
                        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                        {"DBUS_SESSION_BUS_ADDRESS", bus_->sessionBusAddress()}};
        fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), home_.path(), environment_);
        ASSERT_GT(fenro_->pid(), 0);
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
        // The colour scheme is read without holding up the start: its answer is in before a
        // window is asked for.
        ASSERT_TRUE(testing::eventually([&] { return portal_->reads() >= 2; }, 5s)) << "the program asks the portal";
        std::this_thread::sleep_for(500ms);
    }

    std::string shotName(const std::string& what) const { return std::string(GetParam().name) + "-" + what + ".png"; }

    Screenshot screenshot() const {
        xcb_connection_t* c = session_->user();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        Screenshot shot;
        shot.width = screen->width_in_pixels;
        shot.height = screen->height_in_pixels;
        shot.pixels.assign(std::size_t(shot.width) * std::size_t(shot.height), 0);
        auto* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, ~0u), nullptr);
        if (!reply) return shot;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        const auto count = std::min(shot.pixels.size(), std::size_t(xcb_get_image_data_length(reply)) / 4);
        std::copy(data, data + count, shot.pixels.begin());
        free(reply);
        return shot;
    }

    // The program's shown windows larger than its tray icon, top-level or inside a window
    // manager's frame, in stacking order (the trail's overlay over the whole screen is none).
    std::vector<ShownWindow> shownWindows() const {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        std::vector<ShownWindow> shown;
        const auto viewable = [&](xcb_window_t w) {
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool yes = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            return yes;
        };
        const auto isFenro = [&](xcb_window_t w) {
            auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            const bool yes = p && xcb_get_property_value_length(p) > 0 &&
                             std::string(static_cast<const char*>(xcb_get_property_value(p)), std::size_t(xcb_get_property_value_length(p)))
                                     .starts_with(std::string("fenro\0", 6));
            free(p);
            return yes;
        };
        const auto children = [&](xcb_window_t w) {
            std::vector<xcb_window_t> out;
            if (auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
                const auto* ids = xcb_query_tree_children(t);
                out.assign(ids, ids + xcb_query_tree_children_length(t));
                free(t);
            }
            return out;
        };
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const auto add = [&](xcb_window_t w) {
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
            // Not the stroke's trail: over the whole screen, kept mapped and shaped to nothing from
            // the trigger's first press on.
            const bool overlay = g && g->width >= screen->width_in_pixels && g->height >= screen->height_in_pixels;
            if (g && t && !overlay && (g->width > 48 || g->height > 48)) shown.push_back({w, t->dst_x, t->dst_y, g->width, g->height});
            free(g);
            free(t);
        };
        for (const xcb_window_t top : children(root)) {
            if (!viewable(top)) continue;
            if (isFenro(top)) {
                add(top);
                continue;
            }
            for (const xcb_window_t inner : children(top))
                if (viewable(inner) && isFenro(inner)) add(inner);
        }
        return shown;
    }
    // The shown window that was not shown in `before`, once there is one (the topmost).
    std::optional<ShownWindow> newWindow(const std::vector<ShownWindow>& before, std::chrono::milliseconds timeout = 5s) const {
        std::optional<ShownWindow> found;
        testing::eventually(
            [&] {
                for (const auto& w : shownWindows()) {
                    if (std::none_of(before.begin(), before.end(), [&](const ShownWindow& b) { return b.id == w.id; })) found = w;
                }
                return found.has_value();
            },
            timeout);
        return found;
    }
    bool stillShown(const ShownWindow& window) const {
        const auto now = shownWindows();
        return std::any_of(now.begin(), now.end(), [&](const ShownWindow& w) { return w.id == window.id; });
    }

    // Photographs the screen into `what` and checks the part (x, y, w, h) of it, a margin inside
    // the window's edge: its background has the scheme's brightness and its text stands out.
    void expectSchemeLook(const std::string& what, int x, int y, int width, int height) { expectLook(what, GetParam().dark, x, y, width, height); }
    void expectLook(const std::string& what, bool dark, int x, int y, int width, int height) {
        std::this_thread::sleep_for(400ms);
        const auto shot = screenshot();
        // Beside the build's other test output (build/Tests/ when ctest runs them).
        const fs::path folder = fs::current_path() / "Tests";
        fs::create_directories(folder);
        EXPECT_TRUE(shot.save(folder / shotName(what))) << what;
        const int margin = 6;
        const Look look = lookOf(shot, x + margin, y + margin, width - 2 * margin, height - 2 * margin);
        std::printf("%s %s at %d,%d %dx%d: background %.2f, lighter %.4f, darker %.4f\n", GetParam().name, what.c_str(), x, y, width, height,
                    look.background, look.lighterShare, look.darkerShare);
        if (dark) {
            EXPECT_LT(look.background, 0.3) << what << ": a dark background";
            EXPECT_GT(look.lighterShare, 0.003) << what << ": light text on it";
        } else {
            // Light glass drawn over black (an ARGB window without a compositor) reads as grey.
            EXPECT_GT(look.background, 0.9) << what << ": a light background";
            EXPECT_GT(look.darkerShare, 0.003) << what << ": dark text on it";
        }
    }
    void expectSchemeLook(const std::string& what, const ShownWindow& w) { expectSchemeLook(what, w.x, w.y, w.width, w.height); }
    void expectLook(const std::string& what, bool dark, const ShownWindow& w) { expectLook(what, dark, w.x, w.y, w.width, w.height); }

    void click(int x, int y, unsigned button) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(40ms);
        session_->button(button, true);
        session_->sync();
        std::this_thread::sleep_for(40ms);
        session_->button(button, false);
        session_->sync();
    }
    void pressEscape() {
        const auto escape = session_->keycodeOf(keysymEscape);
        ASSERT_TRUE(escape);
        session_->key(*escape, true);
        session_->key(*escape, false);
        session_->sync();
    }
    // A right-button stroke from (x, y) by (dx, dy), in small steps as a hand moves.
    void stroke(int x, int y, int dx, int dy) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(rightButton, true);
        session_->sync();
        ASSERT_TRUE(session_->moveOnceThePointerIsLetGo(x + dx / 20, y + dy / 20)) << "the press is answered\n" << fenro_->log();
        for (int i = 2; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x + dx * i / 20, y + dy * i / 20);
            session_->sync();
        }
        std::this_thread::sleep_for(20ms);
        session_->button(rightButton, false);
        session_->sync();
    }
    // The frame (x, y, w, h) the program logged after `line` for the nth time.
    std::optional<std::array<int, 4>> loggedFrame(const std::string& line, std::size_t nth = 1) const {
        const std::string log = fenro_->log();
        std::size_t at = 0;
        std::optional<std::array<int, 4>> frame;
        for (std::size_t i = 0; i < nth; ++i) {
            at = log.find(line + " x=", at);
            if (at == std::string::npos) return std::nullopt;
            std::array<int, 4> f{};
            if (std::sscanf(log.c_str() + at + line.size(), " x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]) != 4) return std::nullopt;
            frame = f;
            ++at;
        }
        return frame;
    }
    // The program's icon embedded in the tray host.
    std::optional<std::pair<int, int>> trayIcon() const {
        std::optional<std::pair<int, int>> icon;
        testing::eventually(
            [&] {
                // The icon is the program's only window inside the tray host's panel: found as the
                // program's small window at the screen's top right.
                const std::string tree = [&] {
                    std::string out;
                    const std::string command = "DISPLAY=" + session_->display() + " xwininfo -root -tree 2>/dev/null";
                    if (FILE* pipe = ::popen(command.c_str(), "r")) {
                        char buffer[4096];
                        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
                        ::pclose(pipe);
                    }
                    return out;
                }();
                std::size_t at = 0;
                while ((at = tree.find("(\"fenro\" \"Fenro\")", at)) != std::string::npos) {
                    const auto end = tree.find('\n', at);
                    const std::string line = tree.substr(at, end - at);
                    ++at;
                    int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
                    const auto geometry = line.find(")  ");
                    if (geometry == std::string::npos) continue;
                    if (std::sscanf(line.c_str() + geometry + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6) continue;
                    if (w <= 48 && h <= 48 && ax >= 1232 && ay < 32) icon = std::pair{ax + w / 2, ay + h / 2};
                }
                return icon.has_value();
            },
            10s);
        return icon;
    }

    testing::TemporaryDirectory home_;
    std::unique_ptr<X11TestSession> session_;
    std::unique_ptr<testing::AtSpiTestSession> bus_;
    std::unique_ptr<testing::PortalStandIn> portal_;
    std::map<std::string, std::string> environment_;
    X11TestSession::Client client_;
    std::unique_ptr<testing::FenroProcess> fenro_;
};

// The tray: the card a left click opens, the menu of a right click, and the click-teach banner
// and card the card's teach tile leads to.
TEST_P(FenroColourSchemeOnXvfbTest, TheTrayCardItsMenuAndTheClickTeachPanel) {
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << fenro_->log();

    click(icon->first, icon->second, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("control centre opened").has_value(); }, 5s)) << fenro_->log();
    const auto card = *loggedFrame("control centre opened");
    expectSchemeLook("tray-card", card[0], card[1], card[2], card[3]);
    // A click elsewhere closes the card.
    click(450, 500, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return shownWindows().empty(); }, 5s)) << "the card closes";

    const auto before = shownWindows();
    click(icon->first, icon->second, rightButton);
    const auto menu = newWindow(before);
    ASSERT_TRUE(menu) << "the tray menu opens\n" << fenro_->log();
    expectSchemeLook("tray-menu", *menu);
    // Its submenu opens where the pointer rests.
    const auto withMenu = shownWindows();
    click(menu->x + 60, menu->y + menu->height - 35, leftButton);
    const auto submenu = newWindow(withMenu);
    ASSERT_TRUE(submenu) << "the Help & Diagnostics submenu opens";
    expectSchemeLook("tray-submenu", *submenu);
    pressEscape();
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*menu); }, 5s)) << "the menu closes";

    // The learned shortcuts' window, from its menu item (the fifth row).
    click(icon->first, icon->second, rightButton);
    const auto again = newWindow(before);
    ASSERT_TRUE(again) << "the tray menu opens again";
    // The menu itself is no new window: on a loaded machine it may still show when the search
    // begins, and the window opens a while after it goes.
    const auto withMenuAgain = shownWindows();
    click(again->x + 60, again->y + 100, leftButton);
    const auto manager = newWindow(withMenuAgain);
    ASSERT_TRUE(manager) << "the learned shortcuts' window opens\n" << fenro_->log();
    expectSchemeLook("learned-shortcuts-window", *manager);
    session_->closeWindow(manager->id);
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*manager); }, 5s)) << "the window closes";

    // The teach tile at the card's right, below the statistics.
    click(icon->first, icon->second, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("control centre opened", 2).has_value(); }, 5s)) << fenro_->log();
    const auto card2 = *loggedFrame("control centre opened", 2);
    std::this_thread::sleep_for(300ms);
    click(card2[0] + card2[2] * 3 / 4, card2[1] + card2[3] - 93, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("click-teach banner shown").has_value(); }, 5s)) << fenro_->log();
    const auto banner = *loggedFrame("click-teach banner shown");
    expectSchemeLook("click-teach-banner", banner[0], banner[1], banner[2], banner[3]);
    click(450, 350, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("click-teach card shown").has_value(); }, 5s)) << fenro_->log();
    const auto teach = *loggedFrame("click-teach card shown");
    expectSchemeLook("click-teach-card", teach[0], teach[1], teach[2], teach[3]);
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return shownWindows().empty(); }, 5s)) << "the click-teach card closes";

    // With the card open, a right click on the icon swaps it for the menu.
    click(icon->first, icon->second, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("control centre opened", 3).has_value(); }, 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const auto withCard = shownWindows();
    click(icon->first, icon->second, rightButton);
    const auto swapped = newWindow(withCard);
    ASSERT_TRUE(swapped) << "the tray menu opens over the card\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return shownWindows().size() == 1; }, 3s)) << "the card goes";
    expectSchemeLook("tray-menu-from-card", *swapped);
    pressEscape();
}

// The AI answer panel: a notice for a prompt that cannot be sent (no key), and the shortcut
// assistant.
TEST_P(FenroColourSchemeOnXvfbTest, TheAIAnswerPanel) {
    for (const auto& [what, dx, dy] : {std::tuple{"ai-answer-panel", 200, 0}, std::tuple{"ai-shortcut-assistant", -200, 0}}) {
        const auto before = shownWindows();
        ASSERT_NO_FATAL_FAILURE(stroke(450, 300, dx, dy));
        const auto panel = newWindow(before);
        ASSERT_TRUE(panel) << what << " opens\n" << fenro_->log();
        expectSchemeLook(what, *panel);
        session_->closeWindow(panel->id);
        ASSERT_TRUE(testing::eventually([&] { return !stillShown(*panel); }, 5s)) << what << " closes";
        std::this_thread::sleep_for(300ms);
    }
}

// The settings window from a second start, the chooser its Gestures page's New Gesture opens,
// and the rule editor that chooser's Add Manually opens.
TEST_P(FenroColourSchemeOnXvfbTest, TheSettingsWindowItsMessageBoxAndTheRuleEditor) {
    auto before = shownWindows();
    testing::FenroProcess second(FENRO_BINARY, session_->display(), home_.path(), environment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    const auto settings = newWindow(before);
    ASSERT_TRUE(settings) << fenro_->log();
    expectSchemeLook("settings-window", *settings);
    {
        // The window carries the program's own mark at the sizes window lists and the switcher
        // draw (16 to 128 px), not the desktop's generic program icon (one 48 px image here).
        xcb_connection_t* c = session_->user();
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_ICON"), nullptr);
        ASSERT_TRUE(atom);
        auto* icon = xcb_get_property_reply(c, xcb_get_property(c, 0, settings->id, atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 20), nullptr);
        free(atom);
        std::set<std::uint32_t> sides;
        if (icon) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(icon));
            const std::size_t n = std::size_t(xcb_get_property_value_length(icon)) / 4;
            for (std::size_t i = 0; i + 2 <= n && v[i] > 0 && v[i] == v[i + 1]; i += 2 + std::size_t(v[i]) * v[i + 1]) sides.insert(v[i]);
        }
        free(icon);
        EXPECT_TRUE(sides.contains(16) && sides.contains(128)) << "_NET_WM_ICON of the settings window: " << sides.size() << " sizes";
    }

    testing::FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto press = [&](const std::string& name, const std::string& role, const std::string& window = {}) {
        std::optional<testing::FenroAccessibleWindows::Found> found;
        if (!testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor))
            return false;
        std::this_thread::sleep_for(150ms);
        click(found->centerX(), found->centerY(), leftButton);
        return true;
    };
    ASSERT_TRUE(press("Gestures", "", "Fenro - Preferences")) << "the sidebar's Gestures row\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    expectSchemeLook("settings-gestures-page", *settings);
    before = shownWindows();
    ASSERT_TRUE(press("New Gesture", "AXButton")) << fenro_->log();
    const auto box = newWindow(before);
    ASSERT_TRUE(box) << "the message box opens\n" << fenro_->log();
    expectSchemeLook("message-box-choose-how-to-create", *box);

    before = shownWindows();
    ASSERT_TRUE(press("Add Manually", "AXButton")) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return windows.find("Drag here to draw your stroke, or tap direction buttons below").has_value(); },
                                    5s * testing::slowBuildFactor))
        << "the editor's canvas\n" << fenro_->log();
    // The editor is a window of its own or a sheet over the settings window.
    const auto editor = newWindow(before, 1s);
    expectSchemeLook("rule-editor", editor ? *editor : *settings);
    // Its trigger's list and its menu browser.
    for (const auto& [control, what] : {std::pair{"Mouse stroke", "rule-editor-trigger-list"}, std::pair{"Browse Menus…", "rule-editor-menu-browser"}}) {
        const auto withEditor = shownWindows();
        ASSERT_TRUE(press(control, "", "Create Gesture & Bind Action")) << control << "\n" << fenro_->log();
        const auto popup = newWindow(withEditor);
        ASSERT_TRUE(popup) << what << " opens\n" << fenro_->log();
        expectSchemeLook(what, *popup);
        pressEscape();
        ASSERT_TRUE(testing::eventually([&] { return !stillShown(*popup); }, 5s)) << what << " closes";
    }
    ASSERT_TRUE(press("Cancel", "AXButton", "Create Gesture & Bind Action")) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return !windows.find("Save Gesture", "AXButton"); }, 5s)) << "the editor closes";

    // The AI-guided way from the same box.
    before = shownWindows();
    ASSERT_TRUE(press("New Gesture", "AXButton")) << fenro_->log();
    const auto box2 = newWindow(before);
    ASSERT_TRUE(box2) << "the message box opens again";
    before = shownWindows();
    ASSERT_TRUE(press("✨ AI-Guided", "AXButton")) << fenro_->log();
    const auto wizard = newWindow(before);
    ASSERT_TRUE(wizard) << "the AI-guided wizard opens\n" << fenro_->log();
    expectSchemeLook("ai-guided-wizard", *wizard);
    session_->closeWindow(wizard->id);
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*wizard); }, 5s)) << "the wizard closes";

    // A rule card's delete button: its tooltip while the pointer rests on it, then the warning
    // asking whether to delete.
    std::optional<testing::FenroAccessibleWindows::Found> trash;
    ASSERT_TRUE(testing::eventually([&] { return (trash = windows.find("Delete", "AXButton", "Fenro - Preferences")).has_value(); }, 5s));
    before = shownWindows();
    session_->moveTo(trash->centerX() - 2, trash->centerY());
    session_->sync();
    std::this_thread::sleep_for(100ms);
    session_->moveTo(trash->centerX(), trash->centerY());
    session_->sync();
    const auto tip = newWindow(before, 5s);
    ASSERT_TRUE(tip) << "the delete button's tooltip shows";
    expectSchemeLook("tooltip", *tip);
    before = shownWindows();
    click(trash->centerX(), trash->centerY(), leftButton);
    auto warning = newWindow(before);
    // The tooltip may still be going when the click lands.
    if (warning && warning->id == tip->id) warning = newWindow(before);
    ASSERT_TRUE(warning) << "the delete warning opens\n" << fenro_->log();
    expectSchemeLook("alert-delete-gesture", *warning);
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*warning); }, 5s)) << "Escape answers the warning";

    // The page's menu of more actions.
    before = shownWindows();
    ASSERT_TRUE(press("More actions (Batch edit, Import template, Restore defaults)", "AXButton")) << fenro_->log();
    const auto more = newWindow(before);
    ASSERT_TRUE(more) << "the menu of more actions opens";
    expectSchemeLook("gestures-more-menu", *more);
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*more); }, 5s)) << "the menu closes";

    // A pop-up button's list (the stage filter).
    before = shownWindows();
    ASSERT_TRUE(press("All Stages", "", "Fenro - Preferences")) << "the stage filter\n" << fenro_->log();
    const auto list = newWindow(before);
    ASSERT_TRUE(list) << "the stage filter's list opens";
    expectSchemeLook("popup-list", *list);
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*list); }, 5s)) << "the list closes";

    // The other pages.
    for (const auto& [row, what] : {std::pair{"Mouse & Scroll", "settings-mouse-page"}, std::pair{"Window & Switcher", "settings-switcher-page"},
                                    std::pair{"Preferences & About", "settings-preferences-page"}}) {
        ASSERT_TRUE(press(row, "", "Fenro - Preferences")) << row << "\n" << fenro_->log();
        std::this_thread::sleep_for(300ms);
        expectSchemeLook(what, *settings);
    }
    // The page's tabs are segments of one painted bar at the top of the content, each found where
    // its title is drawn (the centres measured with this machine's fonts).
    for (const auto& [x, what] : {std::pair{503, "settings-voice-tab"}, std::pair{633, "settings-about-tab"}, std::pair{755, "settings-ai-tab"}}) {
        click(settings->x + x, settings->y + 27, leftButton);
        std::this_thread::sleep_for(300ms);
        expectSchemeLook(what, *settings);
    }
}

// More of the settings window's windows: the home page's report menu, a rule's demonstration and
// practice, a rule card's menu and the sheet adding an application's profile.
TEST_P(FenroColourSchemeOnXvfbTest, TheSettingsWindowsSmallerWindows) {
    auto before = shownWindows();
    testing::FenroProcess second(FENRO_BINARY, session_->display(), home_.path(), environment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    const auto settings = newWindow(before);
    ASSERT_TRUE(settings) << fenro_->log();
    testing::FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto find = [&](const std::string& name, const std::string& window = {}) {
        std::optional<testing::FenroAccessibleWindows::Found> found;
        testing::eventually([&] { return (found = windows.find(name, "", window)).has_value(); }, 5s * testing::slowBuildFactor);
        return found;
    };
    // Opens a window with a click on the named control (or with the right button), photographs and
    // checks it, and closes it (Escape, else the window manager's close button).
    const auto check = [&](const std::string& name, const std::string& what, unsigned button = leftButton) {
        const auto control = find(name, "Fenro - Preferences");
        ASSERT_TRUE(control) << name << "\n" << fenro_->log();
        const auto shown = shownWindows();
        std::this_thread::sleep_for(150ms);
        click(control->centerX(), control->centerY(), button);
        const auto opened = newWindow(shown);
        ASSERT_TRUE(opened) << what << " opens\n" << fenro_->log();
        expectSchemeLook(what, *opened);
        pressEscape();
        if (!testing::eventually([&] { return !stillShown(*opened); }, 1s)) session_->closeWindow(opened->id);
        ASSERT_TRUE(testing::eventually([&] { return !stillShown(*opened); }, 5s)) << what << " closes";
    };
    ASSERT_NO_FATAL_FAILURE(check("Share Report", "share-report-card"));
    const auto gestures = find("Gestures", "Fenro - Preferences");
    ASSERT_TRUE(gestures);
    click(gestures->centerX(), gestures->centerY(), leftButton);
    ASSERT_NO_FATAL_FAILURE(check("Demo & Practice…", "practice-window"));
    ASSERT_NO_FATAL_FAILURE(check("Say hello", "rule-card-menu", rightButton));
    ASSERT_NO_FATAL_FAILURE(check("Add App Profile", "add-profile-sheet"));
}

// The walkthrough a new user meets at the first start.
TEST_P(FenroColourSchemeOnXvfbTest, TheWalkthrough) {
    fenro_.reset();
    testing::TemporaryDirectory newHome;
    const auto before = shownWindows();
    fenro_ = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session_->display(), newHome.path(), environment_,
                                                     testing::FenroProcess::User::newUser);
    ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    const auto walkthrough = newWindow(before, 10s);
    ASSERT_TRUE(walkthrough) << fenro_->log();
    expectSchemeLook("walkthrough", *walkthrough);
}

// The desktop switches its scheme while the settings window is open: the open window follows,
// and so do the tray menu made before and a message box made after.
TEST_P(FenroColourSchemeOnXvfbTest, FollowsTheDesktopSwitchingItsSchemeWhileAWindowIsOpen) {
    auto before = shownWindows();
    testing::FenroProcess second(FENRO_BINARY, session_->display(), home_.path(), environment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    const auto settings = newWindow(before);
    ASSERT_TRUE(settings) << fenro_->log();
    expectSchemeLook("before-switch-settings-window", *settings);

    const bool dark = !GetParam().dark;
    portal_->changeColorScheme(dark ? 1 : 2);
    std::this_thread::sleep_for(700ms);
    expectLook("switched-settings-window", dark, *settings);

    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << fenro_->log();
    before = shownWindows();
    click(icon->first, icon->second, rightButton);
    const auto menu = newWindow(before);
    ASSERT_TRUE(menu) << "the tray menu opens\n" << fenro_->log();
    expectLook("switched-tray-menu", dark, *menu);
    pressEscape();
    ASSERT_TRUE(testing::eventually([&] { return !stillShown(*menu); }, 5s)) << "the menu closes";

    click(icon->first, icon->second, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return loggedFrame("control centre opened").has_value(); }, 5s)) << fenro_->log();
    const auto card = *loggedFrame("control centre opened");
    expectLook("switched-tray-card", dark, card[0], card[1], card[2], card[3]);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FenroColourSchemeOnXvfbTest,
                         ::testing::Values(Scheme{"dark", 1, true}, Scheme{"light", 2, false}),
                         [](const ::testing::TestParamInfo<Scheme>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
