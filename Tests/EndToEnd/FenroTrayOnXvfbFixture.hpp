#pragma once

// The status item's rows on Xvfb share these: the program under an XEmbed tray host (or with none),
// a new user's first start, and the tray menu picked from as a person does.
#include "FenroOnXvfbFixture.hpp"

#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ctime>

namespace morvane::onxvfb {

// A table row's test name: its name (which its screenshot takes) without the hyphens.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    }
};

// ---- The status item on a desktop with a tray, and without one -----------------------------------

// The program with its windows on the display (not offscreen) and, unless told otherwise, an
// XEmbed tray host in the top right corner, started before it.
class FenroWithATrayTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start(sessionOptions());
        ASSERT_TRUE(session_);
        if (withTray_) {
            ASSERT_GT(session_->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48",
                                               "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false",
                                               "--transparent", "false", "--tint", "0x333333"}),
                      0);
            ASSERT_TRUE(testing::eventually([&] { return windowTree().find("(\"panel\" \"trayer\")") != std::string::npos; }, 5s))
                << "the tray host is up";
        }
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }));
        fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
        beforeFenroStarts();
        startFenro();
    }
    // What a test puts on the desktop before the program starts.
    virtual void beforeFenroStarts() {}
    virtual X11TestSession::Options sessionOptions() { return {}; }
    // What an X client run on the session's display prints.
    std::string outputOf(const std::string& arguments) const {
        std::string out;
        const std::string command = "DISPLAY=" + session_->display() + " " + arguments + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    std::string windowTree() const { return outputOf("xwininfo -root -tree"); }
    // The mean brightness (0 to 1) of a part of a screenshot.
    double meanBrightness(const std::string& name, int x, int y, int w, int h) const {
        const std::string out = outputOf("convert " + (fs::current_path() / name).string() + " -crop " + std::to_string(w) + "x" +
                                         std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + " -format '%[fx:mean]' info:");
        return out.empty() ? 0 : std::atof(out.c_str());
    }
    // The root frames (x, y, w, h) of the program's windows of that WM_CLASS.
    std::vector<std::array<int, 4>> fenroWindows() const {
        std::vector<std::array<int, 4>> frames;
        std::istringstream lines(windowTree());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(\"fenro\" \"Fenro\")") == std::string::npos) continue;
            int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
            const auto at = line.find(")  ");
            if (at == std::string::npos) continue;
            if (std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) == 6) frames.push_back({ax, ay, w, h});
        }
        return frames;
    }
    // The root frames of the program's windows mapped now whose line in the tree has `mark` (the
    // program keeps more windows in the tree, hidden).
    std::vector<std::array<int, 4>> mappedWindows(const std::string& mark = "(\"fenro\" \"Fenro\")") const {
        std::vector<std::array<int, 4>> frames;
        std::istringstream lines(windowTree());
        for (std::string line; std::getline(lines, line);) {
            if (line.find(mark) == std::string::npos) continue;
            unsigned long id = 0;
            int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
            const auto at = line.find(")  ");
            if (std::sscanf(line.c_str(), " %lx", &id) != 1 || at == std::string::npos ||
                std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6)
                continue;
            if (outputOf("xwininfo -id " + std::to_string(id)).find("IsViewable") == std::string::npos) continue;
            frames.push_back({ax, ay, w, h});
        }
        return frames;
    }
    // The card's pop-up or window while it is mapped.
    std::optional<std::array<int, 4>> cardWindow() const {
        for (const auto& f : mappedWindows("\"Fenro\": (\"fenro\" \"Fenro\")"))
            if (f[2] >= 344 && f[2] <= 440 && f[3] >= 280 && f[3] <= 380) return f;
        return std::nullopt;
    }
    void screenshot(const std::string& name) const {
        const std::string command = "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / name).string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
    }
    // The program's icon embedded in the tray host, once it is there.
    std::optional<std::array<int, 4>> trayIcon() const {
        std::optional<std::array<int, 4>> icon;
        testing::eventually(
            [&] {
                for (const auto& f : fenroWindows())
                    if (f[2] <= 48 && f[3] <= 48 && f[0] >= 1232 && f[1] < 32) icon = f;
                return icon.has_value();
            },
            10s);
        return icon;
    }
    // A left click on the tray icon opens the card: its frame, once it has settled.
    std::optional<std::array<int, 4>> openCardFromTheIcon() {
        using namespace std::chrono_literals;
        const auto icon = trayIcon();
        if (!icon) return std::nullopt;
        click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
        if (!fenro_->waitForLog("control centre opened ", 5s)) return std::nullopt;
        const auto card = openedCard(1);
        std::this_thread::sleep_for(300ms);
        return card;
    }
    // The frame the last opening of the card logged.
    std::optional<std::array<int, 4>> openedCard(std::size_t nth) const {
        const std::string log = fenro_->log();
        std::size_t at = 0;
        std::optional<std::array<int, 4>> frame;
        for (std::size_t i = 0; i < nth; ++i) {
            at = log.find("control centre opened ", at);
            if (at == std::string::npos) return std::nullopt;
            std::array<int, 4> f{};
            std::sscanf(log.c_str() + at, "control centre opened x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]);
            frame = f;
            ++at;
        }
        return frame;
    }
    bool chordSince(std::size_t before) const {
        const auto presses = X11TestSession::linesStartingWith(client_, "key press");
        for (std::size_t i = before; i < presses.size(); ++i) {
            unsigned code = 0, sym = 0, state = 0;
            if (std::sscanf(presses[i].c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
                (state & controlMask))
                return true;
        }
        return false;
    }
    bool withTray_ = true;
};

// The settings window opens from the card's panel button, and again from a second start of the
// program, which hands its request to the first.
class FenroSettingsWindowTest : public FenroWithATrayTest {
protected:
    void SetUp() override {
        // A user who finished the quick-start guide: a second start opens the settings.
        if (guideFinished_) {
            platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
            ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
        }
        FenroWithATrayTest::SetUp();
    }
    bool guideFinished_ = true;
    bool settingsWindowShown() const {
        for (const auto& f : fenroWindows())
            if (f[2] == 1020 && f[3] == 680) return true;
        return false;
    }
    // Mapped windows only: a closed one is still in the tree, unmapped.
    std::string mapState() const { return outputOf("xwininfo -name 'Fenro - Preferences'"); }
    bool settingsWindowViewable() const { return settingsWindowShown() && mapState().find("IsViewable") != std::string::npos; }
};

// A new user: the first start opens the walkthrough over the desktop, a second start while it is
// unfinished brings it forward again, and once it was skipped the next start opens nothing.
class FenroNewUserTest : public FenroSettingsWindowTest {
protected:
    void SetUp() override {
        guideFinished_ = false;
        user_ = FenroProcess::User::newUser;
        FenroSettingsWindowTest::SetUp();
    }
    std::optional<std::array<int, 4>> walkthrough() const {
        if (outputOf("xwininfo -name 'Welcome to Fenro'").find("IsViewable") == std::string::npos) return std::nullopt;
        for (const auto& f : fenroWindows())
            if (f[2] == 820 && f[3] == 600) return f;
        return std::nullopt;
    }
    // A click on the walkthrough's step pill `index`: the pill row lies 60 below the window's top,
    // 28 in from its left.
    void clickPill(const std::array<int, 4>& frame, std::size_t index) {
        const auto pills = app::OnboardingFlow::pillFrames(frame[2] - 56);
        const auto& pill = pills[index];
        click(frame[0] + 28 + int(pill.origin.x + pill.size.width / 2), frame[1] + 60 + int(34 - pill.origin.y - pill.size.height / 2), leftButton);
    }
    void press(unsigned keysym) {
        const auto code = session_->keycodeOf(keysym);
        ASSERT_TRUE(code);
        session_->key(*code, true);
        session_->key(*code, false);
        session_->sync();
    }
};

// ---- The tray menu, picked from as a person does ------------------------------------------------

// The menu the program logged as shown: its frame and each item's row (menu coordinates).
struct ShownMenu {
    int x = 0, y = 0, w = 0, h = 0;
    struct Item {
        int y = 0, h = 0;
        bool enabled = true;
    };
    std::map<std::string, Item> items;
    // Where a person clicks the item, on the screen.
    std::pair<int, int> centre(const std::string& name) const {
        const auto& item = items.at(name);
        return {x + w / 2, y + item.y + item.h / 2};
    }
};

// The program under a tray host with a loopback stand-in for the update server that takes the
// connection and never answers (the update check waits on it, as on a slow network), and no
// check of its own at start (one was made just now), so the person's check is the one that runs.
class TrayMenuTest : public FenroWithATrayTest {
protected:
    void SetUp() override {
        silentServer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(silentServer_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(silentServer_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(silentServer_, 8), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(silentServer_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        fenroEnvironment_["https_proxy"] = proxy;
        fenroEnvironment_["HTTPS_PROXY"] = proxy;
        fenroEnvironment_["no_proxy"] = "";
        fenroEnvironment_["NO_PROXY"] = "";
        platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
        ASSERT_TRUE(defaults.setDouble(std::string(app::UpdateCheckManager::lastCheckTimeKey), double(std::time(nullptr))));
        FenroWithATrayTest::SetUp();
    }
    void TearDown() override {
        if (silentServer_ >= 0) ::close(silentServer_);
    }
    bool running() { return !fenro_->waitForExit(0ms); }
    std::size_t timesShown(const std::string& menu) const {
        const std::string log = fenro_->log(), line = "menu shown " + menu + " ";
        std::size_t n = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
    // The last opening of `menu` the program logged.
    std::optional<ShownMenu> lastShown(const std::string& menu) const {
        const std::string log = fenro_->log(), line = "menu shown " + menu + " ";
        const auto at = log.rfind(line);
        if (at == std::string::npos) return std::nullopt;
        std::istringstream fields(log.substr(at + line.size(), log.find('\n', at) - at - line.size()));
        ShownMenu shown;
        for (std::string field; fields >> field;) {
            const auto eq = field.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "x") shown.x = std::stoi(value);
            else if (key == "y") shown.y = std::stoi(value);
            else if (key == "w") shown.w = std::stoi(value);
            else if (key == "h") shown.h = std::stoi(value);
            else {
                ShownMenu::Item item;
                if (std::sscanf(value.c_str(), "%d+%d", &item.y, &item.h) != 2) continue;
                item.enabled = !value.ends_with(":off");
                shown.items[key] = item;
            }
        }
        return shown;
    }
    // A right click on the icon, as a person opens the menu.
    std::optional<ShownMenu> openMenu() {
        const auto icon = trayIcon();
        if (!icon) return std::nullopt;
        const auto before = timesShown("status_bar.menu");
        click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, rightButton);
        if (!testing::eventually([&] { return timesShown("status_bar.menu") > before; }, 5s)) return std::nullopt;
        std::this_thread::sleep_for(200ms);
        return lastShown("status_bar.menu");
    }
    void moveTo(int x, int y) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(60ms);
    }
    // Opens the menu and picks `item` with the pointer: in the Help submenu, the pointer rests on
    // its entry until the submenu opens, and goes across to it.
    ::testing::AssertionResult pick(const std::string& item) {
        const auto menu = openMenu();
        if (!menu) return ::testing::AssertionFailure() << "the menu did not open\n" << fenro_->log();
        if (menu->items.contains(item)) {
            if (!menu->items.at(item).enabled) return ::testing::AssertionFailure() << item << " is disabled";
            const auto [x, y] = menu->centre(item);
            moveTo(x, y);
            click(x, y, leftButton);
            return ::testing::AssertionSuccess();
        }
        const std::string help = "status_bar.menu.help";
        if (!menu->items.contains(help)) return ::testing::AssertionFailure() << "no " << item << " in the menu";
        const auto before = timesShown(help);
        const auto [hx, hy] = menu->centre(help);
        moveTo(hx, hy);
        if (!testing::eventually([&] { return timesShown(help) > before; }, 5s)) return ::testing::AssertionFailure() << "no submenu";
        std::this_thread::sleep_for(200ms);
        const auto sub = lastShown(help);
        if (!sub || !sub->items.contains(item)) return ::testing::AssertionFailure() << "no " << item << " in the submenu";
        const auto [x, y] = sub->centre(item);
        moveTo(x, hy);
        moveTo(x, y);
        click(x, y, leftButton);
        return ::testing::AssertionSuccess();
    }
    void escape() {
        session_->key(*session_->keycodeOf(0xff1b), true);
        session_->key(*session_->keycodeOf(0xff1b), false);
        session_->sync();
        std::this_thread::sleep_for(300ms);
    }
    std::string clipboard() const { return outputOf("xclip -selection clipboard -o"); }
    // The line of support info that begins with `key` ("co_resident_tools="), copied from the menu.
    std::string supportInfoLine(const std::string& key) {
        if (!pick("status_bar.menu.copy_diagnostics")) return "(no pick)";
        std::string line;
        testing::eventually(
            [&] {
                const std::string text = clipboard();
                const auto at = text.find(key);
                if (at == std::string::npos) return false;
                line = text.substr(at, text.find('\n', at) - at);
                return true;
            },
            5s);
        return line;
    }
    bool viewable(const std::string& title) const { return outputOf("xwininfo -name '" + title + "'").find("IsViewable") != std::string::npos; }
    // The program's toast near the top of the screen, drawn (not a black or empty window).
    bool toastDrawn(const std::string& name) {
        for (const auto& f : fenroWindows()) {
            if (f[1] != 20 || f[3] < 40 || f[3] > 120) continue;
            screenshot(name);
            return meanBrightness(name, f[0] + 10, f[1] + 8, f[2] - 20, f[3] - 16) > 0.3;
        }
        return false;
    }
    int silentServer_ = -1;
};

} // namespace morvane::onxvfb
