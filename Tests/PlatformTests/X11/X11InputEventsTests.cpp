#include "Platform/InputEvents.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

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
    EXPECT_GE(input_->refusedSwallowCount(), refusedBefore + 2);
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button release 3").empty());
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 1").size(), 1u);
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

TEST_F(X11InputEventsTest, PostedCommandWReachesTheClientAsControlWOnEveryLayout) {
    struct Case {
        const char* layout;
        unsigned keycode;
    };
    for (const Case& c : {Case{"us", 25}, Case{"fr", 52}}) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(session_->runTool({"setxkbmap", "-display", session_->display(), c.layout}));
        // The backend reloads the layout on the server's notice.
        std::this_thread::sleep_for(100ms);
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
    EXPECT_EQ(input_->recentlyPostedEvents().size(), 2u);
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
}

} // namespace
} // namespace morvane::platform
