/*
 * Exercises the window list, hit-testing and own-window registration that the simulated desktop
 * offers through its window server service. The tests change windows, permissions or the active
 * space on the desktop and then read the effect back through the server, so both sides must share
 * one state. A list is a snapshot of rows, ordered front to back, and has to be fetched again
 * after a change.
 */
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/WindowServer.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

class WindowServerTest : public testing::VirtualTimeTest {
protected:
    // The base set-up runs first, then three overlapping windows of one application are added from
    // back to front, each shifted by 50. Later expectations depend on this order: (150, 150) lies
    // inside all three frames, while (10, 10) lies only inside the first.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        app = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes"});
        back = desktop->addWindow({.ownerPid = app, .title = "Back", .frame = {{0, 0}, {400, 300}}});
        middle = desktop->addWindow({.ownerPid = app, .title = "Middle", .frame = {{50, 50}, {400, 300}}});
        front = desktop->addWindow({.ownerPid = app, .title = "Front", .frame = {{100, 100}, {400, 300}}});
    }
    WindowServer& server() { return *desktop->services().windowServer; }

    std::vector<WindowID> ids(const std::vector<WindowRow>& rows) {
        std::vector<WindowID> result;
        // Numbers come out of a row as an optional and are cast back to a window id. A row without
        // the number key makes at() throw, which fails the test.
        for (const auto& row : rows) result.push_back(static_cast<WindowID>(*row.at(WindowRowKey::number).asNumber()));
        return result;
    }

    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
    ProcessID app = 0;
    WindowID back = 0, middle = 0, front = 0;
};

TEST_F(WindowServerTest, RowsCarryTypedValuesAndABooleanNeverReadsAsANumber) {
    const auto rows = server().windowList(WindowListOption::onScreenOnly);
    ASSERT_EQ(rows.size(), 3u);
    const WindowRow& row = rows.front();

    const WindowRowValue& onScreen = row.at(WindowRowKey::isOnscreen);
    EXPECT_TRUE(onScreen.isBoolean());
    EXPECT_EQ(onScreen.asBoolean(), true);
    // An accessor of the wrong type gives nullopt instead of converting, so true does not turn
    // into 1 here, nor the window number into a Boolean below.
    EXPECT_EQ(onScreen.asNumber(), std::nullopt);

    EXPECT_EQ(row.at(WindowRowKey::number).asNumber(), front);
    EXPECT_EQ(row.at(WindowRowKey::number).asBoolean(), std::nullopt);
    EXPECT_EQ(row.at(WindowRowKey::ownerPID).asNumber(), app);
    EXPECT_EQ(row.at(WindowRowKey::alpha).asNumber(), 1.0);
    EXPECT_EQ(row.at(WindowRowKey::layer).asNumber(), 0.0);
    EXPECT_EQ(row.at(WindowRowKey::ownerName).asString(), "Notes");
    EXPECT_EQ(row.at(WindowRowKey::bounds).asRect(), (Rect{{100, 100}, {400, 300}}));
    EXPECT_EQ(row.at(WindowRowKey::bounds).asNumber(), std::nullopt);

    // A bounds dictionary holding a Boolean is not a rectangle.
    WindowRowValue bad{WindowRowValue::Dictionary{{"X", true}, {"Y", 0.0}, {"Width", 1.0}, {"Height", 1.0}}};
    // The other three entries are proper numbers, so the Boolean under X alone has to make the
    // conversion fail.
    EXPECT_EQ(bad.asRect(), std::nullopt);
}

TEST_F(WindowServerTest, TitlesNeedTheScreenCaptureGrantExceptForOwnWindows) {
    // Layer 25 puts this window ahead of the three ordinary ones, which is why it is looked for in
    // the first row.
    const WindowID own = server().registerOwnWindow({.title = "Trail", .frame = {{0, 0}, {10, 10}}, .layer = 25});
    auto rows = server().windowList(WindowListOption::onScreenOnly);
    ASSERT_EQ(ids(rows).front(), own);
    EXPECT_EQ(rows.front().at(WindowRowKey::name).asString(), "Trail");
    EXPECT_EQ(rows.front().at(WindowRowKey::ownerName).asString(), "Fenro");
    // Without the grant the title key is missing from the row, not present with an empty text, so
    // readers must test for it before calling at().
    EXPECT_FALSE(rows.back().count(WindowRowKey::name));

    desktop->virtualPermissions()->grant(PermissionKind::screenCapture);
    rows = server().windowList(WindowListOption::onScreenOnly);
    EXPECT_EQ(rows.back().at(WindowRowKey::name).asString(), "Back");
}

TEST_F(WindowServerTest, ListOptionsSelectWindows) {
    desktop->updateWindow(middle, [](VirtualWindow& w) { w.isMinimized = true; });
    using namespace WindowListOption;
    EXPECT_EQ(ids(server().windowList(onScreenOnly)), (std::vector{front, back}));
    const auto everything = server().windowList(WindowListOption::all);
    EXPECT_EQ(ids(everything), (std::vector{front, middle, back}));
    EXPECT_FALSE(everything[1].count(WindowRowKey::isOnscreen)); // absent, not false, when off screen
    // The relative options leave the reference window out and still skip windows that are off
    // screen: below front there is only back, as middle is minimized. Adding includingWindow puts
    // the reference window itself in the list.
    EXPECT_EQ(ids(server().windowList(onScreenBelowWindow, front)), (std::vector{back}));
    EXPECT_EQ(ids(server().windowList(onScreenAboveWindow, back)), (std::vector{front}));
    EXPECT_EQ(ids(server().windowList(onScreenAboveWindow | includingWindow, back)), (std::vector{front, back}));
    // Used alone, includingWindow returns the named window even though it is minimized; an unknown
    // id gives an empty list, not an error.
    EXPECT_EQ(ids(server().windowList(includingWindow, middle)), (std::vector{middle}));
    EXPECT_TRUE(server().windowList(includingWindow, 9999).empty());
}

TEST_F(WindowServerTest, SpacesHideWindowsOfOtherSpaces) {
    desktop->updateWindow(front, [](VirtualWindow& w) { w.spaces = {2}; });
    // The front window now belongs to space 2 only, so at a point inside all three frames the hit
    // goes to the next one until that space becomes active.
    EXPECT_EQ(server().windowAt({150, 150}), middle);
    desktop->setActiveSpace(2);
    EXPECT_EQ(server().activeSpace(), 2u);
    EXPECT_EQ(server().windowAt({150, 150}), front);
    EXPECT_EQ(server().spacesOfWindow(front), std::vector<SpaceID>{2});
    // No spaces were set for this window, so it is reported on the active space, which is 2 by
    // now.
    EXPECT_EQ(server().spacesOfWindow(back), std::vector<SpaceID>{2}); // on every space
    EXPECT_TRUE(server().spacesOfWindow(9999).empty());
}

TEST_F(WindowServerTest, OwnWindowHooksAndLevels) {
    const WindowID own = server().registerOwnWindow(
        {.title = "HUD", .frame = {{0, 0}, {50, 50}}, .layer = server().windowLevel(WindowLevelKey::popUpMenu), .identifier = "WindowSwitcherHUD"});
    EXPECT_EQ(server().windowAt({10, 10}), own);
    EXPECT_EQ(server().ownWindow(own)->identifier, "WindowSwitcherHUD");
    // This window belongs to another process, so the own-window calls refuse it: the lookup is
    // empty, and the update and the removal return false.
    EXPECT_FALSE(server().ownWindow(front));
    EXPECT_FALSE(server().updateOwnWindow(front, {}));
    EXPECT_FALSE(server().unregisterOwnWindow(front));

    // Fields left out of the braces take their defaults, so the frame is repeated next to
    // isVisible. Once hidden, the window no longer takes the hit at (10, 10), which goes to the
    // only other frame covering that point.
    EXPECT_TRUE(server().updateOwnWindow(own, {.frame = {{0, 0}, {50, 50}}, .isVisible = false}));
    EXPECT_EQ(server().windowAt({10, 10}), back);
    EXPECT_TRUE(server().unregisterOwnWindow(own));
    EXPECT_FALSE(server().ownWindow(own));

    const std::vector<std::pair<WindowLevelKey, int>> levels{
        {WindowLevelKey::normal, 0},    {WindowLevelKey::floating, 3},   {WindowLevelKey::modalPanel, 8},
        {WindowLevelKey::dock, 20},     {WindowLevelKey::mainMenu, 24},  {WindowLevelKey::status, 25},
        {WindowLevelKey::popUpMenu, 101}, {WindowLevelKey::screenSaver, 1000}};
    for (const auto& [key, level] : levels) {
        EXPECT_EQ(server().windowLevel(key), level) << static_cast<int>(key);
    }
    // A key's own value is not its level: modalPanel is 10 as a key but 8 as a level, so one must
    // not be used in place of the other.
    EXPECT_EQ(static_cast<int>(WindowLevelKey::modalPanel), 10);
}

} // namespace
} // namespace morvane::platform
