#include "X11InputEventsFixture.hpp"

#include <fmt/format.h>
#include <xkbcommon/xkbcommon.h>

namespace morvane::platform {
namespace {

TEST_F(X11InputEventsTest, SwallowedTriggerNeverReachesTheClientWhileAnUndeclaredPressDoes) {
    declareRightButton();
    installTap(pointerMask, [](const InputEvent&) { return true; }); // swallows everything it may
    session_->moveTo(300, 250);
    session_->button(3, true);
    session_->moveTo(320, 260);
    session_->moveTo(340, 280);
    session_->button(3, false);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::rightMouseUp).empty(); }));
    const auto downs = record_.of(InputEventType::rightMouseDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].location, (Point{300, 250}));
    EXPECT_EQ(downs[0].sourcePid(), 0);
    EXPECT_FALSE(record_.of(InputEventType::rightMouseDragged).empty());
    EXPECT_EQ(record_.of(InputEventType::rightMouseUp)[0].location, (Point{340, 280}));

    // The left button was not declared: the tap's swallow is refused and the client gets it.
    const auto refusedBefore = input_->refusedSwallowCount();
    session_->button(1, true);
    session_->button(1, false);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 1", 0) == 0; }));
    EXPECT_TRUE(testing::eventually([&] { return input_->refusedSwallowCount() >= refusedBefore + 2; }));
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button release 3").empty());
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 1").size(), 1u);
    // The taps were told so: it had gone on before they saw it.
    ASSERT_EQ(record_.of(InputEventType::leftMouseDown).size(), 1u);
    EXPECT_TRUE(record_.of(InputEventType::leftMouseDown)[0].isUnswallowable());
    EXPECT_FALSE(downs[0].isUnswallowable());
}

// A client holding the pointer (an open pop-up menu) has a declared press before our grab could
// start: the taps see it marked unswallowable, and the holder gets it once. Once the holder lets go
// the grab is ours again and the press unmarked.
TEST_F(X11InputEventsTest, APressAnotherClientsGrabTookIsMarkedUnswallowable) {
    declareRightButton();
    installTap(pointerMask, [](const InputEvent&) { return true; });
    auto holder = session_->launchClient("Menu", 600, 400, 200, 200, "Menu", {"--pointer-grab", "on"});
    ASSERT_EQ(X11TestSession::linesStartingWith(holder, "pointer grab status=0").size(), 1u);
    session_->moveTo(300, 250);
    session_->button(3, true);
    session_->button(3, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 1; }));
    ASSERT_EQ(record_.of(InputEventType::rightMouseDown).size(), 1u);
    EXPECT_TRUE(record_.of(InputEventType::rightMouseDown)[0].isUnswallowable());
    EXPECT_TRUE(X11TestSession::waitForLine(holder, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
    EXPECT_EQ(X11TestSession::linesStartingWith(holder, "button press 3").size(), 1u);

    xcb_set_input_focus(session_->user(), XCB_INPUT_FOCUS_POINTER_ROOT, holder.window, XCB_CURRENT_TIME);
    const auto escape = session_->keycodeOf(XKB_KEY_Escape);
    ASSERT_TRUE(escape);
    session_->key(*escape, true);
    session_->key(*escape, false);
    ASSERT_TRUE(X11TestSession::waitForLine(holder, [](const std::string& l) { return l == "pointer grab ended"; }));
    session_->button(3, true);
    session_->button(3, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 2; }));
    EXPECT_FALSE(record_.of(InputEventType::rightMouseDown)[1].isUnswallowable());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(holder, "button press 3").size(), 1u) << "the swallowed press reaches no one";
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
}

TEST_F(X11InputEventsTest, PassedPressReachesTheClientUnchanged) {
    declareRightButton();
    installTap(pointerMask, nullptr);
    session_->moveTo(200, 150);
    session_->button(3, true);
    session_->button(3, false);
    const auto press = X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button press 3", 0) == 0; });
    ASSERT_TRUE(press);
    EXPECT_EQ(press->rfind(pressAt(3, {200, 150}), 0), 0u) << *press;
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 1u);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button release 3").size(), 1u);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::rightMouseUp).empty(); }));
    EXPECT_EQ(record_.of(InputEventType::rightMouseDown).size(), 1u);
    EXPECT_EQ(input_->refusedSwallowCount(), 0u);
}

TEST_F(X11InputEventsTest, WheelIsSwallowedOnlyWhileDeclared) {
    constexpr auto wheel = eventMaskBit(InputEventType::scrollWheel);
    installTap(wheel, [](const InputEvent&) { return true; });
    session_->moveTo(200, 150);
    session_->button(4, true);
    session_->button(4, false);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 4", 0) == 0; }));
    input_->declareGrabs({.wheel = true});
    input_->waitForGrabs();
    session_->button(5, true);
    session_->button(5, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::scrollWheel).size() == 2; }));
    const auto scrolls = record_.of(InputEventType::scrollWheel);
    EXPECT_EQ(scrolls[0].integerField(EventField::scrollWheelEventDeltaAxis1), 1);
    EXPECT_EQ(scrolls[1].integerField(EventField::scrollWheelEventDeltaAxis1), -1);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 5").empty());
}

TEST_F(X11InputEventsTest, PostedCommandWReachesTheClientAsControlWOnEveryLayout) {
    struct Case {
        const char* layout;
        unsigned keycode;
    };
    MainLoop::shared().reset();
    int layoutNotices = 0;
    const auto observer = services_.keyboardLayout->observeLayoutChanges([&] { ++layoutNotices; });
    for (const Case& c : {Case{"us", 25}, Case{"fr", 52}}) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(session_->runTool({"setxkbmap", "-display", session_->display(), c.layout}));
        // The backend reloads the layout on the server's notice.
        std::this_thread::sleep_for(100ms);
        layoutNotices = 0;
        MainLoop::shared().runUntilIdle();
        if (std::string_view(c.layout) == "fr") {
            EXPECT_GE(layoutNotices, 1);
            EXPECT_EQ(services_.keyboardLayout->currentLayoutIdentifier(), "fr");
            EXPECT_EQ(services_.keyboardLayout->text(19, false), "é");
            EXPECT_EQ(services_.keyboardLayout->text(19, true), "2");
        }
        focusClient();
        const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
        input_->post(EventTapLocation::hid, InputEvent::keyboard(13, true, EventFlag::command));
        input_->post(EventTapLocation::hid, InputEvent::keyboard(13, false, EventFlag::command));
        ASSERT_TRUE(testing::eventually([&] {
            return X11TestSession::linesStartingWith(client_, "key release").size() >= before + 2;
        }));
        const auto presses = X11TestSession::linesStartingWith(client_, "key press");
        ASSERT_GE(presses.size(), before + 2);
        // Control first, then w with the Control bit in the state.
        EXPECT_NE(presses[before].find("sym=0xffe3"), std::string::npos) << presses[before];
        EXPECT_EQ(presses[before + 1], controlW(c.keycode)) << presses[before + 1];
    }
    services_.keyboardLayout->removeObserver(observer);
    MainLoop::shared().reset();
}

// Two layouts, the first without Latin letters (Russian, then English): the key of a shortcut's
// W is found on the second one, both to post the shortcut and to grab it as a hotkey; typed text
// still comes out as the layout in force shows it.
TEST_F(X11InputEventsTest, AShortcutKeyOnlyTheSecondLayoutShowsIsPostedAndGrabbed) {
    MainLoop::shared().reset();
    ASSERT_TRUE(session_->runTool({"setxkbmap", "-display", session_->display(), "ru,us"}));
    std::this_thread::sleep_for(100ms);
    MainLoop::shared().runUntilIdle();
    focusClient();
    const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
    input_->post(EventTapLocation::hid, InputEvent::keyboard(13, true, EventFlag::command));
    input_->post(EventTapLocation::hid, InputEvent::keyboard(13, false, EventFlag::command));
    ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press").size() >= before + 2; }))
        << "Control and the W key reach the client";
    const auto presses = X11TestSession::linesStartingWith(client_, "key press");
    EXPECT_NE(presses[before].find("sym=0xffe3"), std::string::npos) << presses[before];
    // The client reads the key on the Russian layout in force; the key and Control are the shortcut.
    EXPECT_TRUE(presses[before + 1].starts_with("key press code=25 ")) << presses[before + 1];
    EXPECT_TRUE(presses[before + 1].ends_with(" state=0x4")) << presses[before + 1];

    // Control + W as a hotkey (stored as Control, which is Super here): swallowed, its key found.
    input_->declareGrabs({.keys = {{.keyCode = 13, .modifiers = EventFlag::control}}});
    input_->waitForGrabs();
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 13; });
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L);
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    session_->key(super, true);
    session_->key(25, true);
    session_->key(25, false);
    session_->key(super, false);
    session_->key(escape, true);
    session_->key(escape, false);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.starts_with("key release code=" + std::to_string(escape)); }));
    const auto after = X11TestSession::linesStartingWith(client_, "key press code=25 ");
    EXPECT_EQ(after.size(), 1u) << "only the posted W reached the client; the grabbed one did not";
    const auto downs = record_.of(InputEventType::keyDown);
    EXPECT_TRUE(std::any_of(downs.begin(), downs.end(), [](const InputEvent& e) { return e.keyCode() == 13 && (e.flags & EventFlag::control); }))
        << "the taps saw the hotkey";

    // Typed text comes out as the layout in force shows it: English and Russian with Russian in
    // force, the English a is not typed with the key that types ф now, but through a spare keycode.
    ASSERT_TRUE(session_->runTool({"setxkbmap", "-display", session_->display(), "-layout", "us,ru", "-option", "grp:caps_toggle"}));
    std::this_thread::sleep_for(100ms);
    const auto toggle = session_->keycodeOf(XKB_KEY_ISO_Next_Group);
    ASSERT_TRUE(toggle);
    session_->key(*toggle, true);
    session_->key(*toggle, false);
    session_->sync();
    ASSERT_TRUE(testing::eventually([&] {
        MainLoop::shared().runUntilIdle();
        return services_.keyboardLayout->currentLayoutIdentifier() == "ru";
    })) << services_.keyboardLayout->currentLayoutIdentifier();
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    InputEvent down = InputEvent::keyboard(0, true);
    // One character, assigned by count: GCC 12 warns (-Wrestrict) at a literal assigned here.
    down.unicodeString.assign(1, u'a');
    InputEvent up = InputEvent::keyboard(0, false);
    up.unicodeString = down.unicodeString;
    input_->post(EventTapLocation::hid, down);
    input_->post(EventTapLocation::hid, up);
    const auto typed = X11TestSession::waitForLine(client_, [](const std::string& l) {
        return l.starts_with("key press") && l.find(" sym=0x61 ") != std::string::npos;
    });
    ASSERT_TRUE(typed) << "the typed a arrives";
    EXPECT_FALSE(typed->starts_with("key press code=" + std::to_string(a) + " ")) << *typed;
    ASSERT_TRUE(session_->runTool({"setxkbmap", "-display", session_->display(), "-layout", "us", "-option", ""}));
    MainLoop::shared().reset();
}

TEST_F(X11InputEventsTest, OwnPostsComeBackTaggedAndOtherClientsXTestIsHardware) {
    installTap(pointerMask | keyMask, nullptr);
    InputEvent down = InputEvent::mouse(InputEventType::leftMouseDown, {250, 200}, 0);
    down.setIntegerField(EventField::eventSourceUserData, fourCharCode("MORV"));
    InputEvent up = InputEvent::mouse(InputEventType::leftMouseUp, {250, 200}, 0);
    up.setIntegerField(EventField::eventSourceUserData, fourCharCode("MORV"));
    input_->post(EventTapLocation::hid, down);
    input_->post(EventTapLocation::hid, up);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::leftMouseUp).empty(); }));
    auto downs = record_.of(InputEventType::leftMouseDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].sourceUserData(), fourCharCode("MORV"));
    EXPECT_EQ(downs[0].sourcePid(), getpid());
    const std::string expected = pressAt(1, {250, 200});
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.rfind(expected, 0) == 0; }));

    // The user's press through XTest of another client is hardware.
    session_->button(1, true);
    session_->button(1, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::leftMouseUp).size() == 2; }));
    downs = record_.of(InputEventType::leftMouseDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].sourcePid(), 0);
    EXPECT_EQ(downs[1].sourceUserData(), 0);
    EXPECT_TRUE(downs[1].hardwareSenderID.has_value());
    EXPECT_FALSE(downs[0].hardwareSenderID.has_value());
    EXPECT_EQ(input_->recentlyPostedEvents().size(), 2u);
}

TEST_F(X11InputEventsTest, PostToAProcessReachesItInFrontAndPassesNoTap) {
    installTap(keyMask, nullptr);
    focusClient();
    input_->postToPid(client_.pid, InputEvent::keyboard(0, true));
    input_->postToPid(client_.pid, InputEvent::keyboard(0, false));
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("key release", 0) == 0 && l.find("sym=0x61") != std::string::npos; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(record_.of(InputEventType::keyDown).empty());
    const auto posted = input_->recentlyPostedEvents();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].targetPid, client_.pid);
    EXPECT_EQ(posted[0].location, std::nullopt);
}

TEST_F(X11InputEventsTest, ModifierGrabHoldsWithNumLockAndCapsLockOn) {
    // Command + right button, which is Control + button 3 here.
    input_->declareGrabs({.buttons = {{.button = 1, .modifiers = EventFlag::command}}});
    input_->waitForGrabs();
    installTap(pointerMask, [](const InputEvent& e) { return e.type == InputEventType::rightMouseDown || e.type == InputEventType::rightMouseUp; });
    const unsigned control = *session_->keycodeOf(XKB_KEY_Control_L);
    const unsigned numLock = *session_->keycodeOf(XKB_KEY_Num_Lock);
    const unsigned capsLock = *session_->keycodeOf(XKB_KEY_Caps_Lock);
    session_->moveTo(300, 250);
    for (unsigned lockKey : {numLock, capsLock}) {
        session_->key(lockKey, true);
        session_->key(lockKey, false);
    }
    session_->key(control, true);
    session_->button(3, true);
    session_->button(3, false);
    session_->key(control, false);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::rightMouseUp).empty(); }));
    const auto downs = record_.of(InputEventType::rightMouseDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_TRUE(downs[0].flags & EventFlag::command);
    EXPECT_TRUE(downs[0].flags & EventFlag::alphaShift);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
    // Without Control the chord is not declared: the client gets the click.
    session_->button(3, true);
    session_->button(3, false);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
}

TEST_F(X11InputEventsTest, DeclaredHotkeyIsSwallowedWithItsReleaseWhileOtherKeysReachTheClient) {
    focusClient();
    // Control + Escape (stored as Control, which is Super here).
    input_->declareGrabs({.keys = {{.keyCode = 53, .modifiers = EventFlag::control}}});
    input_->waitForGrabs();
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 53; });
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L);
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    session_->key(super, true);
    session_->key(escape, true);
    session_->key(escape, false);
    session_->key(super, false);
    session_->key(a, true);
    session_->key(a, false);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.rfind("key release code=" + std::to_string(a), 0) == 0; }));
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::keyUp).size() >= 2; }));
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).empty());
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "key release code=" + std::to_string(escape)).empty());
    const auto downs = record_.of(InputEventType::keyDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].keyCode(), 53);
    EXPECT_TRUE(downs[0].flags & EventFlag::control);
    EXPECT_EQ(downs[1].keyCode(), 0); // a
    // The modifier key came as a flags change.
    EXPECT_FALSE(record_.of(InputEventType::flagsChanged).empty());
}

// A hotkey press freezes the keyboard until the taps answer it; the pointer goes on meanwhile, and
// a press of the trigger starts our pointer grab before the answer is sent (a slow decision here;
// on a busy desktop the event thread running behind). The server drops an answer older than the
// newest grab its client holds: answered with the press's own time, the keyboard stayed frozen
// for good. Whether the key is swallowed or handed back, a key typed afterwards reaches the client.
TEST_F(X11InputEventsTest, AHotkeyAnsweredAfterOurPointerGrabBeganLeavesTheKeyboardWorking) {
    focusClient();
    input_->declareGrabs({.buttons = {{.button = 1, .anyModifiers = true}}, .keys = {{.keyCode = 53, .modifiers = EventFlag::control}}});
    input_->waitForGrabs();
    std::atomic<bool> swallowKey{true};
    installTap(keyMask | pointerMask, [&](const InputEvent& e) {
        if (e.type == InputEventType::keyDown && e.keyCode() == 53) {
            std::this_thread::sleep_for(400ms);
            return swallowKey.load();
        }
        return e.type == InputEventType::rightMouseDown || e.type == InputEventType::rightMouseDragged ||
               e.type == InputEventType::rightMouseUp;
    });
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L);
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    const auto pressesOf = [&](unsigned keycode) {
        return X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(keycode)).size();
    };
    for (const bool swallow : {true, false}) {
        SCOPED_TRACE(swallow ? "the hotkey swallowed" : "the hotkey handed back");
        swallowKey = swallow;
        const auto typed = pressesOf(a);
        session_->moveTo(250, 200);
        session_->key(super, true);
        session_->key(escape, true);
        session_->sync();
        std::this_thread::sleep_for(150ms);
        session_->button(3, true);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(3, false);
        session_->key(escape, false);
        session_->key(super, false);
        session_->key(a, true);
        session_->key(a, false);
        session_->sync();
        ASSERT_TRUE(testing::eventually([&] { return pressesOf(a) > typed; }, 2s)) << "the keyboard is not left frozen";
        EXPECT_EQ(pressesOf(escape), swallow ? 0u : 1u) << "the hotkey reaches the client only when handed back";
        EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty()) << "the trigger's press was swallowed";
    }
    EXPECT_EQ(input_->keyboardThaws(), 0u) << "the answers thawed the keyboard, not the watchdog";
}

// The same with the devices' parts swapped: a trigger press being decided while a hotkey press
// starts our key grab. The answer lets the pointer go at once, not the hold watchdog seconds later.
TEST_F(X11InputEventsTest, ATriggerPressAnsweredAfterOurKeyGrabBeganLeavesThePointerWorking) {
    focusClient();
    input_->declareGrabs({.buttons = {{.button = 1, .anyModifiers = true}}, .keys = {{.keyCode = 53, .modifiers = EventFlag::control}}});
    input_->waitForGrabs();
    installTap(keyMask | pointerMask, [&](const InputEvent& e) {
        if (e.type == InputEventType::rightMouseDown) std::this_thread::sleep_for(400ms);
        return e.keyCode() == 53 || e.type == InputEventType::rightMouseDown || e.type == InputEventType::rightMouseDragged ||
               e.type == InputEventType::rightMouseUp;
    });
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L);
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    session_->moveTo(250, 200);
    session_->button(3, true);
    session_->sync();
    std::this_thread::sleep_for(150ms);
    session_->key(super, true);
    session_->key(escape, true);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->key(escape, false);
    session_->key(super, false);
    EXPECT_TRUE(session_->moveOnceThePointerIsLetGo(300, 240, 2000ms)) << "the pointer is not left frozen";
    session_->button(3, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 1; }, 2s));
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty()) << "the trigger's press was swallowed";
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).empty());
}

// A tap that does not answer a hotkey press: the keyboard is thawed at the hold limit, so typing
// reaches the client while the tap still holds on; the press stays with our grab.
TEST_F(X11InputEventsTest, AKeyPressLeftUnansweredPastTheHoldLimitThawsTheKeyboard) {
    input_->setGrabHoldLimit(0.4);
    focusClient();
    input_->declareGrabs({.keys = {{.keyCode = 53, .modifiers = EventFlag::control}}});
    input_->waitForGrabs();
    installTap(keyMask, [&](const InputEvent& e) {
        if (e.type == InputEventType::keyDown && e.keyCode() == 53) std::this_thread::sleep_for(2000ms);
        return e.keyCode() == 53;
    });
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L);
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    const auto start = std::chrono::steady_clock::now();
    session_->key(super, true);
    session_->key(escape, true);
    session_->key(escape, false);
    session_->key(super, false);
    session_->key(a, true);
    session_->key(a, false);
    session_->sync();
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.rfind("key press code=" + std::to_string(a), 0) == 0; },
                                            1500ms))
        << "the keyboard works again while the tap still holds on";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1800ms) << "thawed by the watchdog, not by the tap's late answer";
    EXPECT_EQ(input_->keyboardThaws(), 1u);
    // Once the tap returns, the release comes to the taps as the end of the grab; the client never
    // saw the hotkey.
    ASSERT_TRUE(testing::eventually([&] {
        const auto ups = record_.of(InputEventType::keyUp);
        return std::ranges::any_of(ups, [](const InputEvent& e) { return e.keyCode() == 53; });
    }, 4s));
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).empty());
    EXPECT_EQ(input_->keyboardThaws(), 1u) << "one thaw for one stuck press";
}

// A key pressed while the grabs of a session are being placed or taken away: whether the grab
// caught it or not, the taps see it once.
TEST_F(X11InputEventsTest, KeyPressedWhileGrabsChangeReachesTheTapsOnce) {
    focusClient();
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 0; });
    DeclaredGrabs everyKey;
    for (std::uint16_t key = 0; key < 128; ++key) everyKey.keys.push_back({.keyCode = key, .anyModifiers = true});
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    constexpr int rounds = 24;
    for (int round = 0; round < rounds; ++round) {
        input_->declareGrabs(round % 2 == 0 ? everyKey : DeclaredGrabs{});
        // Pressed at moments spread over the change.
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round / 2 % 6)));
        session_->key(a, true);
        session_->key(a, false);
        session_->sync();
        input_->waitForGrabs();
        ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::keyUp).size() >= std::size_t(round + 1); })) << round;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(record_.of(InputEventType::keyDown).size(), std::size_t(rounds));
}

// A key posted just after its grab was taken away is not one the grab catches, though no raw
// press has come since to show the change in force: no grab echo is waited for, and a user's
// press of that key under a grab placed again is the user's.
TEST_F(X11InputEventsTest, AKeyPostedAfterItsGrabWentIsNoGrabsEchoLater) {
    focusClient();
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 53 && e.sourcePid() == 0; });
    const DeclaredGrabs escape{.keys = {{.keyCode = 53}}};
    input_->declareGrabs(escape);
    input_->waitForGrabs();
    input_->declareGrabs({});
    input_->waitForGrabs();
    const unsigned code = *session_->keycodeOf(XKB_KEY_Escape);
    const std::string pressed = "key press code=" + std::to_string(code);
    input_->post(EventTapLocation::session, InputEvent::keyboard(53, true));
    input_->post(EventTapLocation::session, InputEvent::keyboard(53, false));
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.rfind(pressed, 0) == 0; }))
        << "the posted key reaches the window";
    input_->declareGrabs(escape);
    input_->waitForGrabs();
    session_->key(code, true);
    session_->key(code, false);
    ASSERT_TRUE(testing::eventually([&] {
        const auto downs = record_.of(InputEventType::keyDown);
        return std::any_of(downs.begin(), downs.end(), [](const InputEvent& e) { return e.sourcePid() == 0; });
    })) << "the user's press reaches the taps as the user's";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, pressed).size(), 1u) << "and is swallowed";
}

TEST_F(X11InputEventsTest, TypedCharacterTheLayoutLacksArrivesThroughASpareKeycode) {
    MainLoop::shared().reset();
    int layoutNotices = 0;
    const auto observer = services_.keyboardLayout->observeLayoutChanges([&] { ++layoutNotices; });
    focusClient();
    struct Case {
        char16_t character;
        unsigned keysym;
    };
    // On the US layout: one character it has at a shifted level, one it lacks.
    for (const Case& c : {Case{u'A', XKB_KEY_A}, Case{u'\u0436', XKB_KEY_Cyrillic_zhe}}) {
        InputEvent down = InputEvent::keyboard(0, true);
        down.unicodeString = std::u16string(1, c.character);
        InputEvent up = InputEvent::keyboard(0, false);
        up.unicodeString = down.unicodeString;
        input_->post(EventTapLocation::hid, down);
        input_->post(EventTapLocation::hid, up);
        char expected[32];
        std::snprintf(expected, sizeof expected, "sym=0x%x", c.keysym);
        EXPECT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) {
            return l.rfind("key press", 0) == 0 && l.find(expected) != std::string::npos;
        })) << expected;
    }
    // The spare keycode is given back once the character is through.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(session_->keycodeOf(XKB_KEY_Cyrillic_zhe).has_value());
    // Lending a spare keycode is no switch of layouts.
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(layoutNotices, 0);
    services_.keyboardLayout->removeObserver(observer);
    MainLoop::shared().reset();
}

// A program that ends, or a backend that shuts down, within the moment a spare keycode is kept
// after its character gives it back on the way out: the server keeps a mapping its client left
// behind. The character still reaches the client.
TEST_F(X11InputEventsTest, ASpareKeycodeStillLentIsGivenBackAtTheExitAndAtTheShutdown) {
    focusClient();
    const auto type = [&](char16_t character) {
        InputEvent down = InputEvent::keyboard(0, true);
        down.unicodeString = std::u16string(1, character);
        InputEvent up = InputEvent::keyboard(0, false);
        up.unicodeString = down.unicodeString;
        input_->post(EventTapLocation::hid, down);
        input_->post(EventTapLocation::hid, up);
    };
    const auto arrived = [&](unsigned keysym) {
        const std::string sym = fmt::format("sym=0x{:x}", keysym);
        return X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.starts_with("key press") && l.find(sym) != std::string::npos; })
            .has_value();
    };
    // The exit: once it answers, the server has the keycode back.
    type(u'\u0436');
    input_->releasePosted();
    EXPECT_FALSE(session_->keycodeOf(XKB_KEY_Cyrillic_zhe).has_value()) << "still lent after the exit let go";
    EXPECT_TRUE(arrived(XKB_KEY_Cyrillic_zhe));
    // The backend shut down: its timed return is gone with it.
    type(u'\u03b1');
    services_ = {};
    input_.reset();
    EXPECT_TRUE(testing::eventually([&] { return !session_->keycodeOf(XKB_KEY_Greek_alpha).has_value(); }, 1s)) << "still lent after the shutdown";
    EXPECT_TRUE(arrived(XKB_KEY_Greek_alpha));
}

// A text of more different characters the layout lacks than there are spare keycodes (Xvfb's
// US layout leaves 18) arrives whole and in order, typed as the typer does (5 ms after each
// event): a spare keycode is lent again once its last character is through. What the layout
// lacks and no key can type (a noncharacter, which has no keysym) is said to be so.
TEST_F(X11InputEventsTest, ATextOfMoreUnmappedCharactersThanSpareKeycodesArrivesWhole) {
    focusClient();
    const std::u32string text = U"他说今天的天气很好，我们一起去公园散步吧，大家都很开心。 Ελληνικά: αβγδεζηθικλμνξ";
    std::vector<std::uint32_t> expected;
    for (const char32_t c : text) {
        InputEvent down = InputEvent::keyboard(0, true);
        down.unicodeString = std::u16string(1, static_cast<char16_t>(c));
        InputEvent up = InputEvent::keyboard(0, false);
        up.unicodeString = down.unicodeString;
        input_->post(EventTapLocation::hid, down);
        std::this_thread::sleep_for(5ms);
        input_->post(EventTapLocation::hid, up);
        std::this_thread::sleep_for(5ms);
        expected.push_back(xkb_utf32_to_keysym(c));
    }
    std::vector<std::uint32_t> arrived;
    testing::eventually([&] {
        arrived.clear();
        for (const auto& line : X11TestSession::linesStartingWith(client_, "key press ")) {
            const auto at = line.find(" sym=0x");
            if (at == std::string::npos) continue;
            const auto sym = static_cast<std::uint32_t>(std::stoul(line.substr(at + 7), nullptr, 16));
            // Not the Shift a capital or a colon is typed with.
            if (!(sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) && sym != XKB_KEY_ISO_Level3_Shift) arrived.push_back(sym);
        }
        return arrived.size() >= expected.size();
    }, 5s);
    EXPECT_EQ(arrived, expected) << arrived.size() << " of " << expected.size() << " characters arrived";

    const struct {
        char32_t character;
        bool typeable;
    } cases[] = {{U'a', true}, {U'\u0436', true}, {U'\u4ed6', true}, {U'\uFFFF', false}, {U'\uFFFE', false}};
    for (const auto& c : cases) EXPECT_EQ(input_->canType(c.character), c.typeable) << std::hex << static_cast<std::uint32_t>(c.character);
}

TEST_F(X11InputEventsTest, GrabAnotherClientHoldsIsReportedForItsBinding) {
    // The user's connection (another client) holds the middle button on the root.
    xcb_connection_t* other = session_->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_input_xi_query_version_reply(other, xcb_input_xi_query_version(other, 2, 2), nullptr));
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS;
    const std::uint32_t modifiers = 0;
    std::free(xcb_input_xi_passive_grab_device_reply(
        other, xcb_input_xi_passive_grab_device(other, XCB_CURRENT_TIME, root, XCB_NONE, 2, 2, 1, 1, XCB_INPUT_GRAB_TYPE_BUTTON,
                                                XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &modifiers),
        nullptr));
    input_->declareGrabs({.buttons = {{.button = 1}, {.button = 2}}});
    input_->waitForGrabs();
    const auto failures = input_->grabFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].button.has_value());
    EXPECT_EQ(failures[0].button->button, 2u);
    // The other binding works.
    expectRightClickSwallowed();
}

TEST_F(X11InputEventsTest, NewDeclarationReleasesWhatItDropsAndKeepsWhatStays) {
    installTap(pointerMask | eventMaskBit(InputEventType::otherMouseDown) | eventMaskBit(InputEventType::otherMouseUp),
               [](const InputEvent&) { return true; });
    input_->declareGrabs({.buttons = {{.button = 1}}});
    input_->waitForGrabs();
    // The middle button with any modifiers, and with Command too: the first covers the second.
    input_->declareGrabs({.buttons = {{.button = 1}, {.button = 2, .anyModifiers = true},
                                      {.button = 2, .modifiers = EventFlag::command}}});
    input_->waitForGrabs();
    EXPECT_TRUE(input_->grabFailures().empty());
    input_->declareGrabs({.buttons = {{.button = 2, .anyModifiers = true}}});
    input_->waitForGrabs();
    session_->moveTo(300, 250);
    for (unsigned xbutton : {2u, 3u}) {
        session_->button(xbutton, true);
        session_->button(xbutton, false);
    }
    // The right button is no longer declared: the client gets it; the middle one stays swallowed.
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 2").empty());
    input_->declareGrabs({});
    input_->waitForGrabs();
    session_->button(2, true);
    session_->button(2, false);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 2", 0) == 0; }));
}

TEST_F(X11InputEventsTest, AGrabHeldPastTheHoldLimitIsLetGo) {
    input_->setGrabHoldLimit(0.4);
    declareRightButton();
    const auto pointerAt = [this] {
        xcb_connection_t* c = session_->user();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root), nullptr);
        const Point at = reply ? Point{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)} : Point{-1, -1};
        std::free(reply);
        return at;
    };
    // A swallowed press whose release never comes: the taps get a release at the limit, and the
    // pointer's input reaches the windows again.
    std::atomic<bool> stall{false};
    installTap(pointerMask, [&](const InputEvent& e) {
        if (stall && e.type == InputEventType::rightMouseDown) std::this_thread::sleep_for(1500ms);
        return true;
    });
    session_->moveTo(250, 200);
    session_->button(3, true);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 1; }, 2s))
        << "the taps are told the press ended";
    // The taps are told as the grab's end is sent, not once the server has carried it out: a click
    // that came first would still fall into the grab. Another client can grab the pointer once
    // the server let it go.
    const auto pointerGrabbedElsewhere = [this] {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* reply = xcb_grab_pointer_reply(c,
                                             xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                              XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                             nullptr);
        const bool grabbed = !reply || reply->status != XCB_GRAB_STATUS_SUCCESS;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        std::free(reply);
        xcb_flush(c);
        return grabbed;
    };
    ASSERT_TRUE(testing::eventually([&] { return !pointerGrabbedElsewhere(); }, 2s)) << "the server lets the grab go";
    session_->button(1, true);
    session_->button(1, false);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 1", 0) == 0; }))
        << "a click reaches the client once the grab is let go";
    session_->button(3, false);

    // A tap that does not answer the press: the device is thawed at the limit, so the pointer
    // follows a move while the tap still holds on.
    stall = true;
    session_->moveTo(260, 210);
    session_->button(3, true);
    std::this_thread::sleep_for(700ms);
    session_->moveTo(300, 240);
    EXPECT_EQ(pointerAt(), (Point{300, 240})) << "the pointer is not frozen";
    session_->button(3, false);
    EXPECT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() >= 2; }, 3s));
}

TEST_F(X11InputEventsTest, ServerThatGoesAwayEndsListeningWithTheTapDisabledNotice) {
    std::atomic<int> notices{0};
    input_->createTap({.eventsOfInterest = pointerMask, .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                           if (event.isTapDisabledNotice()) ++notices;
                           return event;
                       }});
    session_->killServer();
    ASSERT_TRUE(testing::eventually([&] { return !input_->isListening(); }));
    EXPECT_EQ(notices.load(), 1);
    // Nothing crashes or blocks afterwards.
    input_->post(EventTapLocation::hid, InputEvent::keyboard(13, true));
    input_->declareGrabs({.buttons = {{.button = 1}}});
    input_->waitForGrabs();
    EXPECT_FALSE(input_->createTap({.eventsOfInterest = pointerMask, .callback = [](const InputEvent& e) { return std::optional(e); }}));
    // The other services answer their ordinary failures.
    EXPECT_TRUE(services_.windowServer->windowList(WindowListOption::all).empty());
    EXPECT_EQ(services_.windowServer->windowAt({300, 250}), std::nullopt);
    EXPECT_TRUE(services_.workspace->runningApplications().empty());
    EXPECT_EQ(services_.workspace->frontmostApplication(), std::nullopt);
    EXPECT_EQ(services_.pasteboard->string(), std::nullopt);
    EXPECT_EQ(services_.screenCapture->captureRegion({{0, 0}, {10, 10}}), std::nullopt);
    EXPECT_FALSE(services_.accessibility->attributeValue(AccessibilityElement::application(client_.pid), "AXWindows"));
}

} // namespace

// The Escape of a stroke is grabbed at the press and let go at the release by the thread that
// declares it, with no wait for the server: an Escape pressed a moment after the declaration is
// the grab's, one pressed a moment after it was dropped the window's, and each reaches the taps
// once. (The moment: the server takes two clients' requests in no set order; a round trip of the
// declaring connection orders them.)
TEST_F(X11InputEventsTest, EscapeGrabbedAndLetGoByTheDeclaringThreadTakesEffectWithNoWait) {
    focusClient();
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 53; });
    const DeclaredGrabs trigger{.buttons = {{.button = 1, .anyModifiers = true}}};
    DeclaredGrabs stroke = trigger;
    stroke.keys.push_back({.keyCode = 53, .anyModifiers = true});
    input_->declareGrabs(trigger);
    // Until the control thread has ended its apply of that: a change made while it is under way
    // would be its.
    input_->waitForGrabs();
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    constexpr int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        const bool grabbed = round % 2 == 0;
        input_->declareGrabs(grabbed ? stroke : trigger);
        // No wait for any thread: one round trip on the program's own connection, whose requests
        // the server carries out in order, puts the change before the press. A change left to
        // the control thread would still be on its way.
        (void)input_->pointerLocation();
        session_->key(escape, true);
        session_->key(escape, false);
        session_->sync();
        ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::keyUp).size() >= std::size_t(round + 1); })) << round;
        const auto atClient = [&] { return X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).size(); };
        if (grabbed) {
            EXPECT_EQ(atClient(), std::size_t(round / 2)) << round;
        } else {
            ASSERT_TRUE(testing::eventually([&] { return atClient() >= std::size_t(round / 2 + 1); })) << round;
        }
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(record_.of(InputEventType::keyDown).size(), std::size_t(rounds));
    EXPECT_TRUE(input_->grabFailures().empty());
}

// The keys a declaration stands for, worked out at the declaring thread for its one-key change,
// are those the control thread puts in place: a button covered by its grab for any modifiers, the
// wheel, a key the layout lacks. Were they not, the change would go to the control thread.
TEST_F(X11InputEventsTest, TheDeclaringThreadsKeysForAChangeAreThoseTheControlThreadPlaced) {
    const DeclaredGrabs trigger{.buttons = {{.button = 1, .anyModifiers = true},
                                            {.button = 1, .modifiers = EventFlag::shift},
                                            {.button = 2, .modifiers = EventFlag::control}},
                                .keys = {{.keyCode = 0xFFF0, .anyModifiers = true}, {.keyCode = 0, .modifiers = EventFlag::command}},
                                .wheel = true};
    DeclaredGrabs stroke = trigger;
    stroke.keys.push_back({.keyCode = 53, .anyModifiers = true});
    input_->declareGrabs(trigger);
    input_->waitForGrabs();
    const std::uint64_t before = input_->grabChangesHere();
    for (int round = 1; round <= 4; ++round) {
        input_->declareGrabs(round % 2 == 1 ? stroke : trigger);
        EXPECT_EQ(input_->grabChangesHere(), before + std::uint64_t(round)) << round;
        input_->waitForGrabs();
    }
    EXPECT_TRUE(input_->grabFailures().empty());
}

// Another client holding Escape for any modifiers refuses the stroke's grab. The declaring thread
// never waits for that answer: the next change finds it, and the refusal is reported as any other
// once the declaration goes through the control thread, while the grabs around it go on working.
TEST_F(X11InputEventsTest, EscapeAnotherClientHoldsIsReportedThoughItsGrabWasNotAwaited) {
    xcb_connection_t* other = session_->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_input_xi_query_version_reply(other, xcb_input_xi_query_version(other, 2, 2), nullptr));
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    const std::uint32_t any = XCB_INPUT_MODIFIER_MASK_ANY;
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    std::free(xcb_input_xi_passive_grab_device_reply(
        other, xcb_input_xi_passive_grab_device(other, XCB_CURRENT_TIME, root, XCB_NONE, escape, 3, 1, 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                                                XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &any),
        nullptr));
    const DeclaredGrabs trigger{.buttons = {{.button = 1, .anyModifiers = true}}};
    DeclaredGrabs stroke = trigger;
    stroke.keys.push_back({.keyCode = 53, .anyModifiers = true});
    input_->declareGrabs(trigger);
    input_->waitForGrabs();
    // Twice, as at two presses: the second change finds the first one's refusal.
    for (int press = 0; press < 2; ++press) {
        input_->declareGrabs(stroke);
        input_->waitForGrabs();
        input_->declareGrabs(trigger);
        input_->waitForGrabs();
    }
    DeclaredGrabs strokeAndMiddle = stroke;
    strokeAndMiddle.buttons.push_back({.button = 2, .anyModifiers = true});
    input_->declareGrabs(strokeAndMiddle);
    input_->waitForGrabs();
    const auto failures = input_->grabFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].key.has_value());
    EXPECT_EQ(failures[0].key->keyCode, 53);
    // The trigger's grab still swallows.
    expectRightClickSwallowed();
}

} // namespace morvane::platform


namespace morvane::platform {

namespace {

using GrabKey = x11::X11InputEvents::GrabKey;

// The difference worked out by a merge of the two sorted lists, the plain way.
std::optional<std::pair<GrabKey, bool>> mergedDifference(const std::vector<GrabKey>& from, const std::vector<GrabKey>& to) {
    std::vector<GrabKey> removed, added;
    std::ranges::set_difference(from, to, std::back_inserter(removed));
    std::ranges::set_difference(to, from, std::back_inserter(added));
    if (removed.size() + added.size() != 1) return std::nullopt;
    return removed.empty() ? std::pair{added[0], true} : std::pair{removed[0], false};
}

} // namespace

// The grab lists of a stroke's press and release differ in its Escape; every other pair of lists
// is no change of one key, whichever place the keys that differ hold.
TEST(X11GrabListDifference, TheSoleKeyInOrOutIsFoundWhereverItStandsAndNothingElseIs) {
    std::vector<GrabKey> all;
    for (std::uint32_t detail = 1; detail <= 9; ++detail) all.push_back({.isKey = detail % 3 != 0, .detail = detail, .mods = 4});
    std::ranges::sort(all);
    const auto without = [&](std::initializer_list<std::size_t> gone) {
        std::vector<GrabKey> keys;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (std::ranges::find(gone, i) == gone.end()) keys.push_back(all[i]);
        }
        return keys;
    };
    std::vector<std::pair<std::vector<GrabKey>, std::vector<GrabKey>>> cases{{{}, {}}, {{}, {all[0]}}, {{all[3]}, {}}, {all, all}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        cases.emplace_back(all, without({i}));
        cases.emplace_back(without({i}), all);
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (j == i) continue;
            cases.emplace_back(without({i}), without({j}));       // one out, another in
            cases.emplace_back(all, without({i, j}));             // two out
            cases.emplace_back(without({i, j}), without({j}));    // one in beside one still out
            cases.emplace_back(without({i}), without({i, j}));
        }
    }
    std::size_t ones = 0;
    for (const auto& [from, to] : cases) {
        const auto expected = mergedDifference(from, to);
        EXPECT_EQ(x11::X11InputEvents::soleDifference(from, to), expected) << from.size() << " to " << to.size();
        ones += expected.has_value();
    }
    EXPECT_GT(ones, all.size() * 2);
}

} // namespace morvane::platform

namespace morvane::platform {

// The ledger of posts keeps the newest 256, oldest first, however many came before: a post of
// ours is told as one while it is among them and not once it has fallen out.
TEST_F(X11InputEventsTest, TheLedgerOfPostsKeepsTheNewestInOrderOnceFull) {
    constexpr std::uint64_t posts = 600;
    const auto event = [](std::uint64_t n) {
        InputEvent e; // a type X has nothing to post for: only the ledger sees it
        e.timestamp = 1000 + n;
        return e;
    };
    for (std::uint64_t n = 0; n < posts; ++n) {
        input_->post(EventTapLocation::hid, event(n));
        if (n == 100 || n == 255 || n == 256 || n == posts - 1) {
            const auto records = input_->recentlyPostedEvents();
            const std::uint64_t kept = std::min<std::uint64_t>(n + 1, 256);
            ASSERT_EQ(records.size(), kept) << n;
            for (std::uint64_t i = 0; i < kept; ++i) ASSERT_EQ(records[i].event.timestamp, event(n + 1 - kept + i).timestamp) << n << " " << i;
            EXPECT_TRUE(input_->isRecentlyPosted(event(n)));
            EXPECT_TRUE(input_->isRecentlyPosted(event(n + 1 - kept)));
            if (n + 1 > kept) {
                EXPECT_FALSE(input_->isRecentlyPosted(event(n - kept))) << n;
            }
        }
    }
}

} // namespace morvane::platform
