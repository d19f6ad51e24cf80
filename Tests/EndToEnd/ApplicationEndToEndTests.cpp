// The real engine and the application state in one process, on the virtual desktop in strict grab
// mode (the rules X11 imposes): what a person drawing with the right button gets.
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace morvane::app {
namespace {

using platform::InputEvent;
using platform::Point;
using Type = platform::InputEventType;

constexpr std::uint16_t keyK = 40;

class ApplicationEndToEndTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        desktop = platform::VirtualDesktop::create(ownPid);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        desktop->virtualPermissions()->grantAll();
        desktop->virtualInputEvents()->setStrictGrabMode(true);
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor", .launchDate = 10});
        editorWindow = desktop->addWindow({.ownerPid = editor, .title = "Document", .frame = {{0, 0}, {720, 900}}});
        excluded = desktop->addApplication({.bundleIdentifier = "com.example.excluded", .name = "Excluded"});
        desktop->addWindow({.ownerPid = excluded, .title = "Canvas", .frame = {{720, 0}, {720, 900}}});
        desktop->activateApplication(editor);
        desktop->focusWindow(editorWindow);
        desktop->install();

        // One rule: a stroke to the right presses ⌘⇧K. The excluded application keeps its mouse.
        auto config = ConfigManager::shared().config();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        GestureRule rule;
        rule.id = UUID::random();
        rule.pattern = "R";
        rule.gestureType = GestureType::mouseStroke("R");
        rule.action = ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, keyK, "K"});
        global.rules = {rule};
        config.profiles = {global};
        config.general.ignoredBundleIdentifiers = {"com.example.excluded"};
        ASSERT_TRUE(ConfigManager::shared().updateConfig(config));
        loop().runUntilIdle();

        state = AppState::createWithServices();
        loop().runUntilIdle();
    }

    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        if (state && state->isEnabled) state->toggleEnabled();
        state.reset();
        EventTapManager::shared().stop();
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    void send(InputEvent event) {
        desktop->virtualInputEvents()->injectHardwareEvent(std::move(event));
        loop().runUntilIdle();
    }
    // The pointer comes to the point before the press, as a hand brings it there: the tap reports
    // each move to the input-window tracker, whose window-list read runs on a queue of its own in
    // real time. While listening, returns once the tracker's snapshot is fresh.
    void hover(Point at) {
        const auto fresh = [] { return InputWindowCache::shared().cachedSnapshot(true, 0.5) != nullptr; };
        for (int move = 0; move < 100; ++move) {
            send(InputEvent::mouse(Type::mouseMoved, at, 0));
            if (!state->isGestureTapRunning || loop().runUntil(fresh, 0.05)) return;
            clock().advance(0.02);
        }
        FAIL() << "the input-window tracker keeps no fresh snapshot while the pointer moves";
    }
    // Virtual time in 1 ms steps with a little real time for the threads that post the chord.
    void settle(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 1000); ++i) {
            clock().advance(0.001);
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
            loop().runPending();
        }
    }
    // Press, drags every 5 pt with 10 ms between them, release.
    void rightStroke(Point from, Point to) {
        hover(from);
        send(InputEvent::mouse(Type::rightMouseDown, from, 1));
        const int steps = std::max(1, static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / 5));
        for (int k = 1; k <= steps; ++k) {
            clock().advance(0.01);
            send(InputEvent::mouse(Type::rightMouseDragged,
                                   {from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps}, 1));
        }
        send(InputEvent::mouse(Type::rightMouseUp, to, 1));
        settle(0.6);
    }
    void rightClick(Point at) {
        hover(at);
        send(InputEvent::mouse(Type::rightMouseDown, at, 1));
        clock().advance(0.08);
        send(InputEvent::mouse(Type::rightMouseUp, at, 1));
        settle(0.6);
    }

    std::vector<InputEvent> received(platform::ProcessID pid, std::initializer_list<Type> types) const {
        std::vector<InputEvent> out;
        for (const auto& event : desktop->receivedEvents(pid)) {
            if (std::find(types.begin(), types.end(), event.type) != types.end()) out.push_back(event);
        }
        return out;
    }
    std::vector<InputEvent> rightButtonEvents(platform::ProcessID pid) const {
        return received(pid, {Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp});
    }
    std::vector<InputEvent> keys(platform::ProcessID pid) const { return received(pid, {Type::keyDown, Type::keyUp}); }

    static constexpr platform::ProcessID ownPid = 500;
    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID editor = 0;
    platform::WindowID editorWindow = 0;
    platform::ProcessID excluded = 0;
    std::shared_ptr<AppState> state;
};

TEST_F(ApplicationEndToEndTest, StrokeClickExclusionAndPause) {
    ASSERT_TRUE(state->isGestureTapRunning);
    ASSERT_EQ(state->presentedListeningStatus(), ListeningUIStatus::healthy);

    // 1. A right-button stroke over the editor runs its rule there: ⌘⇧K, tagged as ours, and the
    //    editor sees nothing of the trigger.
    rightStroke({100, 400}, {400, 400});
    EXPECT_TRUE(rightButtonEvents(editor).empty());
    const auto chord = keys(editor);
    ASSERT_EQ(chord.size(), 2u);
    EXPECT_EQ(chord[0].type, Type::keyDown);
    EXPECT_EQ(chord[0].keyCode(), keyK);
    EXPECT_EQ(chord[1].type, Type::keyUp);
    for (const auto& event : chord) EXPECT_EQ(event.sourceUserData(), EventTapManager::syntheticEventTag);
    EXPECT_EQ(state->lastResolvedGestureBundleID, "com.example.editor");
    EXPECT_EQ(desktop->virtualInputEvents()->refusedSwallowCount(), 0u);

    // 2. A short click is handed back to the editor: one press and one release at the point.
    desktop->clearReceivedEvents();
    rightClick({200, 300});
    const auto click = rightButtonEvents(editor);
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0].type, Type::rightMouseDown);
    EXPECT_EQ(click[1].type, Type::rightMouseUp);
    EXPECT_EQ(click[0].location, (Point{200, 300}));
    EXPECT_TRUE(keys(editor).empty());

    // 3. Over the excluded application the stroke is its own: it gets every event, and no rule runs.
    desktop->clearReceivedEvents();
    rightStroke({800, 400}, {1100, 400});
    EXPECT_FALSE(rightButtonEvents(excluded).empty());
    EXPECT_EQ(rightButtonEvents(excluded).front().type, Type::rightMouseDown);
    EXPECT_TRUE(keys(excluded).empty());
    EXPECT_TRUE(keys(editor).empty());

    // 4. Paused, the stroke reaches the editor untouched; resumed, the rule runs again.
    state->toggleEnabled();
    loop().runUntilIdle();
    EXPECT_FALSE(state->isGestureTapRunning);
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::paused);
    desktop->clearReceivedEvents();
    rightStroke({100, 400}, {400, 400});
    EXPECT_FALSE(rightButtonEvents(editor).empty());
    EXPECT_TRUE(keys(editor).empty());

    state->toggleEnabled();
    loop().runUntilIdle();
    EXPECT_TRUE(state->isGestureTapRunning);
    desktop->clearReceivedEvents();
    rightStroke({100, 400}, {400, 400});
    EXPECT_TRUE(rightButtonEvents(editor).empty());
    EXPECT_EQ(keys(editor).size(), 2u);
}

// A click on another application's button, taught as a rule: the inspection records the button,
// and the rule bound to a stroke finds it again and presses it through accessibility.
TEST_F(ApplicationEndToEndTest, TaughtElementPressRunsFromItsStroke) {
    // The pause an earlier test left behind is remembered across runs.
    if (!state->isEnabled) state->toggleEnabled();
    loop().runUntilIdle();
    ASSERT_TRUE(state->isGestureTapRunning);
    UIElementInspector::allowLiveAccessInTestProcess(true);
    auto ax = desktop->virtualAccessibility();
    platform::AccessibilityNodeSpec send{.role = "AXButton", .actions = {"AXPress"}, .frame = platform::Rect{{300, 40}, {80, 30}}};
    send.attributes["AXTitle"] = platform::AccessibilityValue::string("Send");
    send.attributes["AXEnabled"] = platform::AccessibilityValue::boolean(true);
    ASSERT_TRUE(ax->addElement(*ax->windowElement(editorWindow), send));

    // What click teaching records for a click on the button, and the rule made from it.
    const auto taught = UIElementInspector::inspect({340, 55}, std::string("com.morvane.fenro"), std::nullopt);
    ASSERT_TRUE(taught);
    const auto action = taught->resolvedAction(taught->defaultName());
    ASSERT_EQ(action, ActionModel::uiElementPress(UIElementAction{"com.example.editor", "Editor", "Send", "AXButton", std::nullopt}));
    auto config = ConfigManager::shared().config();
    GestureRule rule;
    rule.id = UUID::random();
    rule.pattern = "D";
    rule.gestureType = GestureType::mouseStroke("D");
    rule.action = action;
    config.profiles.front().rules.push_back(rule);
    ASSERT_TRUE(ConfigManager::shared().updateConfig(config));
    loop().runUntilIdle();

    // A downward stroke over the editor presses the button once; the editor gets no key.
    rightStroke({200, 300}, {200, 600});
    for (int i = 0; i < 200 && ax->performedActions().empty(); ++i) settle(0.01);
    const auto pressed = ax->performedActions();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].action, "AXPress");
    EXPECT_EQ(pressed[0].title, "Send");
    EXPECT_TRUE(keys(editor).empty());
    EXPECT_TRUE(rightButtonEvents(editor).empty());
}

// A rule whose action is a command of the editor's menu bar: the stroke over the editor presses
// that menu item through accessibility, and its fallback chord stays unused.
TEST_F(ApplicationEndToEndTest, MenuCommandRunsFromItsStroke) {
    if (!state->isEnabled) state->toggleEnabled();
    loop().runUntilIdle();
    ASSERT_TRUE(state->isGestureTapRunning);
    UIElementInspector::allowLiveAccessInTestProcess(true);
    auto ax = desktop->virtualAccessibility();
    using Spec = platform::AccessibilityNodeSpec;
    ax->setMenuBar(editor, {Spec::menuBarMenu("File", {Spec::menuItem("New", "N"), Spec::menuItem("Export…", "E", 1)})});

    auto config = ConfigManager::shared().config();
    GestureRule rule;
    rule.id = UUID::random();
    rule.pattern = "D";
    rule.gestureType = GestureType::mouseStroke("D");
    rule.action = ActionModel::menuBarItem(MenuBarCommandAction::make(
        "com.example.editor", "Editor", {"File", "Export..."}, ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 14, "E"}));
    config.profiles.front().rules.push_back(rule);
    ASSERT_TRUE(ConfigManager::shared().updateConfig(config));
    loop().runUntilIdle();

    rightStroke({200, 300}, {200, 600});
    for (int i = 0; i < 200 && ax->performedActions().empty(); ++i) settle(0.01);
    const auto pressed = ax->performedActions();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].action, "AXPress");
    EXPECT_EQ(pressed[0].role, "AXMenuItem");
    EXPECT_EQ(pressed[0].title, "Export…");
    EXPECT_TRUE(keys(editor).empty());
    EXPECT_TRUE(rightButtonEvents(editor).empty());
}

} // namespace
} // namespace morvane::app
