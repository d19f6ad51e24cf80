// What the real fenro learns from a person in real GTK applications of the desktop: mousepad, whose
// exported menu model names no accelerators (it sets them in code, as most applications do), and
// the toolkit's demo application, whose exported menus carry them. Shortcuts pressed there are
// counted for the command they run; every menu command picked with the mouse is counted once, as
// the command, never as the menu that was opened, also where the open menu reaches beyond the
// application's window; the Learned Shortcut Records window lists what was stored. With the
// desktop's accessibility off only what the applications export and keep is read: the demo's
// exported accelerators, mousepad's accelerator map file; nothing is recorded for what cannot be
// known. Nothing is learned from a password field (FileZilla's) or from fenro's own windows.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FenroAccessibleWindows;
using testing::X11TestSession;

constexpr unsigned leftButton = 1, rightButton = 3;
constexpr unsigned keysymControl = 0xffe3, keysymShift = 0xffe1, keysymEscape = 0xff1b, keysymDown = 0xff54, keysymReturn = 0xff0d;

bool installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Each row of a query, its columns joined by '|'.
std::vector<std::string> rowsOf(const fs::path& database, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

class LearningInRealApplicationsOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"mousepad", "gtk3-demo-application", "trayer"}) {
            if (!installed(program)) GTEST_SKIP() << program << " is not installed (scripts/setup --tests installs it)";
        }
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        // A tray host in the top right corner: the records open from the status menu.
        ASSERT_GT(x11->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                      "--tint", "0x333333"}),
                  0);
        bus = testing::AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        database = home.path() / "data" / "fenro" / "settings.sqlite3";
    }

    void startFenro(std::map<std::string, std::string> environment = {}) {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        config.profiles = {global};
        config.general.enableKeyboardShortcutLearning = true;
        config.general.enablePassiveClickCoach = true;
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        fenro = std::make_unique<testing::FenroProcess>(FENRO_BINARY, x11->display(), home.path(), environment);
        ASSERT_GT(fenro->pid(), 0);
        ASSERT_TRUE(fenro->waitForLog("listening=true")) << fenro->log();
    }

    std::string outputOf(const std::string& arguments) const {
        std::string out;
        const std::string command = "DISPLAY=" + x11->display() + " " + arguments + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    // The window's frame on the root (xwininfo's absolute position and size).
    std::optional<std::array<int, 4>> frameOf(xcb_window_t window) const {
        std::istringstream lines(outputOf("xwininfo -id " + std::to_string(window)));
        std::array<int, 4> frame{};
        int found = 0;
        for (std::string line; std::getline(lines, line);) {
            for (const auto& [label, index] : {std::pair{"Absolute upper-left X:", 0}, std::pair{"Absolute upper-left Y:", 1},
                                              std::pair{"Width:", 2}, std::pair{"Height:", 3}}) {
                if (const auto at = line.find(label); at != std::string::npos) {
                    frame[std::size_t(index)] = std::atoi(line.c_str() + at + std::strlen(label));
                    ++found;
                }
            }
        }
        if (found < 4) return std::nullopt;
        return frame;
    }
    // A click in the lower middle of the window brings it to the front.
    void bringToFront(const X11TestSession::Client& app) {
        const auto frame = frameOf(app.window);
        ASSERT_TRUE(frame);
        click((*frame)[0] + (*frame)[2] / 2, (*frame)[1] + (*frame)[3] * 3 / 4, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == app.window; }, 5s)) << "the application is in front";
    }
    void click(int x, int y, unsigned button) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(button, true);
        x11->sync();
        // A person holds a click a moment: the element under it is read while the menu is open.
        std::this_thread::sleep_for(60ms);
        x11->button(button, false);
        x11->sync();
    }
    void tap(unsigned keysym) {
        const auto key = x11->keycodeOf(keysym);
        ASSERT_TRUE(key);
        x11->key(*key, true);
        x11->key(*key, false);
        x11->sync();
    }
    // Control (and Shift) held, the key tapped, as a hand does.
    void chord(unsigned keysym, bool shift = false) {
        const auto control = x11->keycodeOf(keysymControl), withShift = x11->keycodeOf(keysymShift), key = x11->keycodeOf(keysym);
        ASSERT_TRUE(control && withShift && key);
        x11->key(*control, true);
        if (shift) x11->key(*withShift, true);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        x11->key(*key, true);
        x11->key(*key, false);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        if (shift) x11->key(*withShift, false);
        x11->key(*control, false);
        x11->sync();
        // The application's answer (a tab, a bar, a toggle) before the next press.
        std::this_thread::sleep_for(150ms);
    }

    // The observed count of each learned command, by its menu path as stored.
    std::map<std::string, int> learned() const {
        std::map<std::string, int> counts;
        for (const auto& row : rowsOf(database, "SELECT c.menu_path, SUM(u.observed_count) FROM shortcut_usage_daily u JOIN "
                                                "shortcut_command_catalog c ON c.app_id = u.app_id AND c.command_id = u.command_id "
                                                "WHERE u.source = 'keyboard_observed' GROUP BY c.menu_path")) {
            const auto bar = row.rfind('|');
            counts[row.substr(0, bar)] = std::atoi(row.c_str() + bar + 1);
        }
        return counts;
    }
    std::string describe(const std::map<std::string, int>& counts) const {
        std::string text;
        for (const auto& [path, count] : counts) text += path + "=" + std::to_string(count) + " ";
        return text;
    }
    // Presses the chord until its command is learned (the first press in an application whose
    // menus were never read only asks for them), then `presses` more, each one counted once.
    void learnByPressing(const std::string& path, unsigned keysym, bool shift, int presses, const std::function<void()>& after = {}) {
        const auto flush = std::chrono::milliseconds(int(ShortcutLearningStore::flushDelay * 1000)) + 2s;
        int first = 0;
        for (int attempt = 0; attempt < 6 && first == 0; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(chord(keysym, shift));
            if (after) after();
            testing::eventually([&] { return (first = learned()[path]) > 0; }, flush * testing::slowBuildFactor);
        }
        ASSERT_GT(first, 0) << path << " is learned\nlearned: " << describe(learned()) << "\n" << fenro->log();
        for (int i = 0; i < presses; ++i) {
            ASSERT_NO_FATAL_FAILURE(chord(keysym, shift));
            if (after) after();
        }
        EXPECT_TRUE(testing::eventually([&] { return learned()[path] >= first + presses; }, flush * testing::slowBuildFactor))
            << path << " counted once a press\nlearned: " << describe(learned());
        expected[path] = first + presses;
    }
    // Once everything else was waited for: every command counted as often as it was pressed,
    // and nothing else.
    void expectLearnedAsPressed() const {
        EXPECT_EQ(describe(learned()), describe(expected)) << "no press counted twice, no command nobody pressed";
    }

    // The clicks the click coach counted: title, shortcut, count, menu path.
    std::vector<std::string> clicked() const {
        return rowsOf(database, "SELECT title, shortcut_desc, click_count, menu_path FROM click_shortcut_mining ORDER BY title");
    }

    // A menu command picked with the mouse as a person picks it: the menu opened from the bar,
    // a pause over the open menu, the item clicked.
    // The menu opened from the bar with a click; where its title and the item are once shown.
    void openMenu(const FenroAccessibleWindows& items, const std::string& menu, const std::string& title,
                  std::optional<FenroAccessibleWindows::Found>& bar, std::optional<FenroAccessibleWindows::Found>& item) {
        bar = items.find(menu, "AXMenuBarItem");
        ASSERT_TRUE(bar) << menu << " on the menu bar";
        click(bar->centerX(), bar->centerY(), leftButton);
        ASSERT_TRUE(testing::eventually([&] { return (item = items.find(title, "AXMenuItem")).has_value(); }, 5s)) << title << " shown";
    }
    void pick(const FenroAccessibleWindows& items, const std::string& menu, const std::string& title) {
        std::optional<FenroAccessibleWindows::Found> bar, item;
        ASSERT_NO_FATAL_FAILURE(openMenu(items, menu, title, bar, item));
        std::this_thread::sleep_for(400ms);
        click(item->centerX(), item->centerY(), leftButton);
        std::this_thread::sleep_for(600ms);
    }
    // And as a person picks it with a glance at the menu first: the menu opened, a pause, the
    // pointer glided down into it and along to the item, a pause over the item, the click.
    void glidePick(const FenroAccessibleWindows& items, const std::string& menu, const std::string& title) {
        std::optional<FenroAccessibleWindows::Found> bar, item;
        ASSERT_NO_FATAL_FAILURE(openMenu(items, menu, title, bar, item));
        std::this_thread::sleep_for(300ms);
        for (int k = 1; k <= 8; ++k) {
            x11->moveTo(k <= 4 ? bar->centerX() : bar->centerX() + (item->centerX() - bar->centerX()) * (k - 4) / 4,
                        k <= 4 ? bar->centerY() + (item->centerY() - bar->centerY()) * k / 4 : item->centerY());
            x11->sync();
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(300ms);
        click(item->centerX(), item->centerY(), leftButton);
        std::this_thread::sleep_for(500ms);
    }
    // The same picked in one stroke: pressed on the menu's title, dragged down into the open menu
    // and along to the item, released there.
    void dragPick(const FenroAccessibleWindows& items, const std::string& menu, const std::string& title) {
        const auto bar = items.find(menu, "AXMenuBarItem");
        ASSERT_TRUE(bar) << menu << " on the menu bar";
        x11->moveTo(bar->centerX(), bar->centerY());
        x11->sync();
        x11->button(leftButton, true);
        x11->sync();
        std::optional<FenroAccessibleWindows::Found> item;
        ASSERT_TRUE(testing::eventually([&] { return (item = items.find(title, "AXMenuItem")).has_value(); }, 5s)) << title << " shown";
        std::this_thread::sleep_for(150ms);
        for (int k = 1; k <= 5; ++k) {
            x11->moveTo(bar->centerX(), bar->centerY() + (item->centerY() - bar->centerY()) * k / 5);
            x11->sync();
            std::this_thread::sleep_for(30ms);
        }
        for (int k = 1; k <= 5; ++k) {
            x11->moveTo(bar->centerX() + (item->centerX() - bar->centerX()) * k / 5, item->centerY());
            x11->sync();
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(200ms);
        x11->button(leftButton, false);
        x11->sync();
        std::this_thread::sleep_for(600ms);
    }
    // Waits until each title's row reads as expected ("title|shortcut|count|path"), then checks
    // that nothing more came and that no menu's title was counted.
    bool clickedAsPicked(const std::map<std::string, std::string>& expectedRows) {
        const auto rowOf = [&](const std::string& title) {
            for (const auto& row : clicked())
                if (row.starts_with(title + "|")) return row;
            return std::string();
        };
        const auto all = [&] { return std::ranges::all_of(expectedRows, [&](const auto& e) { return rowOf(e.first) == e.second; }); };
        testing::eventually(all, 10s * testing::slowBuildFactor);
        // A pick counted late or twice would show by now.
        std::this_thread::sleep_for(1500ms);
        bool ok = true;
        for (const auto& [title, row] : expectedRows) {
            EXPECT_EQ(rowOf(title), row) << "every pick counted once, as the command, with its shortcut and path\n"
                                         << ::testing::PrintToString(clicked()) << "\n" << fenro->log();
            ok = ok && rowOf(title) == row;
        }
        for (const auto& row : clicked()) {
            for (const char* menu : {"Search|", "Preferences|", "File|", "Edit|"}) {
                EXPECT_FALSE(row.starts_with(menu)) << "the menu's title is no command: " << row;
                ok = ok && !row.starts_with(menu);
            }
        }
        return ok;
    }

    // The program's icon embedded in the tray host.
    std::optional<std::array<int, 4>> trayIcon() const {
        std::optional<std::array<int, 4>> icon;
        testing::eventually(
            [&] {
                std::istringstream lines(outputOf("xwininfo -root -tree"));
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("(\"fenro\" \"Fenro\")") == std::string::npos) continue;
                    const auto at = line.find(")  ");
                    int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
                    if (at == std::string::npos || std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6) continue;
                    if (w <= 48 && h <= 48 && ax >= 1232 && ay < 32) icon = std::array<int, 4>{ax, ay, w, h};
                }
                return icon.has_value();
            },
            10s);
        return icon;
    }
    // Opens Learned Shortcut Records from the status menu (walked with the keyboard: the
    // listening status, Preferences, Manage Gestures, Add Stroke From Next Click, the records)
    // and answers the row titles it shows.
    std::vector<std::string> recordsWindowRows() {
        const auto icon = trayIcon();
        if (!icon) {
            ADD_FAILURE() << "no tray icon\n" << fenro->log();
            return {};
        }
        FenroAccessibleWindows windows(x11->display(), fenro->pid());
        std::vector<std::string> titles;
        for (int attempt = 0; attempt < 3 && titles.empty(); ++attempt) {
            click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, rightButton);
            std::this_thread::sleep_for(500ms * testing::slowBuildFactor);
            for (int i = 0; i < 5; ++i) {
                tap(keysymDown);
                std::this_thread::sleep_for(60ms);
            }
            tap(keysymReturn);
            testing::eventually(
                [&] {
                    titles.clear();
                    for (const auto& title : windows.windowTitles()) {
                        if (title.find("Learned Shortcut Records") == std::string::npos) continue;
                        // A row's title reads "Find  ·  Mousepad".
                        for (const auto& text : windows.shownTitles()) {
                            if (text.find("  ·  ") != std::string::npos) titles.push_back(text);
                        }
                    }
                    return !titles.empty();
                },
                8s * testing::slowBuildFactor);
        }
        if (titles.empty()) {
            std::string all;
            for (const auto& t : windows.windowTitles()) all += "[" + t + "] ";
            for (const auto& t : windows.shownTitles()) all += "<" + t + "> ";
            ADD_FAILURE() << "the records window shows no rows: " << all << " create=" << windows.findAll("Make Gesture", "AXButton").size();
        }
        const std::string command = "DISPLAY=" + x11->display() + " import -window root " +
                                    (fs::current_path() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png")).string() +
                                    " 2>/dev/null";
        (void)std::system(command.c_str());
        return titles;
    }

    testing::TemporaryDirectory home;
    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<testing::AtSpiTestSession> bus;
    fs::path database;
    std::unique_ptr<testing::FenroProcess> fenro;
    std::map<std::string, int> expected;
};
using LearningInRealApplicationsOnXvfbTest = LearningInRealApplicationsOnXvfb;

bool hasRow(const std::vector<std::string>& rows, const std::string& prefix) {
    return std::ranges::any_of(rows, [&](const std::string& row) { return row.starts_with(prefix); });
}

TEST_F(LearningInRealApplicationsOnXvfbTest, WithAccessibilityOnShortcutsAndPickedMenuCommandsAreLearnedAsTheCommands) {
    const auto mousepad = bus->launchApplication({"mousepad"});
    ASSERT_NE(mousepad.window, 0u) << X11TestSession::lines(mousepad).size();
    ASSERT_NO_FATAL_FAILURE(startFenro());

    // Shortcuts pressed in mousepad: its exported menus name none, its menu items on the
    // accessibility bus carry them ("f;<Alt>s:f;<Primary>f").
    ASSERT_NO_FATAL_FAILURE(bringToFront(mousepad));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"Search\",\"Find\"]", 'f', false, 3, [&] { tap(keysymEscape); }));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"File\",\"New\"]", 'n', false, 2));

    // Search › Find (three times clicked, twice dragged to) and Search › Highlight All picked with
    // the mouse, where the accessibility bus says they are: every pick counted once, as the command.
    FenroAccessibleWindows items(x11->display(), mousepad.pid);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(pick(items, "Search", "Find"));
        tap(keysymEscape);
    }
    // Twice more in one stroke each: the application closes the menu as it takes the release.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(dragPick(items, "Search", "Find"));
        tap(keysymEscape);
    }
    ASSERT_NO_FATAL_FAILURE(pick(items, "Search", "Highlight All"));
    EXPECT_TRUE(clickedAsPicked({{"Find", "Find|Ctrl+F|5|Search>Find"}, {"Highlight All", "Highlight All||1|Search>Highlight All"}}));

    // The toolkit's demo exports its accelerators (Ctrl+Shift+B for Preferences › Bold).
    const auto demo = bus->launchApplication({"gtk3-demo-application"});
    ASSERT_NE(demo.window, 0u);
    ASSERT_NO_FATAL_FAILURE(bringToFront(demo));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"Preferences\",\"Bold\"]", 'b', true, 2));
    // And its picks: Preferences › Bold three times.
    FenroAccessibleWindows demoItems(x11->display(), demo.pid);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(pick(demoItems, "Preferences", "Bold"));
    EXPECT_TRUE(clickedAsPicked({{"Find", "Find|Ctrl+F|5|Search>Find"}, {"Bold", "Bold|Ctrl+Shift+B|3|Preferences>Bold"}}));

    const auto rows = rowsOf(database, "SELECT DISTINCT app_id FROM shortcut_command_catalog");
    EXPECT_EQ(rows.size(), 2u) << "each application under its own identifier: " << ::testing::PrintToString(rows);

    const auto shown = recordsWindowRows();
    EXPECT_TRUE(hasRow(shown, "Find  ·  ")) << ::testing::PrintToString(shown) << "\n" << fenro->log();
    EXPECT_TRUE(hasRow(shown, "New  ·  ")) << ::testing::PrintToString(shown);
    EXPECT_TRUE(hasRow(shown, "Bold  ·  ")) << ::testing::PrintToString(shown);
    EXPECT_FALSE(hasRow(shown, "Search  ·  ")) << "no menu title is a record: " << ::testing::PrintToString(shown);
    expectLearnedAsPressed();
}

// Menu commands picked in mousepad as a person picks them, and its toolbar's New button clicked six
// times: every pick counted as the command picked, every click once, also where every click's
// read begins late (as behind other reads on a loaded machine), after the menu has closed.
class LearningPicksInMousepadOnXvfbTest : public LearningInRealApplicationsOnXvfb, public ::testing::WithParamInterface<int> {};

TEST_P(LearningPicksInMousepadOnXvfbTest, EveryPickAndEveryToolbarClickIsCountedAsWhatWasPressed) {
    const auto mousepad = bus->launchApplication({"mousepad"});
    ASSERT_NE(mousepad.window, 0u);
    std::map<std::string, std::string> environment;
    if (GetParam() > 0) environment["FENRO_TEST_PASSIVE_READ_DELAY_MS"] = std::to_string(GetParam());
    ASSERT_NO_FATAL_FAILURE(startFenro(environment));
    ASSERT_NO_FATAL_FAILURE(bringToFront(mousepad));
    FenroAccessibleWindows items(x11->display(), mousepad.pid);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(glidePick(items, "File", "New"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(glidePick(items, "Search", "Find"));
        tap(keysymEscape);
    }
    ASSERT_NO_FATAL_FAILURE(glidePick(items, "Search", "Highlight All"));
    EXPECT_TRUE(clickedAsPicked({{"New", "New|Ctrl+N|3|File>New"},
                                 {"Find", "Find|Ctrl+F|3|Search>Find"},
                                 {"Highlight All", "Highlight All||1|Search>Highlight All"}}));
    // The toolbar shown (View › Toolbar) and its New button clicked six times at a person's pace:
    // the same command as File › New, counted in its row once a click.
    ASSERT_NO_FATAL_FAILURE(glidePick(items, "View", "Toolbar"));
    std::optional<FenroAccessibleWindows::Found> toolbarNew;
    ASSERT_TRUE(testing::eventually([&] { return (toolbarNew = items.find("New", "AXButton")).has_value() && toolbarNew->centerX() > 0; }, 5s))
        << "the toolbar's New shown";
    for (int i = 0; i < 6; ++i) {
        click(toolbarNew->centerX(), toolbarNew->centerY(), leftButton);
        std::this_thread::sleep_for(400ms);
    }
    // The button names no shortcut of its own: it is counted with File › New's Ctrl+N where the
    // application's menus were read by then, else in a row of its own.
    const auto newClicks = [&] {
        const auto rows = rowsOf(database, "SELECT SUM(click_count) FROM click_shortcut_mining WHERE title = 'New'");
        return rows.empty() ? 0 : std::atoi(rows.front().c_str());
    };
    testing::eventually([&] { return newClicks() >= 9; }, 10s * testing::slowBuildFactor);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(newClicks(), 9) << "three picks and six clicks, each once\n" << ::testing::PrintToString(clicked()) << "\n" << fenro->log();
    EXPECT_TRUE(hasRow(clicked(), "New|Ctrl+N|")) << ::testing::PrintToString(clicked());
}

INSTANTIATE_TEST_SUITE_P(ReadDelays, LearningPicksInMousepadOnXvfbTest, ::testing::Values(0, 1200),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "ReadsThatBeginLate" : "ReadsAtOnce"; });

TEST_F(LearningInRealApplicationsOnXvfbTest, WithAccessibilityOffExportedAndKeptShortcutsAreLearnedAndNothingIsGuessed) {
    // Mousepad names its accelerators on the accessibility bus and in the accelerator map it
    // writes as it quits (its configuration folder's accels.scm): a person who used it before
    // has that file. It runs here with the same configuration folder as fenro.
    {
        const auto first = bus->launchApplication({"mousepad"}, true, home.path());
        ASSERT_NE(first.window, 0u);
        x11->closeWindow(first.window);
        ASSERT_TRUE(testing::eventually([&] { return fs::exists(home.path() / "config" / "Mousepad" / "accels.scm"); }, 10s))
            << "mousepad keeps its accelerators as it quits";
        // Gone (or only its exit status left): a second start is a process of its own.
        ASSERT_TRUE(testing::eventually(
            [&] {
                std::ifstream stat("/proc/" + std::to_string(first.pid) + "/stat");
                std::string pid, name, state;
                return !(stat >> pid >> name >> state) || state == "Z";
            },
            10s));
    }
    const auto mousepad = bus->launchApplication({"mousepad"}, true, home.path());
    ASSERT_NE(mousepad.window, 0u);
    const auto demo = bus->launchApplication({"gtk3-demo-application"});
    ASSERT_NE(demo.window, 0u);
    // Where mousepad's Search menu and its Find are, read while the bus is still on.
    std::optional<FenroAccessibleWindows::Found> search, find;
    {
        FenroAccessibleWindows items(x11->display(), mousepad.pid);
        ASSERT_TRUE(testing::eventually([&] { return (search = items.find("Search", "AXMenuBarItem")).has_value(); }, 5s));
        click(search->centerX(), search->centerY(), leftButton);
        ASSERT_TRUE(testing::eventually([&] { return (find = items.find("Find", "AXMenuItem")).has_value(); }, 5s));
        tap(keysymEscape);
    }
    ASSERT_TRUE(bus->setEnabled(false));
    ASSERT_NO_FATAL_FAILURE(startFenro());

    // Mousepad's exported menus name the actions (win.search.find), its accelerator map their
    // shortcuts: its presses are learned as the commands.
    ASSERT_NO_FATAL_FAILURE(bringToFront(mousepad));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"Search\",\"Find\"]", 'f', false, 3, [&] { tap(keysymEscape); }));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"File\",\"New\"]", 'n', false, 2));
    // Its picks cannot be read without the bus (nothing tells which item is under the pointer),
    // and none is made up.
    for (int i = 0; i < 2; ++i) {
        click(search->centerX(), search->centerY(), leftButton);
        std::this_thread::sleep_for(500ms);
        click(find->centerX(), find->centerY(), leftButton);
        std::this_thread::sleep_for(400ms);
        tap(keysymEscape);
    }

    // The demo's exported menus carry its accelerators: Ctrl+Shift+B is Preferences › Bold. Its
    // presses are stored after mousepad's, so what mousepad's picks would have left is stored by then.
    ASSERT_NO_FATAL_FAILURE(bringToFront(demo));
    ASSERT_NO_FATAL_FAILURE(learnByPressing("[\"Preferences\",\"Bold\"]", 'b', true, 2));
    expectLearnedAsPressed();
    for (const auto& row : clicked()) {
        EXPECT_FALSE(row.starts_with("Search|")) << "the menu's title is no command: " << row;
        EXPECT_EQ(row.find("Ctrl+"), std::string::npos) << "no shortcut the desktop did not tell: " << row;
    }

    // The records, read once the bus is on again for this test's own reading.
    ASSERT_TRUE(bus->setEnabled(true));
    const auto shown = recordsWindowRows();
    EXPECT_TRUE(hasRow(shown, "Find  ·  ")) << ::testing::PrintToString(shown) << "\n" << fenro->log();
    EXPECT_TRUE(hasRow(shown, "Bold  ·  ")) << ::testing::PrintToString(shown);
    EXPECT_FALSE(hasRow(shown, "Search  ·  ")) << ::testing::PrintToString(shown);
}

// A shortcut pressed while a password field has the keyboard is not learned, nor one pressed in
// fenro's own settings window; the same shortcut in the application's plain text field is. The
// application is FileZilla: its menus carry their accelerators on the accessibility bus, and its
// main window has a Host field and a Password field side by side.
TEST_F(LearningInRealApplicationsOnXvfbTest, ShortcutsPressedInAPasswordFieldOrInFenrosOwnWindowAreNotLearned) {
    if (!installed("filezilla")) GTEST_SKIP() << "filezilla is not installed (scripts/setup --tests installs it)";
    const auto filezilla = bus->launchApplication({"filezilla"});
    ASSERT_NE(filezilla.pid, 0);
    FenroAccessibleWindows items(x11->display(), filezilla.pid);
    // Its first start greets with a dialog.
    std::optional<FenroAccessibleWindows::Found> host, password;
    const auto fields = [&] {
        const auto hostLabel = items.find("Host:"), passwordLabel = items.find("Password:");
        if (!hostLabel || !passwordLabel) return false;
        // Each field lies right of its label.
        host = hostLabel;
        host->frame.origin.x = hostLabel->frame.maxX() + 30;
        host->frame.size.width = 0;
        password = passwordLabel;
        password->frame.origin.x = passwordLabel->frame.maxX() + 30;
        password->frame.size.width = 0;
        return true;
    };
    ASSERT_TRUE(testing::eventually(
        [&] {
            if (const auto ok = items.find("OK", "AXButton", "Welcome to FileZilla")) click(ok->centerX(), ok->centerY(), leftButton);
            return fields() && !items.find("OK", "AXButton", "Welcome to FileZilla");
        },
        20s))
        << ::testing::PrintToString(items.windowTitles());
    ASSERT_NO_FATAL_FAILURE(startFenro());

    // Transfer › Preserve timestamps of transferred files (Ctrl+U), pressed in the Host field.
    const std::string preserve = "[\"Transfer\",\"Preserve timestamps of transferred files\"]";
    click(host->centerX(), host->centerY(), leftButton);
    ASSERT_NO_FATAL_FAILURE(learnByPressing(preserve, 'u', false, 2));
    // In the Password field: not learned.
    click(password->centerX(), password->centerY(), leftButton);
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(chord('u'));

    // In fenro's own settings window (opened by starting the program again): not learned, under
    // no application.
    {
        testing::FenroProcess second(FENRO_BINARY, x11->display(), home.path(),
                                     {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}, {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over";
    }
    FenroAccessibleWindows own(x11->display(), fenro->pid());
    std::optional<platform::Rect> settings;
    ASSERT_TRUE(testing::eventually([&] { return (settings = own.windowFrame("Fenro - Preferences")).has_value(); }, 10s))
        << ::testing::PrintToString(own.windowTitles());
    click(int(settings->origin.x + settings->size.width / 2), int(settings->origin.y + 12), leftButton);
    std::this_thread::sleep_for(500ms);
    for (const unsigned key : {unsigned('u'), unsigned('f'), unsigned('n')}) ASSERT_NO_FATAL_FAILURE(chord(key));

    // Back in the Host field the shortcut is learned again; the presses before it were stored
    // by then.
    click(host->centerX(), host->centerY(), leftButton);
    std::this_thread::sleep_for(500ms);
    const int before = learned()[preserve];
    ASSERT_NO_FATAL_FAILURE(chord('u'));
    EXPECT_TRUE(testing::eventually([&] { return learned()[preserve] == before + 1; },
                                    std::chrono::milliseconds(int(ShortcutLearningStore::flushDelay * 1000)) + 3s))
        << describe(learned());
    expected[preserve] = before + 1;
    expectLearnedAsPressed();
    const auto apps = rowsOf(database, "SELECT DISTINCT app_id FROM shortcut_command_catalog");
    EXPECT_EQ(apps.size(), 1u) << "only FileZilla's commands: " << ::testing::PrintToString(apps);
}

} // namespace
} // namespace morvane
