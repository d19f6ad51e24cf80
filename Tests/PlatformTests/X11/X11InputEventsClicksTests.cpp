#include "X11InputEventsFixture.hpp"

#include <condition_variable>

namespace morvane::platform {
namespace {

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

// Holds the event thread inside a tap until opened, as a busy moment of the taps does.
struct TapGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void wait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, 3s, [this] { return open; });
    }
    bool waitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 3s, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(X11InputEventsTest, APressOfOursThatOurGrabCatchesReachesItsWindowWhileTheTapsAreStillBusy) {
    // The answer that lets the press go on to its window follows the post in the same write: the
    // window has the press while the event thread is still busy with the press's first echo.
    declareRightButton();
    auto gate = std::make_shared<TapGate>();
    installTap(pointerMask, [gate](const InputEvent& e) {
        if (e.type == InputEventType::rightMouseDown && e.sourcePid() == getpid()) gate->wait();
        return false;
    });
    input_->post(EventTapLocation::hid, InputEvent::mouse(InputEventType::rightMouseDown, {250, 200}, 1));
    ASSERT_TRUE(gate->waitEntered());
    const bool reached = X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button press 3", 0) == 0; }, 1000ms)
                             .has_value();
    gate->release();
    EXPECT_TRUE(reached) << "the press reaches its window with no second turn of the event thread";
    input_->post(EventTapLocation::hid, InputEvent::mouse(InputEventType::rightMouseUp, {250, 200}, 1));
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }));
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::rightMouseUp).size() == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(record_.of(InputEventType::rightMouseDown).size(), 1u);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 1u);
}

TEST_F(X11InputEventsTest, AUsersPressTheServerTookJustBeforeAPressOfOursIsSeenAsGoneOnAndOurPressStillReachesItsWindow) {
    // The user's left press froze the pointer for our grab just before the server took our right
    // press: the answer behind our post let the user's press go on to its window instead. The taps
    // learn it went on, and our own press, frozen in its turn, is answered as its echo comes.
    input_->declareGrabs({.buttons = {{.button = 0}, {.button = 1}}});
    input_->waitForGrabs();
    auto gate = std::make_shared<TapGate>();
    installTap(pointerMask | keyMask, [gate](const InputEvent& e) {
        if (e.type == InputEventType::keyDown && e.sourcePid() == 0) gate->wait();
        return e.type == InputEventType::leftMouseDown && e.sourcePid() == 0;
    });
    session_->moveTo(250, 200);
    const unsigned a = *session_->keycodeOf(XKB_KEY_a);
    session_->key(a, true); // keeps the event thread in the tap
    ASSERT_TRUE(gate->waitEntered());
    session_->button(1, true);
    session_->sync();
    input_->post(EventTapLocation::hid, InputEvent::mouse(InputEventType::rightMouseDown, {250, 200}, 1));
    input_->post(EventTapLocation::hid, InputEvent::mouse(InputEventType::rightMouseUp, {250, 200}, 1));
    gate->release();
    session_->key(a, false);
    session_->button(1, false);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.rfind("button release 3", 0) == 0; }))
        << "our press and release reach the window";
    ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::leftMouseUp).empty(); }));
    const auto lefts = record_.of(InputEventType::leftMouseDown);
    ASSERT_EQ(lefts.size(), 1u);
    EXPECT_EQ(lefts[0].integerField(EventField::unswallowable), 1) << "the taps know the user's press went on";
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 1").size(), 1u);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 3").size(), 1u);
    // Nothing stays frozen: the user's next left press is the taps' to swallow again.
    session_->button(1, true);
    session_->button(1, false);
    ASSERT_TRUE(testing::eventually([&] { return record_.of(InputEventType::leftMouseUp).size() == 2; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "button press 1").size(), 1u);
}

} // namespace
} // namespace morvane::platform
