/*
 * Follows input events through the virtual pipeline. An event enters by injection as hardware or
 * by posting, passes the taps in order, may be replaced or dropped there, and then reaches an
 * application, whose received events the tests compare. Key events go to the active application,
 * mouse events to the window under the pointer. None of these tests runs the main loop, because
 * delivery is finished when the outermost inject or post returns. The last tests cover the storage
 * of fields inside an event.
 */
#include "Platform/InputEvents.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

// The characters are packed with the first one in the highest byte, which gives 0x4D4F5256 as
// checked below.
constexpr std::int64_t tag = fourCharCode("MORV");
constexpr std::uint64_t mouseMask = eventMaskBit(InputEventType::rightMouseDown) | eventMaskBit(InputEventType::rightMouseUp) |
                                    eventMaskBit(InputEventType::leftMouseDown) | eventMaskBit(InputEventType::leftMouseUp);
constexpr std::uint64_t keyMask = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp);

// Two applications stand side by side. The editor's window covers x 0 to 800 and the browser's x
// 1000 to 1800, both down to y 600, so an x between 800 and 1000 hits neither.
class InputPipelineTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // Taps and posts are refused without their grants, so these come first. Tests about
        // refusal take them away again.
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}});
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        browser = desktop->addApplication({.bundleIdentifier = "com.example.browser", .name = "Browser"});
        editorWindow = desktop->addWindow({.ownerPid = editor, .title = "Draft", .frame = {{0, 0}, {800, 600}}});
        browserWindow = desktop->addWindow({.ownerPid = browser, .title = "Home", .frame = {{1000, 0}, {800, 600}}});
        desktop->focusWindow(editorWindow);
        // The editor is active, so key events without a target process go to it.
        desktop->activateApplication(editor);
    }

    InputEvents& input() { return *desktop->services().inputEvents; }
    VirtualInputEvents& controls() { return *desktop->virtualInputEvents(); }

    // Installs a tap that sees only clicks and keys unless a mask is given. Mouse moves and
    // modifier changes are not in the default mask.
    EventTapID tap(EventTapCallback callback, std::uint64_t mask = mouseMask | keyMask, bool listenOnly = false) {
        auto id = input().createTap({.listenOnly = listenOnly, .eventsOfInterest = mask, .callback = std::move(callback)});
        // An ASSERT needs a function returning void, so a refused tap is reported here and 0 is
        // returned.
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    std::vector<InputEventType> typesReceived(ProcessID pid) const {
        std::vector<InputEventType> types;
        for (const auto& event : desktop->receivedEvents(pid)) types.push_back(event.type);
        return types;
    }

    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
    ProcessID editor = 0, browser = 0;
    WindowID editorWindow = 0, browserWindow = 0;
};

TEST_F(InputPipelineTest, SwallowedPressNeverReachesTheApplicationUnderThePointer) {
    std::vector<InputEventType> seen;
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        seen.push_back(event.type);
        if (event.type == InputEventType::rightMouseDown) return std::nullopt;
        return event;
    });
    // The point lies in the browser's window, and the browser gets the event although the editor
    // is active.
    desktop->inject(InputEvent::mouse(InputEventType::rightMouseDown, {1200, 300}, 1));
    desktop->inject(InputEvent::mouse(InputEventType::rightMouseUp, {1200, 300}, 1));

    EXPECT_EQ(seen, (std::vector{InputEventType::rightMouseDown, InputEventType::rightMouseUp}));
    // Each event is judged on its own: swallowing the press does not take the release with it.
    EXPECT_EQ(typesReceived(browser), (std::vector{InputEventType::rightMouseUp}));
    EXPECT_TRUE(desktop->receivedEvents(editor).empty());
}

TEST_F(InputPipelineTest, ReplacedEventArrivesReplacedAndLaterTapsSeeTheReplacement) {
    // Installed first, so it runs second (head insertion).
    std::vector<std::uint16_t> secondSaw;
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        secondSaw.push_back(event.keyCode());
        return event;
    });
    tap([](const InputEvent& event) -> std::optional<InputEvent> {
        // The tap receives a const event, so it changes a copy and returns that.
        InputEvent replaced = event;
        replaced.setIntegerField(EventField::keyboardEventKeycode, 13); // W
        replaced.flags = EventFlag::command;
        return replaced;
    });
    desktop->inject(InputEvent::keyboard(0, true));

    // The injected key code was 0. The second tap sees 13, so it is given the output of the first.
    EXPECT_EQ(secondSaw, std::vector<std::uint16_t>{13});
    const auto received = desktop->receivedEvents(editor);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].keyCode(), 13);
    EXPECT_EQ(received[0].flags, EventFlag::command);
}

// Location decides first, and placement only orders taps within one location.
TEST_F(InputPipelineTest, TapsRunByLocationThenPlacement) {
    std::vector<std::string> order;
    auto recorder = [&](std::string name) {
        // The name is captured by value because the parameter is gone once `recorder` returns,
        // while `order` outlives the taps' use of it.
        return [&order, name](const InputEvent& event) -> std::optional<InputEvent> {
            order.push_back(name);
            return event;
        };
    };
    auto add = [&](const char* name, EventTapLocation location, EventTapPlacement placement) {
        ASSERT_TRUE(input().createTap({.location = location, .placement = placement, .eventsOfInterest = keyMask,
                                       .callback = recorder(name)}));
    };
    add("session-head-1", EventTapLocation::session, EventTapPlacement::headInsert);
    add("annotated", EventTapLocation::annotatedSession, EventTapPlacement::headInsert);
    add("session-tail", EventTapLocation::session, EventTapPlacement::tailAppend);
    add("session-head-2", EventTapLocation::session, EventTapPlacement::headInsert);
    // Added last and at the tail, yet expected to run first, because its location comes before the
    // others.
    add("hid", EventTapLocation::hid, EventTapPlacement::tailAppend);

    desktop->inject(InputEvent::keyboard(1, true));
    // Within the session location, each head insertion goes before the earlier ones, so
    // "session-head-2" runs before "session-head-1", and the tail entry follows both.
    EXPECT_EQ(order, (std::vector<std::string>{"hid", "session-head-2", "session-head-1", "session-tail", "annotated"}));

    order.clear(); // posted at the session location: the HID taps are behind it
    input().post(EventTapLocation::session, InputEvent::keyboard(1, false));
    EXPECT_EQ(order, (std::vector<std::string>{"session-head-2", "session-head-1", "session-tail", "annotated"}));
}

TEST_F(InputPipelineTest, ListenOnlyTapsAndUninterestedTapsCannotDropEvents) {
    int listened = 0;
    // This tap returns nothing as if to drop the event, but as a listen-only tap its answer is
    // ignored.
    tap([&](const InputEvent&) -> std::optional<InputEvent> { ++listened; return std::nullopt; }, keyMask, true);
    // This one could drop events, but its mask has no keys, so it is not asked.
    tap([](const InputEvent&) -> std::optional<InputEvent> { return std::nullopt; }, mouseMask);
    desktop->inject(InputEvent::keyboard(1, true));
    EXPECT_EQ(listened, 1);
    EXPECT_EQ(typesReceived(editor), (std::vector{InputEventType::keyDown}));
}

// Sends a tagged click from this process and then a hardware event, to show how a tap can tell
// them apart.
TEST_F(InputPipelineTest, PostedEventPassesTheTapsAgainWithTagSourcePidAndALedgerEntry) {
    std::vector<InputEvent> seen;
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        seen.push_back(event);
        return event;
    });
    InputEvent click = InputEvent::mouse(InputEventType::leftMouseDown, {100, 100}, 0);
    click.setIntegerField(EventField::eventSourceUserData, tag);
    // A number of its own makes the record recognisable in the ledger.
    click.setIntegerField(EventField::mouseEventNumber, 7);
    input().post(EventTapLocation::session, click);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sourceUserData(), tag);
    EXPECT_EQ(seen[0].sourceUserData(), 0x4D4F5256);
    // The pipeline fills in the posting process; the test did not set it.
    EXPECT_EQ(seen[0].sourcePid(), desktop->ownPid());
    EXPECT_FALSE(seen[0].hardwareSenderID);
    EXPECT_EQ(desktop->receivedEvents(editor).size(), 1u);

    const auto ledger = input().recentlyPostedEvents();
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_TRUE(ledger[0].accepted);
    EXPECT_EQ(ledger[0].location, EventTapLocation::session);
    EXPECT_EQ(ledger[0].event.integerField(EventField::mouseEventNumber), 7);

    // Hardware events carry a sender and no source pid.
    desktop->inject(InputEvent::mouse(InputEventType::leftMouseUp, {100, 100}, 0));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].sourcePid(), 0);
    EXPECT_TRUE(seen[1].hardwareSenderID);
}

// A post is recognised by event type plus event number, or by type plus timestamp when no number
// is set. Only accepted records still in the ledger count.
TEST_F(InputPipelineTest, AnEventIsOurPostWhileItsAcceptedRecordIsLedgered) {
    const auto press = [](std::int64_t number, std::uint64_t timestamp = 0) {
        InputEvent event = InputEvent::mouse(InputEventType::rightMouseDown, {100, 100}, 1);
        // A number of 0 leaves the field unset, which makes the timestamp decide.
        if (number > 0) event.setIntegerField(EventField::mouseEventNumber, number);
        event.timestamp = timestamp;
        return event;
    };
    // Posted with timestamp 0. The first row asks with timestamp 99 and still matches, so the
    // number outranks the timestamp.
    input().post(EventTapLocation::session, press(7));
    input().post(EventTapLocation::session, press(0, 4242));
    InputEvent release = press(7);
    release.type = InputEventType::rightMouseUp;
    struct Row {
        const char* what;
        InputEvent event;
        bool ours;
    };
    const Row rows[] = {
        {"same number", press(7, 99), true},
        {"another number", press(8), false},
        {"same number, another type", release, false},
        {"no number, same timestamp", press(0, 4242), true},
        {"no number, another timestamp", press(0, 4243), false},
    };
    // Both the direct query and the check against a ledger snapshot must give the same answer.
    for (const Row& row : rows) {
        EXPECT_EQ(input().isRecentlyPosted(row.event), row.ours) << row.what;
        EXPECT_EQ(InputEvents::anyPostOf(input().recentlyPostedEvents(), row.event), row.ours) << row.what;
    }

    // A refused post is ledgered but is not ours to take back; a full ledger forgets the oldest.
    desktop->virtualPermissions()->revoke(PermissionKind::postEvent);
    input().post(EventTapLocation::session, press(9));
    EXPECT_FALSE(input().isRecentlyPosted(press(9)));
    // The grant has to be back before the ledger is filled, because refused posts would not count
    // as ours.
    desktop->virtualPermissions()->grantAll();
    // The numbers 100 to 355 make 256 posts, enough to push out number 7 while the newest, 355,
    // remains.
    for (std::int64_t n = 100; n < 100 + 256; ++n) input().post(EventTapLocation::session, press(n));
    EXPECT_FALSE(input().isRecentlyPosted(press(7)));
    EXPECT_TRUE(input().isRecentlyPosted(press(355)));
}

// A post made inside a tap callback is queued and not nested, so the callback finishes with the
// current event before it sees the new one.
TEST_F(InputPipelineTest, EventPostedFromATapIsDeliveredAfterTheCurrentOne) {
    std::vector<std::int64_t> order;
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        order.push_back(event.sourceUserData());
        // Only the untagged press triggers a replay. Without that test on tag and type, a replay
        // could set off another one.
        if (event.type == InputEventType::rightMouseDown && event.sourceUserData() == 0) {
            InputEvent replay = InputEvent::mouse(InputEventType::leftMouseDown, event.location, 0);
            replay.setIntegerField(EventField::eventSourceUserData, tag);
            input().post(EventTapLocation::session, replay);
            order.push_back(-1); // the post returned before the replay was tapped
            // Drops the original, so the application receives the replay alone.
            return std::nullopt;
        }
        return event;
    });
    desktop->inject(InputEvent::mouse(InputEventType::rightMouseDown, {10, 10}, 1));
    // 0 is the original press, -1 marks the return of the post, and the tag shows the replay
    // passing the same tap afterwards.
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, -1, tag}));
    EXPECT_EQ(typesReceived(editor), (std::vector{InputEventType::leftMouseDown}));
}

// A refused post reports nothing to the caller. It shows only as a ledger record that was not
// accepted.
TEST_F(InputPipelineTest, PostingWithoutTheGrantIsDroppedButLedgered) {
    desktop->virtualPermissions()->revoke(PermissionKind::postEvent);
    input().post(EventTapLocation::hid, InputEvent::keyboard(1, true));
    input().postToPid(browser, InputEvent::keyboard(1, true));
    EXPECT_TRUE(desktop->receivedEvents(editor).empty());
    EXPECT_TRUE(desktop->receivedEvents(browser).empty());
    const auto ledger = input().recentlyPostedEvents();
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_FALSE(ledger[0].accepted);
    // Posts aimed at a process are ledgered as well and carry their target.
    EXPECT_EQ(ledger[1].targetPid, browser);
}

TEST_F(InputPipelineTest, PostToPidReachesOnlyThatProcessPastTheTaps) {
    int tapped = 0;
    tap([&](const InputEvent& event) -> std::optional<InputEvent> { ++tapped; return event; });
    // The browser gets the key although the editor is active, because the target is named
    // directly.
    input().postToPid(browser, InputEvent::keyboard(13, true, EventFlag::command));
    EXPECT_EQ(tapped, 0);
    EXPECT_EQ(typesReceived(browser), (std::vector{InputEventType::keyDown}));
    EXPECT_TRUE(desktop->receivedEvents(editor).empty());
}

// A tap learns that it was disabled through its own callback, and it stays off until it is enabled
// again.
TEST_F(InputPipelineTest, TapDisabledNoticesDisableTheTapUntilReEnabled) {
    std::vector<InputEventType> seen;
    const EventTapID id = tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        seen.push_back(event.type);
        return event;
    });
    for (auto notice : {InputEventType::tapDisabledByTimeout, InputEventType::tapDisabledByUserInput}) {
        seen.clear();
        // The notice reaches the callback although its type is not in the tap's mask.
        controls().disableTap(id, notice);
        EXPECT_FALSE(input().isTapEnabled(id));
        desktop->inject(InputEvent::keyboard(2, true));
        // Only the notice was seen; the key press injected while the tap was off passed it by.
        EXPECT_EQ(seen, std::vector{notice});
        input().setTapEnabled(id, true);
        desktop->inject(InputEvent::keyboard(2, false));
        EXPECT_EQ(seen, (std::vector{notice, InputEventType::keyUp}));
    }
}

TEST_F(InputPipelineTest, SecureInputHidesKeystrokesFromTapsButNotFromTheApplication) {
    int tapped = 0;
    // This tap would swallow each key it sees, so an arriving key proves that it was not asked.
    tap([&](const InputEvent&) -> std::optional<InputEvent> { ++tapped; return std::nullopt; });
    controls().setSecureInputEnabled(true);
    EXPECT_TRUE(input().isSecureInputEnabled());
    // The keyboard event is made without a location, and the pipeline gives it the pointer's
    // position.
    desktop->setPointer({5, 6});
    desktop->inject(InputEvent::keyboard(1, true));
    EXPECT_EQ(tapped, 0);
    ASSERT_EQ(desktop->receivedEvents(editor).size(), 1u);
    EXPECT_EQ(desktop->receivedEvents(editor)[0].location, (Point{5, 6}));
    controls().setSecureInputEnabled(false);
    desktop->inject(InputEvent::keyboard(1, false));
    EXPECT_EQ(tapped, 1);
}

// Each kind of tap needs its own permission. Grants are added step by step, and creation is tried
// again after each one.
TEST_F(InputPipelineTest, TapsNeedTheirGrants) {
    auto& permissions = *desktop->virtualPermissions();
    permissions.resetAll();
    auto pass = [](const InputEvent& e) -> std::optional<InputEvent> { return e; };
    EXPECT_FALSE(input().createTap({.eventsOfInterest = keyMask, .callback = pass}));
    EXPECT_FALSE(input().createTap({.listenOnly = true, .eventsOfInterest = keyMask, .callback = pass}));
    permissions.grant(PermissionKind::listenEvent);
    // Permission to listen does not cover a tap that could change or drop events. That one is
    // accepted once accessibility is granted below.
    EXPECT_FALSE(input().createTap({.eventsOfInterest = keyMask, .callback = pass}));
    EXPECT_TRUE(input().createTap({.listenOnly = true, .eventsOfInterest = keyMask, .callback = pass}));
    permissions.grant(PermissionKind::accessibility);
    EXPECT_TRUE(input().createTap({.eventsOfInterest = keyMask, .callback = pass}));
}

// The shortcut fires only when key code and modifier both match. The application itself closes the
// window on receiving the key.
TEST_F(InputPipelineTest, ApplicationShortcutClosesItsFocusedWindow) {
    desktop->addCloseWindowShortcut(editor, 13, EventFlag::command);
    std::vector<DesktopChange> changes;
    desktop->observeChanges([&](const DesktopChange& change) { changes.push_back(change); });

    desktop->inject(InputEvent::keyboard(13, true)); // W without command: typed, nothing closes
    EXPECT_TRUE(desktop->window(editorWindow));
    desktop->inject(InputEvent::keyboard(13, true, EventFlag::command));
    EXPECT_FALSE(desktop->window(editorWindow));
    // Checks only the first change, since closing the focused window may be followed by others.
    EXPECT_EQ(changes.front(), (DesktopChange{DesktopChange::Kind::windowDestroyed, editor, editorWindow}));
}

// The queryable state is built up from events passing through, without any separate call to set
// it.
TEST_F(InputPipelineTest, SessionStateFollowsTheEvents) {
    InputEvent flags;
    flags.type = InputEventType::flagsChanged;
    flags.flags = EventFlag::command | EventFlag::shift | 0x8; // a device-dependent bit is not kept
    desktop->inject(flags);
    desktop->inject(InputEvent::mouse(InputEventType::otherMouseDown, {500, 400}, 3));
    desktop->inject(InputEvent::keyboard(49, true));

    EXPECT_EQ(input().flagsState(), EventFlag::command | EventFlag::shift);
    EXPECT_TRUE(input().buttonState(3));
    EXPECT_FALSE(input().buttonState(0));
    EXPECT_TRUE(input().keyState(49));
    // The last mouse event moved the pointer here; the key event after it does not change that.
    EXPECT_EQ(input().pointerLocation(), (Point{500, 400}));
    EXPECT_EQ(input().counterForEventType(InputEventType::otherMouseDown), 1u);
    EXPECT_EQ(input().counterForEventType(InputEventType::keyDown), 1u);

    desktop->inject(InputEvent::mouse(InputEventType::otherMouseUp, {500, 400}, 3));
    EXPECT_FALSE(input().buttonState(3));
    // Counters are kept per event type, so a release does not raise the count of presses.
    EXPECT_EQ(input().counterForEventType(InputEventType::otherMouseDown), 1u);
}

// An event names two windows: the topmost one under the pointer, and the topmost one that accepts
// mouse events. Delivery goes to the second.
TEST_F(InputPipelineTest, MouseEventsNameTheWindowsUnderThePointerAndPassThroughClickThroughWindows) {
    // Lies over the left corner of the browser's window, on a higher layer, and belongs to this
    // process.
    const WindowID overlay = desktop->addWindow({.ownerPid = desktop->ownPid(), .frame = {{1000, 0}, {100, 100}},
                                                 .layer = 25, .ignoresMouseEvents = true});
    std::vector<std::pair<std::int64_t, std::int64_t>> windows; // under the pointer, able to handle
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        windows.emplace_back(event.integerField(EventField::mouseEventWindowUnderMousePointer),
                             event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent));
        return event;
    });
    desktop->inject(InputEvent::mouse(InputEventType::leftMouseDown, {1050, 50}, 0)); // through the overlay
    desktop->inject(InputEvent::mouse(InputEventType::leftMouseDown, {1500, 50}, 0));
    desktop->inject(InputEvent::mouse(InputEventType::leftMouseDown, {900, 50}, 0)); // between the windows
    // At x 1050 the overlay is on top but the browser handles the click, at x 1500 both are the
    // browser, and at x 900 there is no window, which reads as 0.
    EXPECT_EQ(windows, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                           {overlay, browserWindow}, {browserWindow, browserWindow}, {0, 0}}));
    EXPECT_EQ(desktop->receivedEvents(browser).size(), 2u);
    EXPECT_TRUE(desktop->receivedEvents(desktop->ownPid()).empty());
    // The click between the windows has no application to go to and ends up with the system.
    EXPECT_EQ(desktop->systemReceivedEvents().size(), 1u);
}

// Taps of other processes are listed beside our own, in the order they were added here.
TEST_F(InputPipelineTest, TapListHoldsForeignAndOwnTaps) {
    controls().addForeignTap({.tappingProcess = 4242, .location = EventTapLocation::hid,
                              .eventsOfInterest = eventMaskBit(InputEventType::otherMouseDown)});
    const EventTapID own = tap([](const InputEvent& e) -> std::optional<InputEvent> { return e; });
    const auto list = input().eventTapList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].tappingProcess, 4242);
    EXPECT_EQ(list[0].location, EventTapLocation::hid);
    EXPECT_EQ(list[1].tapID, own);
    EXPECT_EQ(list[1].tappingProcess, desktop->ownPid());
    // A tap that may change events has options 0.
    EXPECT_EQ(list[1].options, 0u);
}

// For hardware clicks the pipeline fills in click state and event number itself. A press and its
// release share both.
TEST_F(InputPipelineTest, HardwareClicksCountWithinTheDoubleClickInterval) {
    std::vector<std::pair<std::int64_t, std::int64_t>> seen; // click state, event number
    tap([&](const InputEvent& event) -> std::optional<InputEvent> {
        seen.emplace_back(event.integerField(EventField::mouseEventClickState), event.integerField(EventField::mouseEventNumber));
        return event;
    });
    auto click = [&](Point at) {
        desktop->inject(InputEvent::mouse(InputEventType::leftMouseDown, at, 0));
        desktop->inject(InputEvent::mouse(InputEventType::leftMouseUp, at, 0));
    };
    click({10, 10});
    clock().advance(0.2);
    // One unit away and 0.2 later still continues the previous click.
    click({11, 10});
    clock().advance(0.6); // longer than the interval
    click({11, 10});
    clock().advance(0.1);
    click({40, 10}); // too far
    // The second click comes soon enough and close by, so its state is 2. The third is too late
    // and the fourth is 29 units off, so both start again at 1. The event number rises with each
    // click regardless.
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                        {1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 4}}));
}

TEST(InputEventTest, IntegerAndDoubleReadsShareAField) {
    InputEvent event;
    event.setDoubleField(EventField::scrollWheelEventPointDeltaAxis1, -2.75);
    event.setIntegerField(EventField::mouseEventClickState, 2);
    // Reading as an integer cuts off the fraction towards zero, so -2.75 gives -2 and not -3.
    EXPECT_EQ(event.integerField(EventField::scrollWheelEventPointDeltaAxis1), -2);
    EXPECT_EQ(event.doubleField(EventField::mouseEventClickState), 2.0);
    // An unset field reads as 0.
    EXPECT_EQ(event.integerField(EventField::eventSourceUserData), 0);

    InputEvent same;
    same.setIntegerField(EventField::mouseEventClickState, 2);
    same.setDoubleField(EventField::scrollWheelEventPointDeltaAxis1, -2.75);
    EXPECT_EQ(event, same); // the order fields were set in does not matter
}

// Past the fields an event keeps inline the list moves to the heap: reads, overwrites, equality
// and copies behave the same on both sides of that line, whatever order the fields came in.
TEST(InputEventTest, ManyFieldsReadBackAndCompareInAnyOrder) {
    // The numbers are distinct and unsorted, so the two events below are filled in truly different
    // orders.
    const std::vector<std::uint32_t> numbers = {99, 4, 42, 1, 123, 9, 45, 0, 97, 12, 200, 3, 41, 210, 7};
    // Growing by one field at a time checks the sizes just before and just after the move to the
    // heap.
    for (std::size_t count = 1; count <= numbers.size(); ++count) {
        InputEvent forward;
        InputEvent backward;
        for (std::size_t i = 0; i < count; ++i) {
            // Three times the number plus one is not 0 even for field 0, so a stored value cannot
            // be mistaken for an unset field.
            forward.setIntegerField(numbers[i], static_cast<std::int64_t>(numbers[i]) * 3 + 1);
            backward.setIntegerField(numbers[count - 1 - i], static_cast<std::int64_t>(numbers[count - 1 - i]) * 3 + 1);
        }
        EXPECT_EQ(forward, backward) << count;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(forward.hasField(numbers[i]), i < count) << count << " field " << numbers[i];
            // Fields beyond `count` have not been set and must read as 0.
            EXPECT_EQ(forward.integerField(numbers[i]), i < count ? static_cast<std::int64_t>(numbers[i]) * 3 + 1 : 0) << count;
        }
        const InputEvent copy = forward;
        EXPECT_EQ(copy, forward) << count;
        // Overwrites the first field, 99, with a double where an integer was. The copy made above
        // must keep the old value.
        forward.setDoubleField(numbers[0], 0.5);
        EXPECT_EQ(forward.doubleField(numbers[0]), 0.5) << count;
        EXPECT_NE(copy, forward) << count;
        backward.setDoubleField(numbers[0], 0.5);
        EXPECT_EQ(forward, backward) << count;
        // A field only one of two events has makes them differ.
        backward.setIntegerField(300, 0);
        // The added field holds 0, the same as an unset field reads, so equality has to look at
        // which fields are present and not only at their values.
        EXPECT_NE(forward, backward) << count;
    }
}

} // namespace
} // namespace morvane::platform
