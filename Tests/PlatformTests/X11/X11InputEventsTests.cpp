#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/KeyboardLayout.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Support/DeviceInjector.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;

constexpr std::uint64_t pointerMask = eventMaskBit(InputEventType::leftMouseDown) | eventMaskBit(InputEventType::leftMouseUp) |
                                      eventMaskBit(InputEventType::rightMouseDown) | eventMaskBit(InputEventType::rightMouseUp) |
                                      eventMaskBit(InputEventType::rightMouseDragged) | eventMaskBit(InputEventType::mouseMoved) |
                                      eventMaskBit(InputEventType::leftMouseDragged);
constexpr std::uint64_t keyMask = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp) |
                                  eventMaskBit(InputEventType::flagsChanged);

// The fixture's line for a press of w with Control held.
std::string controlW(unsigned keycode) { return "key press code=" + std::to_string(keycode) + " sym=0x77 state=0x4"; }

// What a tap saw, kept for the test thread.
struct TapRecord {
    std::mutex mutex;
    std::vector<InputEvent> events;
    void add(const InputEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::vector<InputEvent> of(InputEventType type) {
        std::lock_guard lock(mutex);
        std::vector<InputEvent> found;
        for (auto& event : events) {
            if (event.type == type) found.push_back(event);
        }
        return found;
    }
};

class X11InputEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("FixtureApp", 100, 100, 400, 300);
        ASSERT_NE(client_.window, 0u);
        auto services = x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        input_ = std::dynamic_pointer_cast<x11::X11InputEvents>(services_.inputEvents);
        ASSERT_TRUE(input_);
    }
    void TearDown() override {
        services_ = {};
        input_.reset();
        session_.reset();
    }

    // A tap that records everything and swallows what `swallow` says.
    EventTapID installTap(std::uint64_t mask, std::function<bool(const InputEvent&)> swallow) {
        auto id = input_->createTap({.eventsOfInterest = mask, .callback = [this, swallow](const InputEvent& event) -> std::optional<InputEvent> {
                                         record_.add(event);
                                         if (swallow && swallow(event)) return std::nullopt;
                                         return event;
                                     }});
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    void declareRightButton() {
        input_->declareGrabs({.buttons = {{.button = 1}}});
        input_->waitForGrabs();
    }

    // The fixture's line for a press at a root point: it records window-relative positions, and
    // the window manager put the window inside its frame.
    std::string pressAt(unsigned xbutton, Point root) {
        const auto configure = X11TestSession::linesStartingWith(client_, "configure");
        int x = 0, y = 0;
        if (!configure.empty()) std::sscanf(configure.back().c_str(), "configure x=%d y=%d", &x, &y);
        return "button press " + std::to_string(xbutton) + " x=" + std::to_string(static_cast<int>(root.x) - x) +
               " y=" + std::to_string(static_cast<int>(root.y) - y);
    }

    // Swallows the user's right clicks and hands each back at its release, where it was made.
    void handRightClicksBack() {
        installTap(pointerMask, [this](const InputEvent& e) {
            if (e.sourcePid() != 0 || (e.type != InputEventType::rightMouseDown && e.type != InputEventType::rightMouseUp)) return false;
            if (e.type == InputEventType::rightMouseUp) {
                input_->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseDown, e.location, 1));
                input_->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseUp, e.location, 1));
            }
            return true;
        });
    }

    void focusClient() {
        xcb_set_input_focus(session_->user(), XCB_INPUT_FOCUS_POINTER_ROOT, client_.window, XCB_CURRENT_TIME);
        session_->sync();
        X11TestSession::waitForLine(client_, [](const std::string& line) { return line == "focus in"; }, 1000ms);
    }

    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    Services services_;
    std::shared_ptr<x11::X11InputEvents> input_;
    TapRecord record_;
};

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

TEST_F(X11InputEventsTest, PassedDoubleClickKeepsItsCount) {
    declareRightButton();
    installTap(pointerMask, nullptr);
    session_->moveTo(200, 150);
    for (int i = 0; i < 2; ++i) {
        // A hand leaves some milliseconds between a release and the next press. XTest can send
        // them within a fraction of one, and when both reach the server just as it replays the
        // first press to the window, the server drops the pair: the window sees one long click.
        if (i > 0) std::this_thread::sleep_for(30ms);
        session_->button(3, true);
        session_->button(3, false);
    }
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 2; }));
    const auto downs = record_.of(InputEventType::rightMouseDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].integerField(EventField::mouseEventClickState), 1);
    EXPECT_EQ(downs[1].integerField(EventField::mouseEventClickState), 2);
    EXPECT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "button release 3").size() == 2; }));
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 2u);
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

TEST_F(X11InputEventsTest, MovesAreReadOnlyWhileWantedOrWhileAButtonIsHeld) {
    installTap(pointerMask, nullptr);
    input_->declareGrabs({.pointerMoves = false});
    input_->waitForGrabs();
    const auto moved = [&] { return record_.of(InputEventType::mouseMoved).size(); };
    session_->moveTo(200, 200);
    session_->moveTo(210, 215);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(moved(), 0u) << "no move is read while none is wanted";

    // Our own move while moves are not read expects no echo, so none of the user's moves is
    // later taken for it.
    InputEvent own = InputEvent::mouse(InputEventType::mouseMoved, {230, 230}, 0);
    own.setIntegerField(EventField::eventSourceUserData, fourCharCode("MORV"));
    input_->post(EventTapLocation::hid, own);
    input_->declareGrabs({.pointerMoves = true});
    input_->waitForGrabs();
    session_->moveTo(250, 240);
    ASSERT_TRUE(testing::eventually([&] { return moved() >= 1; }));
    const auto first = record_.of(InputEventType::mouseMoved).back();
    EXPECT_EQ(first.location, (Point{250, 240}));
    EXPECT_EQ(first.sourcePid(), 0) << "the user's move is hardware";

    // A held button brings the moves back, as the drags they are, and its release ends them.
    input_->declareGrabs({.pointerMoves = false});
    input_->waitForGrabs();
    session_->button(1, true);
    session_->moveTo(260, 250);
    session_->moveTo(270, 260);
    // The taps follow the pointer to where it went: by drags, or by the press itself when the
    // moves were made before the press was read (a raw press is placed where the pointer is then).
    EXPECT_TRUE(testing::eventually([&] {
        const auto seen = record_.of(InputEventType::leftMouseDown);
        const auto drags = record_.of(InputEventType::leftMouseDragged);
        const auto& last = drags.empty() ? seen : drags;
        return !last.empty() && last.back().location == Point{270, 260};
    }));
    session_->button(1, false);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::leftMouseUp).empty(); }));
    const auto before = moved();
    session_->moveTo(290, 270);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(moved(), before);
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

TEST_F(X11InputEventsTest, OwnPressCaughtByOurGrabGoesStraightToItsWindowOnce) {
    declareRightButton();
    installTap(pointerMask, [](const InputEvent&) { return true; });
    InputEvent down = InputEvent::mouse(InputEventType::rightMouseDown, {250, 200}, 1);
    InputEvent up = InputEvent::mouse(InputEventType::rightMouseUp, {250, 200}, 1);
    input_->post(EventTapLocation::hid, down);
    input_->post(EventTapLocation::hid, up);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 1; }));
    EXPECT_EQ(record_.of(InputEventType::rightMouseDown).size(), 1u);
    EXPECT_EQ(record_.of(InputEventType::rightMouseDown)[0].sourcePid(), getpid());
    // A user's press afterwards is still the user's, and is swallowed.
    session_->moveTo(260, 210);
    session_->button(3, true);
    session_->button(3, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 2; }));
    EXPECT_EQ(record_.of(InputEventType::rightMouseDown)[1].sourcePid(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 1u);
}

TEST_F(X11InputEventsTest, InputHandedBackAtTheReleaseOfItsSwallowedPressReachesTheWindowOnce) {
    // The user's click or key is swallowed and handed back as soon as its release is seen, from
    // the tap itself: the press is posted while the grab that the release ended is still being
    // unwound here, and the server's grab catches it again.
    auto handBack = [this](InputEventType up, InputEvent down, InputEvent release) {
        return installTap(pointerMask | keyMask, [this, up, down, release](const InputEvent& e) {
            if (e.sourcePid() != 0) return false;
            if (e.type == up) {
                input_->post(EventTapLocation::session, down);
                input_->post(EventTapLocation::session, release);
            }
            return true;
        });
    };
    auto userDowns = [this](InputEventType type) {
        const auto downs = record_.of(type);
        return std::count_if(downs.begin(), downs.end(), [](const InputEvent& e) { return e.sourcePid() == 0; });
    };

    declareRightButton();
    const auto clickTap = handBack(InputEventType::rightMouseUp, InputEvent::mouse(InputEventType::rightMouseDown, {250, 200}, 1),
             InputEvent::mouse(InputEventType::rightMouseUp, {250, 200}, 1));
    session_->moveTo(250, 200);
    session_->button(3, true);
    session_->button(3, false);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }))
        << "the handed-back click reaches the window";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 1u);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button release 3").size(), 1u);
    EXPECT_EQ(userDowns(InputEventType::rightMouseDown), 1) << "our own press is never taken for the user's";

    input_->removeTap(clickTap);
    focusClient();
    input_->declareGrabs({.keys = {{.keyCode = 53}}}); // Escape
    input_->waitForGrabs();
    handBack(InputEventType::keyUp, InputEvent::keyboard(53, true), InputEvent::keyboard(53, false));
    const unsigned escape = *session_->keycodeOf(XKB_KEY_Escape);
    session_->key(escape, true);
    session_->key(escape, false);
    const std::string released = "key release code=" + std::to_string(escape);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [&](const std::string& l) { return l.rfind(released, 0) == 0; }))
        << "the handed-back key reaches the window";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).size(), 1u);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, released).size(), 1u);
    EXPECT_EQ(userDowns(InputEventType::keyDown), 1);
}

TEST_F(X11InputEventsTest, AClickHandedBackWhereTheUserMadeItGoesBackThroughTheirOwnMouse) {
    // Posted through the XTEST device, the handed-back press would switch the master pointer's
    // slave there and back, and each switch has the server tell every window on the screen. From
    // the user's own mouse it switches nothing; its release goes the same way, or the mouse would
    // keep the button down and drop the user's next press of it.
    testing::DeviceInjector mouse(session_->user());
    ASSERT_TRUE(mouse.ready()) << "the X server has a pointer device of its own";
    handRightClicksBack();

    // Another client that hears of every slave switch.
    xcb_connection_t* watcher = xcb_connect(session_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(watcher), 0);
    X11TestSession::selectOnRoot(watcher, XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED);
    const std::uint8_t xinput = xcb_get_extension_data(watcher, &xcb_input_id)->major_opcode;
    auto slaveSwitches = [&] {
        int switches = 0;
        std::free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC && ge->extension == xinput && ge->event_type == XCB_INPUT_DEVICE_CHANGED &&
                reinterpret_cast<const xcb_input_device_changed_event_t*>(event)->reason == XCB_INPUT_CHANGE_REASON_SLAVE_SWITCH)
                ++switches;
            std::free(event);
        }
        return switches;
    };

    // Whether moves are read or not, the program knows where the pointer is in its own way.
    std::size_t clicks = 0;
    for (const bool pointerMoves : {false, true}) {
        SCOPED_TRACE(pointerMoves ? "moves read" : "moves not read");
        input_->declareGrabs({.buttons = {{.button = 1}}, .pointerMoves = pointerMoves});
        input_->waitForGrabs();
        mouse.move(250, 200 + static_cast<int>(clicks));
        mouse.sync();
        std::this_thread::sleep_for(50ms);
        (void)slaveSwitches(); // the mouse taking over from the session's earlier XTest input
        for (int n = 0; n < 2; ++n) {
            ++clicks;
            mouse.button(3, true);
            std::this_thread::sleep_for(20ms);
            mouse.button(3, false);
            ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "button release 3").size() == clicks; }))
                << "the handed-back click reaches the window";
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), clicks);
            EXPECT_EQ(slaveSwitches(), 0) << "the click handed back through the mouse switches no slave";
        }
    }
    xcb_disconnect(watcher);
}

TEST_F(X11InputEventsTest, OnlyTheUsersOwnHoldChangesTheRootsSelection) {
    // The server walks every window on the screen for each change of the root's selection: a
    // swallowed press and the click handed back at its release change nothing, and a button the
    // user holds outside our grabs reads the moves from a moment after its press to its release
    // (a click released sooner changes nothing either).
    input_->declareGrabs({.buttons = {{.button = 1}}, .pointerMoves = false});
    input_->waitForGrabs();
    handRightClicksBack();
    session_->moveTo(250, 200);
    std::this_thread::sleep_for(50ms);
    struct Case {
        const char* name;
        unsigned xbutton;
        const char* clientLine;
        std::chrono::milliseconds held;
        std::uint64_t changes;
    };
    for (const Case& c : {Case{"a click handed back", 3, "button release 3", 100ms, 0}, Case{"a press passed to the window", 1, "button release 1", 100ms, 2},
                          Case{"a quick click passed to the window", 1, "button release 1", 0ms, 0}}) {
        SCOPED_TRACE(c.name);
        const auto before = input_->selectionChanges();
        const auto seen = X11TestSession::linesStartingWith(client_, c.clientLine).size();
        session_->button(c.xbutton, true);
        if (c.held > 0ms) std::this_thread::sleep_for(c.held);
        session_->button(c.xbutton, false);
        ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, c.clientLine).size() > seen; }));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(input_->selectionChanges() - before, c.changes);
    }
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
    installTap(pointerMask, [](const InputEvent&) { return true; });
    session_->moveTo(300, 250);
    session_->button(3, true);
    session_->button(3, false);
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::rightMouseUp).empty(); }));
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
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

TEST_F(X11InputEventsTest, WheelGivenBackAsClicksWhetherReplacedOrPostedAsPixels) {
    constexpr auto wheel = eventMaskBit(InputEventType::scrollWheel);
    const auto presses = [this](unsigned xbutton) {
        return X11TestSession::linesStartingWith(client_, "button press " + std::to_string(xbutton) + " ").size();
    };
    // A tap that turns the wheel the other way: the replacement reaches the client.
    input_->declareGrabs({.wheel = true});
    input_->waitForGrabs();
    input_->createTap({.eventsOfInterest = wheel, .callback = [](const InputEvent& e) -> std::optional<InputEvent> {
                           if (e.sourcePid() != 0) return e;
                           InputEvent out = e;
                           for (auto field : {EventField::scrollWheelEventDeltaAxis1, EventField::scrollWheelEventPointDeltaAxis1}) {
                               out.setIntegerField(field, -e.integerField(field));
                           }
                           out.setDoubleField(EventField::scrollWheelEventFixedPtDeltaAxis1,
                                              -e.doubleField(EventField::scrollWheelEventFixedPtDeltaAxis1));
                           return out;
                       }});
    session_->moveTo(250, 200);
    for (int i = 0; i < 3; ++i) {
        // Notch by notch, each decided before the next comes.
        session_->button(4, true);
        session_->button(4, false);
        testing::eventually([&] { return presses(5) == static_cast<std::size_t>(i + 1); }, 500ms);
    }
    EXPECT_TRUE(testing::eventually([&] { return presses(5) == 3; })) << "three notches up arrive as three down";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presses(4), 0u);
    EXPECT_EQ(presses(5), 3u);

    // Pixel steps, as a smooth scroll posts them: a click for each notch's distance, in its
    // direction, whatever the size of the steps.
    const auto pixels = [](std::int64_t y, std::int64_t x) {
        InputEvent e;
        e.type = InputEventType::scrollWheel;
        e.location = {250, 200};
        e.setIntegerField(EventField::scrollWheelEventIsContinuous, 1);
        e.setIntegerField(EventField::scrollWheelEventPointDeltaAxis1, y);
        e.setIntegerField(EventField::scrollWheelEventPointDeltaAxis2, x);
        e.setDoubleField(EventField::scrollWheelEventFixedPtDeltaAxis1, y * 0.1);
        e.setDoubleField(EventField::scrollWheelEventFixedPtDeltaAxis2, x * 0.1);
        return e;
    };
    // Paced at about the smooth scroll's own frame rate.
    const auto post = [this](const InputEvent& e) {
        input_->post(EventTapLocation::session, e);
        std::this_thread::sleep_for(5ms);
    };
    for (int i = 0; i < 38; ++i) post(pixels(i % 2 == 0 ? 1 : 3, 0)); // 76 pixels up
    EXPECT_TRUE(testing::eventually([&] { return presses(4) == 2; }));
    for (int i = 0; i < 19; ++i) post(pixels(0, -2)); // 38 pixels to the right
    EXPECT_TRUE(testing::eventually([&] { return presses(7) == 1; }));
    // A click is posted once more than half of it gathered; a turn drops what was left of the
    // other way: 10 up, then 15 down is no click, 10 more down are.
    input_->post(EventTapLocation::session, pixels(10, 0));
    input_->post(EventTapLocation::session, pixels(-15, 0));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(presses(4), 2u);
    EXPECT_EQ(presses(5), 3u);
    input_->post(EventTapLocation::session, pixels(-10, 0));
    EXPECT_TRUE(testing::eventually([&] { return presses(5) == 4; })) << "25 down make a click";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presses(4), 2u);
    EXPECT_EQ(presses(6), 0u);
    EXPECT_EQ(presses(7), 1u);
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
} // namespace morvane::platform
