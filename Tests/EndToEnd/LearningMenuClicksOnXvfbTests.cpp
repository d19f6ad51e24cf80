// What the real fenro learns from a person who clicks a menu item on a desktop that reports
// accessibility on: File › New clicked in the GTK fixture's menu bar is read from the accessibility
// bus as the item it is, with its shortcut, and counted, never as the button its pop-up lies over.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr unsigned leftButton = 1;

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

TEST(LearningMenuClicksOnXvfbTest, AClickedMenuItemIsCountedWithItsShortcutNotAsTheButtonBelowIt) {
    auto x11 = X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = testing::AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    const auto fixture = bus->launchFixture("Editor", 100, 120, 520, 360);
    ASSERT_NE(fixture.window, 0u);
    testing::TemporaryDirectory home;
    const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    config.profiles = {global};
    config.general.enableKeyboardShortcutLearning = true;
    config.general.enablePassiveClickCoach = true;
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();

    const auto click = [&](int x, int y) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(leftButton, true);
        x11->sync();
        std::this_thread::sleep_for(40ms);
        x11->button(leftButton, false);
        x11->sync();
        std::this_thread::sleep_for(400ms);
    };
    const auto newActions = [&] {
        const auto lines = X11TestSession::lines(fixture);
        return std::size_t(std::count(lines.begin(), lines.end(), std::string("action new")));
    };
    click(300, 420);
    ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s));
    // Below the frame's title bar, the menu bar's File; New, the first item of its pop-up, lies
    // over the Apply button.
    const int menuBarY = 152;
    for (int choice = 1; choice <= 3; ++choice) {
        const std::size_t before = newActions();
        click(120, menuBarY);
        click(140, menuBarY + 32);
        ASSERT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s)) << "the fixture ran New\n" << fenro.log();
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
        << "File › New counted\n" << ::testing::PrintToString(counted) << "\n" << fenro.log();
    EXPECT_TRUE(rowOf("New")->ends_with("N|3")) << *rowOf("New");
    EXPECT_EQ(rowOf("Apply"), counted.end()) << "a button nobody clicked: " << ::testing::PrintToString(counted);
}

} // namespace
} // namespace morvane
