/*
 * Builds virtual desktops from JSON scenarios and reads them back through the accessibility,
 * preference, sound, secret and screen capture interfaces. The fixture builds the same desktop
 * anew for each test, with one ordinary, one hung and one slow application, and measures their
 * delays on the virtual clock. One test loads a shared scenario file and installs its services for
 * the whole process, so it has to remove them at its end. The last one checks that a malformed
 * scenario is refused with a message that says what is wrong.
 */
#include "Platform/SecretStoreBackend.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualAudioOutput.hpp"
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"
#include "Platform/Virtual/VirtualScenario.hpp"
#include "Platform/Virtual/VirtualScreenCapture.hpp"

#include "Support/SourceFolder.hpp"
#include "Support/TestSupport.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

using Error = AccessibilityError;

// The tests depend on these numbers. Element frames are relative to their window: "Bold" at (20,
// 40) in the window at (100, 100) covers x 120 to 150 and y 140 to 170 on the screen. An attribute
// given as an object with "error" fails with that code when read, and "batchError" does the same
// for batch reads. The slow window has no id, so its number must be asked for.
const char* const scenarioText = R"({
  "displays": [
    {"id": 1, "bounds": {"x": 0, "y": 0, "width": 1440, "height": 900}},
    {"id": 2, "bounds": {"x": 1440, "y": 0, "width": 1920, "height": 1080}, "backingScale": 1}
  ],
  "applications": [
    {"pid": 1001, "bundleIdentifier": "com.example.editor", "name": "Editor",
     "accessibility": {
       "focusedElement": "body",
       "menuBar": [
         {"title": "File", "items": [
           {"title": "Save", "shortcut": "S"},
           {"title": "Close Tab", "virtualKey": 13, "modifiers": 0},
           {"title": "Export", "items": [{"title": "PDF", "shortcut": "P", "modifiers": 1, "enabled": false}]}
         ]}
       ]
     },
     "windows": [
       {"id": 11, "title": "Notes", "frame": {"x": 100, "y": 100, "width": 800, "height": 600},
        "accessibility": {
          "disabledButtons": ["minimize"],
          "elements": [
            {"role": "AXButton", "title": "Bold", "identifier": "bold", "actions": ["AXPress"],
             "frame": {"x": 20, "y": 40, "width": 30, "height": 30}},
            {"role": "AXTextArea", "identifier": "body", "value": "hello", "settable": ["AXValue"],
             "attributes": {"AXSelectedTextRange": {"location": 1, "length": 2},
                            "AXSubrole": {"error": -25204}},
             "frame": {"x": 0, "y": 80, "width": 800, "height": 520}}
          ]}}
     ]},
    {"pid": 1002, "bundleIdentifier": "com.example.stuck", "name": "Stuck",
     "accessibility": {"hung": true},
     "windows": [{"id": 21, "title": "Busy", "frame": {"x": 1600, "y": 100, "width": 400, "height": 300}}]},
    {"pid": 1003, "bundleIdentifier": "com.example.slow", "name": "Slow",
     "accessibility": {"latency": 0.08, "batchError": -25200},
     "windows": [{"title": "Slow window", "frame": {"x": 1500, "y": 500, "width": 400, "height": 300},
                  "accessibility": {"subrole": "AXDialog", "buttons": ["close"]}}]}
  ],
  "frontmost": "com.example.editor",
  "permissions": {"accessibility": true, "screenCapture": true},
  "preferences": {"com.apple.dock": {"wvous-tl-corner": 2, "wvous-tl-modifier": 0, "autohide": true,
                                     "wvous-br-corner": " 4 "}},
  "audio": {"volume": 0.25, "muted": true}
})";

class AccessibilityScenarioTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        auto made = VirtualScenario::makeDesktop(nlohmann::json::parse(scenarioText));
        // A fatal failure in SetUp keeps the test body from running, so the tests use desktop and
        // ax without checking for null.
        ASSERT_TRUE(made) << made.error();
        desktop = *made;
        ax = desktop->virtualAccessibility();
    }
    std::shared_ptr<VirtualDesktop> desktop;
    std::shared_ptr<VirtualAccessibility> ax;
};

TEST_F(AccessibilityScenarioTest, ElementAtPointAndTreesFollowTheScenario) {
    const auto system = Accessibility::systemWideElement();
    // The point (130, 150) lies inside "Bold", whose frame begins at (120, 140) on the screen.
    const auto bold = ax->elementAtPosition(system, {100 + 30, 100 + 50});
    ASSERT_TRUE(bold);
    EXPECT_EQ(*ax->attributeValue(*bold, "AXIdentifier")->asString(), "bold");
    // Only the window answers its number; its elements lead to it through "AXWindow".
    EXPECT_EQ(ax->windowNumber(*bold).error(), Error::failure);
    // The window reached from the element equals the one looked up by number: elements compare by
    // what they stand for, not by how they were obtained.
    EXPECT_EQ(ax->attributeValue(*bold, "AXWindow")->asElement(), ax->windowElement(11));
    EXPECT_EQ(ax->windowNumber(*ax->windowElement(11)), 11u);

    // In the window this is (300, 300), inside the text area that begins at y 80.
    const auto text = *ax->elementAtPosition(system, {400, 400});
    // One failing attribute does not fail this batch: values come back in the order asked for, and
    // the error of "AXSubrole" stands in its place as a value.
    const auto values = *ax->attributeValues(text, {"AXRole", "AXValue", "AXSelectedTextRange", "AXSubrole"}, false);
    EXPECT_EQ(*values[0].asString(), "AXTextArea");
    EXPECT_EQ(*values[1].asString(), "hello");
    EXPECT_EQ(values[2].asRange(), (AccessibilityRange{1, 2}));
    EXPECT_EQ(values[3].asError(), Error::cannotComplete);

    // The minimize button is there but disabled; the third application's dialog has only a close button.
    const auto minimize = *ax->titleBarButton(11, TitleBarButton::minimize);
    EXPECT_EQ(ax->attributeValue(minimize, "AXEnabled")->asBoolean(), false);
    // Asked for by process, since the scenario gives this window no number.
    const WindowID slowWindow = desktop->windows(1003).front().id;
    EXPECT_EQ(*ax->attributeValue(*ax->windowElement(slowWindow), "AXSubrole")->asString(), "AXDialog");
    // A button left out of the "buttons" list is an unsupported attribute of the window, whereas a
    // disabled one is still found and answers false for "AXEnabled".
    EXPECT_EQ(ax->attributeValue(*ax->windowElement(slowWindow), "AXMinimizeButton").error(), Error::attributeUnsupported);

    const auto frontmost = ax->attributeValue(system, "AXFocusedApplication")->asElement();
    // The scenario names the frontmost application by bundle identifier; here it has to lead to
    // process 1001.
    EXPECT_EQ(frontmost, Accessibility::applicationElement(1001));
    // The focused element, as the active-context and target-snapshot readers ask for it.
    EXPECT_EQ(ax->attributeValue(*frontmost, "AXFocusedUIElement")->asElement(), text);
    // The system-wide element gives the focused element of the frontmost application, the same one
    // as asking that application itself.
    EXPECT_EQ(ax->attributeValue(system, "AXFocusedUIElement")->asElement(), text);
}

TEST_F(AccessibilityScenarioTest, MenusLatencyAndHungApplicationsFollowTheScenario) {
    const auto editor = Accessibility::applicationElement(1001);
    const auto bar = *ax->attributeValue(editor, "AXMenuBar")->asElement();
    // Each level of the scenario's menus takes two steps in the tree: the bar's first child is
    // "File", its only child is the menu, and the menu's children are the three items.
    const auto items = ax->children(ax->children(ax->children(bar).at(0)).at(0));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(ax->attributeValue(items[1], "AXMenuItemCmdVirtualKey")->asNumber(), 13);
    // The same two steps again: "Export" holds a menu, and that menu holds "PDF".
    const auto pdf = ax->children(ax->children(items[2]).at(0)).at(0);
    EXPECT_EQ(ax->attributeValue(pdf, "AXEnabled")->asBoolean(), false);
    EXPECT_EQ(ax->attributeValue(pdf, "AXMenuItemCmdModifiers")->asNumber(), 1);

    // Hung: the read waits for its time-out on the virtual clock, then fails.
    const auto stuck = Accessibility::applicationElement(1002);
    // The hung application never answers, so this time-out alone decides how long the read below
    // takes.
    ax->setMessagingTimeout(stuck, 0.15);
    double before = clock().uptime();
    EXPECT_EQ(ax->attributeValue(stuck, "AXWindows").error(), Error::cannotComplete);
    // The read itself moves the virtual clock and no real time is waited for, so the tolerance
    // only has to cover rounding.
    EXPECT_NEAR(clock().uptime() - before, 0.15, 1e-9);
    // Hit-testing over the hung application's window is answered by that application: it hangs too.
    EXPECT_EQ(ax->elementAtPosition(Accessibility::systemWideElement(), {1700, 200}).error(), Error::cannotComplete);

    // Slow: answers after its latency; its batch reads fail so callers read one by one.
    const auto slow = Accessibility::applicationElement(1003);
    before = clock().uptime();
    EXPECT_EQ(*ax->attributeValue(slow, "AXTitle")->asString(), "Slow");
    EXPECT_NEAR(clock().uptime() - before, 0.08, 1e-9);
    // "batchError" affects batch reads alone: the same title was read singly just above.
    EXPECT_EQ(ax->attributeValues(slow, {"AXTitle"}, false).error(), Error::failure);
}

TEST_F(AccessibilityScenarioTest, PreferencesAudioAndSecretsComeWithTheDesktop) {
    const auto& services = desktop->services();
    auto& preferences = *desktop->virtualPreferenceDomains();
    EXPECT_EQ(preferences.value("com.apple.dock", "wvous-tl-corner")->asInteger(), 2);
    EXPECT_EQ(preferences.value("com.apple.dock", "autohide")->asBoolean(), true);
    // A preference keeps the type and text it has in the scenario: the blanks stay, and the string
    // is not turned into the number 4.
    EXPECT_EQ(*preferences.value("com.apple.dock", "wvous-br-corner")->asString(), " 4 ");
    EXPECT_EQ(desktop->virtualAudioOutput()->volume(), 0.25);
    EXPECT_EQ(desktop->virtualAudioOutput()->isMuted(), true);
    ASSERT_TRUE(services.secretStore);
    // The desktop comes with a secret store even though the scenario has no section for one, and
    // it starts out empty.
    EXPECT_EQ(services.secretStore->read("svc", "acct").error(), SecretStatus::itemNotFound);
    EXPECT_EQ(services.accessibility, ax);

    // A volume-up key posted to the system reaches the sound output.
    InputEvent key;
    key.type = InputEventType::systemDefined;
    key.setIntegerField(EventField::systemDefinedSubtype, 8);
    // The key code goes above the low 16 bits, which hold 0xA00. It is widened to 64 bits before
    // the shift.
    key.setIntegerField(EventField::systemDefinedData1, (static_cast<std::int64_t>(SystemKey::soundUp) << 16) | 0xA00);
    desktop->inject(key);
    // One press adds a sixteenth, 0.25 to 0.3125, and lifts the mute the scenario had set. Both
    // numbers are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(desktop->virtualAudioOutput()->volume(), 0.25 + 1.0 / 16.0);
    EXPECT_EQ(desktop->virtualAudioOutput()->isMuted(), false);
}

// The shared scenario file, reached through the installed platform services as the engine does.
TEST_F(AccessibilityScenarioTest, SharedScenarioFileAnswersElementAtPointThroughTheInstalledServices) {
    // Found from this source file's own folder, so the test does not depend on the directory it is
    // run from.
    const auto file = morvane::testing::sourceFolderOf(__FILE__) / "Scenarios" / "two-displays-three-apps.json";
    auto loaded = VirtualScenario::makeDesktop(file);
    ASSERT_TRUE(loaded) << loaded.error();
    (*loaded)->install();
    // Fetched after the install, so from here on the test reaches the desktop through the
    // process-wide services and not through its own pointer.
    const auto services = platform::services();
    auto& accessibility = *services->accessibility;
    const auto system = Accessibility::systemWideElement();

    struct Case {
        Point point;
        WindowID window;
    };
    // Each point is paired with the number of the window that has to answer there. The hit may be
    // an element inside a window only if that element answers a number, which plain elements do
    // not.
    for (const Case c : {Case{{400, 300}, 11}, Case{{1000, 650}, 12}, Case{{900, 200}, 31}, Case{{2000, 100}, 21}}) {
        const auto hit = accessibility.elementAtPosition(system, c.point);
        ASSERT_TRUE(hit) << c.point.x << "," << c.point.y;
        EXPECT_EQ(accessibility.windowNumber(*hit), c.window) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(accessibility.elementAtPosition(system, {1400, 900}).error(), Error::noValue);
    const auto browser = Accessibility::applicationElement(1002);
    EXPECT_EQ(accessibility.attributeValue(browser, "AXFrontmost")->asBoolean(), true);
    // The minimized window is still the application's, and reports itself minimized.
    const auto windows = *accessibility.attributeValue(browser, "AXWindows")->asElements();
    // Fatal, because windows[1] is read next.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(accessibility.attributeValue(windows[1], "AXMinimized")->asBoolean(), true);

    // Screen recording is not granted in this scenario: a capture shows the background only.
    const auto image = services->screenCapture->captureRegion({{1600, 0}, {50, 50}});
    // A missing permission does not make the capture fail: an image still comes back, and only its
    // pixels show that the windows are left out.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(10, 10), VirtualScreenCapture::defaultBackground);
    // The installed services belong to the whole process; the empty set keeps this desktop from
    // reaching tests that run later.
    install({});
}

TEST(AccessibilityScenario, MalformedSectionsFailNamingTheirPath) {
    struct Case {
        const char* scenario;
        const char* message;
    };
    // Each scenario is otherwise well formed, so that the message can only come from the fault
    // meant. The number 1 is not taken for true, and a focused element that names no existing
    // identifier is refused while the desktop is built, not at the first read.
    const Case cases[] = {
        {R"({"applications": [{"pid": 7, "accessibility": {"hung": 1}}]})", "applications[pid 7].accessibility.hung: expected a Boolean"},
        {R"({"applications": [{"pid": 7, "accessibility": {"elements": [{"title": "x"}]}}]})", "an element needs a role"},
        {R"({"applications": [{"pid": 7, "windows": [{"title": "a", "frame": {"x":0,"y":0,"width":9,"height":9}, "accessibility": {"buttons": ["shrink"]}}]}]})", "unknown button \"shrink\""},
        {R"({"preferences": {"com.apple.dock": {"key": null}}})", "preferences.com.apple.dock.key: expected"},
        {R"({"applications": [{"pid": 7, "accessibility": {"focusedElement": "nothing"}}]})", "no element with identifier \"nothing\""},
    };
    for (const auto& c : cases) {
        auto made = VirtualScenario::makeDesktop(nlohmann::json::parse(c.scenario));
        ASSERT_FALSE(made) << c.scenario;
        // The expected text only has to occur somewhere in the message: the first case spells out
        // the whole path, while "an element needs a role" leaves open what stands around it.
        EXPECT_NE(made.error().find(c.message), std::string::npos) << made.error();
    }
}

} // namespace
} // namespace morvane::platform
