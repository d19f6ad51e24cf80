/*
 * Loads desktops from scenarios, either JSON files or values built in place, and checks what the
 * platform services then report. Loading gives either a desktop or an error text, so each test
 * looks at the result before using it. One test installs the desktop and reads it through the
 * global services, while another injects key events and watches the window state change. The rest
 * cover error messages for malformed scenarios and the hook that lets an extension read its own
 * section of an application entry.
 */
#include "Platform/Displays.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/Virtual/VirtualScenario.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include "Support/SourceFolder.hpp"
#include "Support/TestSupport.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

// Found relative to this source file, so the tests do not depend on the working directory they are
// started from.
const std::filesystem::path scenarios = morvane::testing::sourceFolderOf(__FILE__) / "Scenarios";

class ScenarioTest : public testing::VirtualTimeTest {};

TEST_F(ScenarioTest, TwoDisplaysThreeApplicationsAnswerWindowListFrontmostAndWindowAtPoint) {
    auto loaded = VirtualScenario::makeDesktop(scenarios / "two-displays-three-apps.json");
    ASSERT_TRUE(loaded) << loaded.error();
    auto desktop = *loaded;
    desktop->install();
    // Fetched after install, because the test is meant to read this desktop through the global
    // entry point.
    const auto services = platform::services();
    EXPECT_EQ(desktop->ownPid(), 600);

    // Front to back: the floating palette above the normal level, then in file order; the
    // minimized window is not on screen.
    std::vector<std::pair<WindowID, ProcessID>> rows;
    for (const auto& row : services->windowServer->windowList(WindowListOption::onScreenOnly)) {
        rows.emplace_back(static_cast<WindowID>(*row.at(WindowRowKey::number).asNumber()),
                          static_cast<ProcessID>(*row.at(WindowRowKey::ownerPID).asNumber()));
    }
    // Window 22, which also belongs to application 1002 and shows up in the shortcut test, has no
    // row here.
    EXPECT_EQ(rows, (std::vector<std::pair<WindowID, ProcessID>>{{31, 1003}, {11, 1001}, {12, 1001}, {21, 1002}}));

    const auto frontmost = services->workspace->frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->bundleIdentifier, "com.example.browser");
    // The three applications and the own process.
    EXPECT_EQ(services->workspace->runningApplications().size(), 4u);
    const auto own = services->workspace->application(600);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->bundleIdentifier, "com.example.fenro");
    EXPECT_EQ(own->activationPolicy, ActivationPolicy::accessory);
    EXPECT_EQ(services->workspace->application(1001)->launchDate, 1799990000.0);
    EXPECT_EQ(services->workspace->application(1003)->activationPolicy, ActivationPolicy::accessory);
    // The mail application is installed but not running: its location is known, yet the lookup of
    // running instances comes back empty.
    EXPECT_EQ(services->workspace->urlForApplication("com.example.mail"), "/Applications/Mail.app");
    EXPECT_FALSE(services->workspace->applications("com.example.mail").size());

    // Each point is in window-server coordinates and is paired with the topmost on-screen window
    // expected there, or with nullopt where no window covers it.
    const std::vector<std::pair<Point, std::optional<WindowID>>> hits{
        {{900, 200}, 31},   // palette floats over the editor
        {{150, 150}, 11},   // front editor window
        {{1000, 700}, 12},  // only the back editor window reaches here
        {{1800, 200}, 21},  // the minimized browser window does not count
        {{1500, 900}, std::nullopt},
        {{3000, -100}, std::nullopt}, // on the external display above the windows
    };
    for (const auto& [point, expected] : hits) {
        EXPECT_EQ(services->windowServer->windowAt(point), expected) << point.x << "," << point.y;
    }

    const auto screens = services->displays->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1512, 982}}));
    // Interface y grows upward, so the strip taken off the top lowers the height and leaves the
    // origin at zero: 982 − 38 = 944.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 0}, {1512, 944}}));
    EXPECT_EQ(screens[0].safeAreaInsets.top, 38);
    // Interface y = main top − window-server maxY: 982 − 880.
    EXPECT_EQ(screens[1].frame, (Rect{{1512, 102}, {1920, 1080}}));
    EXPECT_EQ(services->displays->mainDisplayID(), 1u);
    EXPECT_TRUE(services->displays->isBuiltIn(1));
    // Window-server y grows downward from the top of the main display, so this display ends at
    // −200 + 1080 = 880, the maxY used for its interface frame above.
    EXPECT_EQ(services->displays->displayBounds(2), (Rect{{1512, -200}, {1920, 1080}}));

    EXPECT_TRUE(services->permissions->isGranted(PermissionKind::postEvent));
    // Permissions have more than two states: denied and notDetermined are told apart here, while
    // isGranted gives a plain yes or no.
    EXPECT_EQ(services->permissions->status(PermissionKind::screenCapture), AuthorizationStatus::denied);
    EXPECT_EQ(services->permissions->status(PermissionKind::microphone), AuthorizationStatus::notDetermined);
    EXPECT_EQ(desktop->application(1001)->focusedWindow, 11u);
    EXPECT_EQ(desktop->pointer(), (Point{400, 300}));
    EXPECT_EQ(desktop->window(21)->colour, 0x3366CCFFu);
    // Puts an empty set of services in place of this desktop's once the checks are done.
    platform::install({});
}

TEST_F(ScenarioTest, FrontmostApplicationClosesItsWindowOnItsShortcutUnlessATapSwallowsIt) {
    auto loaded = VirtualScenario::makeDesktop(scenarios / "two-displays-three-apps.json");
    ASSERT_TRUE(loaded) << loaded.error();
    auto desktop = *loaded;
    auto& input = *desktop->services().inputEvents;
    // The callback captures this flag by reference, so changing it later switches the behaviour of
    // the tap already created. It must live as long as events can reach that tap.
    bool swallow = true;
    ASSERT_TRUE(input.createTap({.eventsOfInterest = eventMaskBit(InputEventType::keyDown),
                                 .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                                     // An empty result drops the event before the frontmost
                                     // application gets it; returning the event passes it on.
                                     if (swallow) return std::nullopt;
                                     return event;
                                 }}));
    const InputEvent commandW = InputEvent::keyboard(13, true, EventFlag::command);
    desktop->inject(commandW);
    // The window is still there, which shows that the tap runs ahead of the application's own
    // handling of the shortcut.
    EXPECT_TRUE(desktop->window(21));

    swallow = false;
    // The very same event is sent again, so the tap's answer is the only thing that differs from
    // the first attempt.
    desktop->inject(commandW);
    EXPECT_FALSE(desktop->window(21));
    EXPECT_EQ(desktop->application(1002)->focusedWindow, 22u); // focus moves to its next window
    // Window 21 was the hit at this point in the desktop test; with it closed, nothing on screen
    // covers the point.
    EXPECT_EQ(desktop->services().windowServer->windowAt({1800, 200}), std::nullopt);
}

TEST_F(ScenarioTest, WrongTypesFailWithTheirPath) {
    // nlohmann reads a braced list as an object when every element is a pair starting with a
    // string, and as an array otherwise. The extra braces after "displays" and "applications"
    // therefore make an array holding one object, which is why the expected paths contain [0].
    const std::vector<std::pair<nlohmann::json, std::string>> cases{
        {{{"displays", {{{"bounds", {{"width", true}}}}}}}, "displays[0].bounds.width: expected a number"},
        {{{"applications", {{{"pid", "1001"}}}}}, "applications[0].pid: expected an integer"},
        {{{"applications", {{{"windows", {{{"minimized", 1}}}}}}}}, "applications[0].windows[0].minimized: expected a Boolean"},
        {{{"applications", {{{"activationPolicy", "background"}}}}}, "applications[0].activationPolicy: unknown activation policy \"background\""},
        {{{"applications", {{{"windows", {{{"colour", "blue"}}}}}}}},
         "applications[0].windows[0].colour: expected \"#RRGGBB\", \"#RRGGBBAA\" or an unsigned integer"},
        {{{"frontmost", "com.example.none"}}, "frontmost: no running application \"com.example.none\""},
        {{{"permissions", {{"accessibility", 1}}}},
         "permissions.accessibility: expected a Boolean or \"authorized\", \"denied\", \"restricted\", \"notDetermined\""},
        {nlohmann::json::array(), "scenario: expected an object"},
    };
    for (const auto& [scenario, message] : cases) {
        auto result = VirtualScenario::makeDesktop(scenario);
        // Printing the scenario tells which case was wrongly accepted, since all of them share
        // this loop.
        ASSERT_FALSE(result) << scenario.dump();
        EXPECT_EQ(result.error(), message);
    }
    // A file that cannot be found is reported through the same failed result as bad content.
    EXPECT_FALSE(VirtualScenario::makeDesktop(scenarios / "missing.json"));
}

TEST_F(ScenarioTest, ExtensionsReadTheirSectionsPerApplication) {
    auto desktop = VirtualDesktop::create();
    std::vector<std::pair<ProcessID, std::string>> seen;
    // The extension has to be registered before the scenario is applied. Its callback gets the raw
    // JSON of the application entry together with the process ID, and an empty expected value
    // means success.
    desktop->addScenarioExtension({.application = [&](const nlohmann::json& app, ProcessID pid, VirtualDesktop&)
                                       -> std::expected<void, std::string> {
        // The second argument of value is the fallback for an entry that has no such key.
        seen.emplace_back(pid, app.value("elements", ""));
        return {};
    }});
    const nlohmann::json scenario{{"applications", {{{"pid", 7}, {"elements", "tree"}}}}};
    ASSERT_TRUE(VirtualScenario::apply(scenario, *desktop));
    EXPECT_EQ(seen, (std::vector<std::pair<ProcessID, std::string>>{{7, "tree"}}));
}

} // namespace
} // namespace morvane::platform
