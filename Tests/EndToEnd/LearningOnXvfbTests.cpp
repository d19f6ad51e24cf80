// What the real fenro learns from a person in the GTK fixture's editor. On a desktop that reports
// accessibility off, menu shortcuts pressed there are matched against the menus it exports on the
// session bus and recorded, and clicks in its window (its title bar's top-left, a button) record no
// window command nobody used. With accessibility on, a menu item clicked is read from the
// accessibility bus as the item it is, with its shortcut, and counted, never as the button its
// pop-up lies over.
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
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr unsigned leftButton = 1;
constexpr unsigned keysymControl = 0xffe3, keysymN = 0x6e, keysymEscape = 0xff1b;

// Each row of a query, its columns joined by '|'.
std::vector<std::string> rowsOf(const fs::path& database, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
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

// The editor on the accessibility bus (reporting `accessibility` on or off) and fenro with shortcut
// learning and the click coach on, over a Global profile alone.
class LearningOnXvfb : public ::testing::Test {
protected:
    void start(bool accessibility, std::map<std::string, std::string> environment = {}) {
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        bus = testing::AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        fixture = bus->launchFixture("Editor", 100, 120, 520, 360);
        ASSERT_NE(fixture.window, 0u);
        if (!accessibility) {
            ASSERT_TRUE(bus->setEnabled(false));
        }
        database = home.path() / "data" / "fenro" / "settings.sqlite3";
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
        fenro = std::make_unique<testing::FenroProcess>(FENRO_BINARY, x11->display(), home.path(), environment);
        ASSERT_GT(fenro->pid(), 0);
        ASSERT_TRUE(fenro->waitForLog("listening=true")) << fenro->log();
        // A click in the window's empty lower part brings it to the front.
        click(300, 420);
        ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s));
    }
    // A click held 40 ms; `after` milliseconds of rest follow it.
    void click(int x, int y, int after = 300) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(leftButton, true);
        x11->sync();
        std::this_thread::sleep_for(40ms);
        x11->button(leftButton, false);
        x11->sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
    }
    void tap(unsigned keysym) {
        const auto key = x11->keycodeOf(keysym);
        ASSERT_TRUE(key);
        x11->key(*key, true);
        x11->key(*key, false);
        x11->sync();
    }
    std::size_t linesReading(const std::string& text) const {
        const auto lines = X11TestSession::lines(fixture);
        return std::size_t(std::count(lines.begin(), lines.end(), text));
    }
    std::size_t newActions() const { return linesReading("action new"); }
    // Title, shortcut and count of every counted click.
    std::vector<std::string> counted() const { return rowsOf(database, "SELECT title, shortcut_desc, click_count FROM click_shortcut_mining ORDER BY title"); }

    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<testing::AtSpiTestSession> bus;
    X11TestSession::Client fixture;
    testing::TemporaryDirectory home;
    fs::path database;
    std::unique_ptr<testing::FenroProcess> fenro;
};
using LearningWithAccessibilityOffOnXvfbTest = LearningOnXvfb;
using LearningMenuClicksOnXvfbTest = LearningOnXvfb;

TEST_F(LearningWithAccessibilityOffOnXvfbTest, PressedMenuShortcutsAreLearnedAndClicksRecordNothingNobodyDid) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    const auto control = x11->keycodeOf(keysymControl);
    ASSERT_TRUE(control);
    for (int press = 1; press <= 5; ++press) {
        const std::size_t before = newActions();
        x11->key(*control, true);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        ASSERT_NO_FATAL_FAILURE(tap(keysymN));
        std::this_thread::sleep_for(20ms);
        x11->key(*control, false);
        x11->sync();
        ASSERT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s)) << "the fixture ran New\n" << fenro->log();
        std::this_thread::sleep_for(600ms);
    }
    // The menu bar's File (at the window's top-left, where another system keeps its window
    // buttons), closed again, and the Apply button.
    const auto frameTop = 120;
    click(130, frameTop + 12);
    click(130, frameTop + 12);
    ASSERT_NO_FATAL_FAILURE(tap(keysymEscape));
    std::this_thread::sleep_for(300ms);
    click(150, frameTop + 12);
    ASSERT_NO_FATAL_FAILURE(tap(keysymEscape));
    std::this_thread::sleep_for(300ms);
    click(125, frameTop + 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(ShortcutLearningStore::flushDelay * 1000) + 1500));

    std::vector<std::string> learned;
    ASSERT_TRUE(testing::eventually(
        [&] {
            learned = rowsOf(database, "SELECT c.menu_path, u.observed_count FROM shortcut_usage_daily u JOIN shortcut_command_catalog c "
                                       "ON c.app_id = u.app_id AND c.command_id = u.command_id");
            return !learned.empty();
        },
        8s))
        << "a learned File › New\n" << fenro->log();
    EXPECT_NE(learned.front().find("New"), std::string::npos) << learned.front();
    const auto clicks = rowsOf(database, "SELECT title, shortcut_source FROM click_shortcut_mining");
    for (const auto& row : clicks) {
        EXPECT_EQ(row.find("inferredTrafficLight"), std::string::npos) << "a window command nobody used: " << row;
        EXPECT_EQ(row.find("Maximize"), std::string::npos) << row;
    }
}

TEST_F(LearningMenuClicksOnXvfbTest, AClickedMenuItemIsCountedWithItsShortcutNotAsTheButtonBelowIt) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    // Below the frame's title bar, the menu bar's File; New, the first item of its pop-up, lies
    // over the Apply button.
    const int menuBarY = 152;
    for (int choice = 1; choice <= 3; ++choice) {
        const std::size_t before = newActions();
        click(120, menuBarY);
        // A person's pause before the choice: the menu is read while it is open, and a read
        // still queued behind the opening click's comes after the menu has closed.
        std::this_thread::sleep_for(500ms);
        click(140, menuBarY + 32);
        ASSERT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s)) << "the fixture ran New\n" << fenro->log();
        std::this_thread::sleep_for(600ms);
    }
    // The menu item, with its shortcut, once per choice; never the button its pop-up lay over.
    std::vector<std::string> counted;
    const auto rowOf = [&](const std::string& title) {
        return std::ranges::find_if(counted, [&](const std::string& row) { return row.starts_with(title + "|"); });
    };
    ASSERT_TRUE(testing::eventually(
        [&] {
            counted = rowsOf(database, "SELECT title, shortcut_desc, click_count FROM click_shortcut_mining");
            return rowOf("New") != counted.end();
        },
        8s))
        << "File › New counted\n" << ::testing::PrintToString(counted) << "\n" << fenro->log();
    EXPECT_TRUE(rowOf("New")->ends_with("N|3")) << *rowOf("New");
    EXPECT_EQ(rowOf("Apply"), counted.end()) << "a button nobody clicked: " << ::testing::PrintToString(counted);
}

// How a person picks File › New: the menu opened with a click on its title and, once it shows, a
// pause, a glide down to the item, a pause over it, the click. `readDelayMs` makes every click's read begin that much
// later (as behind other reads on a loaded machine): by then the release has closed the menu and
// the Apply button lies under the point.
struct MenuPickPace {
    const char* name;
    int pauseAfterOpeningMs;
    int pauseOverItemMs;
    int readDelayMs;
};

void PrintTo(const MenuPickPace& pace, std::ostream* out) { *out << pace.name; }

class LearningMenuPicksOnXvfbTest : public LearningOnXvfb, public ::testing::WithParamInterface<MenuPickPace> {
protected:
    // The Apply button, below the menu bar (File › New's pop-up lies over it).
    static constexpr int applyX = 130, applyY = 190;
    // Down into the open menu, then along to the item (along the menu bar the pointer would open
    // the next menu).
    void glideTo(int fromX, int fromY, int toX, int toY) {
        for (int k = 1; k <= 8; ++k) {
            x11->moveTo(k <= 4 ? fromX : fromX + (toX - fromX) * (k - 4) / 4, k <= 4 ? fromY + (toY - fromY) * k / 4 : toY);
            x11->sync();
            std::this_thread::sleep_for(15ms);
        }
    }
    void pickNew(const MenuPickPace& pace) {
        const int menuBarY = 152;
        const std::size_t before = newActions();
        const auto opened = std::chrono::steady_clock::now();
        click(120, menuBarY, 0);
        // Shown: the item is where the accessibility bus says it is.
        testing::FenroAccessibleWindows items(x11->display(), fixture.pid);
        std::optional<testing::FenroAccessibleWindows::Found> item;
        ASSERT_TRUE(testing::eventually([&] { return (item = items.find("New", "AXMenuItem")).has_value(); }, 5s)) << "File › New shown";
        std::this_thread::sleep_for(std::chrono::milliseconds(pace.pauseAfterOpeningMs));
        glideTo(120, menuBarY, item->centerX(), item->centerY());
        std::this_thread::sleep_for(std::chrono::milliseconds(pace.pauseOverItemMs));
        // The toolkit takes a release in the first half second after the press that opened the
        // menu for that press's own: the earliest pick is just after.
        std::this_thread::sleep_until(opened + 520ms);
        click(item->centerX(), item->centerY(), 0);
        ASSERT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s)) << "the fixture ran New\n" << fenro->log();
        std::this_thread::sleep_for(400ms);
    }
};

TEST_P(LearningMenuPicksOnXvfbTest, EveryPickIsCountedAsTheItemPressedAndEveryButtonClickOnce) {
    const auto pace = GetParam();
    std::map<std::string, std::string> environment;
    if (pace.readDelayMs > 0) environment["FENRO_TEST_PASSIVE_READ_DELAY_MS"] = std::to_string(pace.readDelayMs);
    ASSERT_NO_FATAL_FAILURE(start(true, environment));
    for (int choice = 1; choice <= 3; ++choice) ASSERT_NO_FATAL_FAILURE(pickNew(pace));
    // The Apply button (below the frame's title bar and the menu bar) clicked six times at a
    // person's pace.
    const std::size_t applied = linesReading("clicked Apply");
    for (int i = 0; i < 6; ++i) {
        click(applyX, applyY, 0);
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(testing::eventually([&] { return linesReading("clicked Apply") == applied + 6; }, 5s))
        << ::testing::PrintToString(X11TestSession::lines(fixture));
    const std::vector<std::string> expected{"Apply||6", "New|Ctrl+N|3"};
    testing::eventually([&] { return counted() == expected; }, 10s + std::chrono::milliseconds(pace.readDelayMs * 10));
    // A click counted late or twice would show by now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(counted(), expected) << "each pick as the item pressed, each click once\n" << fenro->log();
}

INSTANTIATE_TEST_SUITE_P(Paces, LearningMenuPicksOnXvfbTest,
                         ::testing::Values(MenuPickPace{"AtAPersonsPace", 300, 300, 0}, MenuPickPace{"RightAfterTheMenuOpens", 0, 0, 0},
                                           MenuPickPace{"WithReadsThatBeginLate", 300, 300, 1200},
                                           MenuPickPace{"RightAfterTheMenuOpensWithReadsThatBeginLate", 0, 0, 1200}),
                         [](const ::testing::TestParamInfo<MenuPickPace>& info) { return std::string(info.param.name); });

// The frame openbox draws around a window, in root coordinates: the window's area grown by the
// frame extents it reports.
struct DrawnFrame {
    int left = 0, top = 0, right = 0;
};
std::optional<DrawnFrame> drawnFrame(xcb_connection_t* c, xcb_window_t window) {
    const char* name = "_NET_FRAME_EXTENTS";
    auto* interned = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!interned) return std::nullopt;
    auto* extents = xcb_get_property_reply(c, xcb_get_property(c, 0, window, interned->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::free(interned);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
    std::optional<DrawnFrame> frame;
    if (extents && geometry && origin && xcb_get_property_value_length(extents) == 16) {
        const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
        frame = DrawnFrame{origin->dst_x - int(e[0]), origin->dst_y - int(e[2]), origin->dst_x + geometry->width + int(e[1])};
    }
    std::free(extents);
    std::free(geometry);
    std::free(origin);
    return frame;
}

// How long a click on a window button is held: a person's click, or a program's or a touchpad's
// tap, whose press and release come together.
struct ButtonClickPace {
    const char* name;
    int heldMs;
};

void PrintTo(const ButtonClickPace& pace, std::ostream* out) { *out << pace.name; }

class LearningWindowButtonsOnXvfbTest : public LearningOnXvfb, public ::testing::WithParamInterface<ButtonClickPace> {
protected:
    // A click at `fromRight` pixel columns in from the frame's right edge, in the middle of openbox's
    // stock title bar.
    void clickButton(double fromRight) {
        const auto frame = drawnFrame(x11->user(), fixture.window);
        ASSERT_TRUE(frame);
        x11->moveTo(int(frame->right - fromRight), frame->top + 9);
        x11->sync();
        std::this_thread::sleep_for(200ms);
        x11->button(leftButton, true);
        if (GetParam().heldMs > 0) {
            x11->sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().heldMs));
        }
        x11->button(leftButton, false);
        x11->sync();
    }
};

// openbox acts on the release of a click on its maximize or close button: the window grows or
// goes before a read begun at the release can look at it. Each click is read from the window as
// it was at the press, at either pace.
TEST_P(LearningWindowButtonsOnXvfbTest, AClickOnOpenboxsMaximizeOrCloseIsCountedAsThatCommand) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    const auto initial = drawnFrame(x11->user(), fixture.window);
    ASSERT_TRUE(initial);
    ASSERT_NO_FATAL_FAILURE(clickButton(27.5));
    ASSERT_TRUE(testing::eventually([&] {
        const auto now = drawnFrame(x11->user(), fixture.window);
        return now && now->right - now->left > initial->right - initial->left;
    }, 5s)) << "openbox maximized the window";
    std::this_thread::sleep_for(600ms);
    ASSERT_NO_FATAL_FAILURE(clickButton(11.5));
    const auto counts = [&] { return rowsOf(database, "SELECT title, click_count FROM click_shortcut_mining ORDER BY title"); };
    const auto has = [&](const std::vector<std::string>& rows, const std::string& word) {
        return std::ranges::any_of(rows, [&](const std::string& row) { return row.find(word) != std::string::npos && row.ends_with("|1"); });
    };
    std::vector<std::string> rows;
    testing::eventually([&] { return has(rows = counts(), "Maximize") && has(rows, "Close"); }, 10s);
    EXPECT_TRUE(has(rows, "Maximize")) << ::testing::PrintToString(rows) << "\n" << fenro->log();
    EXPECT_TRUE(has(rows, "Close")) << ::testing::PrintToString(rows) << "\n" << fenro->log();
    EXPECT_EQ(rows.size(), 2u) << "nothing else counted: " << ::testing::PrintToString(rows);
}

INSTANTIATE_TEST_SUITE_P(Paces, LearningWindowButtonsOnXvfbTest,
                         ::testing::Values(ButtonClickPace{"APersonsClick", 40}, ButtonClickPace{"PressAndReleaseTogether", 0}),
                         [](const ::testing::TestParamInfo<ButtonClickPace>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
