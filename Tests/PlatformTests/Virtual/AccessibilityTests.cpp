/*
 * Exercises the virtual accessibility tree that `ax` builds over a virtual desktop. Requests made
 * through `ax` are checked against the desktop's window model, and changes made in the model are
 * checked through `ax`, so both directions are covered. Waiting for a slow or hung application is
 * spent on the virtual clock. Removed windows and focus changes show in reads at once, while
 * notifications wait until the main loop runs, so tests call `runUntilIdle` before looking at what
 * observers received.
 */
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_set>

namespace morvane::platform {
namespace {

using Error = AccessibilityError;
using Value = AccessibilityValue;

// One application owns two overlapping windows. `back` spans x 100 to 700 and y 100 to 500,
// `front` spans x 300 to 900 and y 200 to 600. The hit tests pick their points from these ranges,
// so changing a frame here changes which window a point belongs to.
class AccessibilityTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop = VirtualDesktop::create();
        // The visible area leaves out the top 25 units. Zooming is expected to fill the visible
        // area and full screen the whole bounds, so the two rectangles must differ for those
        // checks to tell them apart.
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}, .visibleBounds = Rect{{0, 25}, {1440, 875}}});
        pid = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        back = desktop->addWindow({.ownerPid = pid, .title = "Back", .frame = {{100, 100}, {600, 400}}});
        front = desktop->addWindow({.ownerPid = pid, .title = "Front", .frame = {{300, 200}, {600, 400}}});
        desktop->activateApplication(pid);
        // Leaves `front` as the answer to AXFocusedWindow, which the closing and equality tests
        // start from.
        desktop->focusWindow(front);
        ax = VirtualAccessibility::create(desktop);
        app = Accessibility::applicationElement(pid);
    }

    // Dereferences the result unchecked, so the window must still exist. Tests that close a window
    // take its element beforehand and go on using that value.
    AccessibilityElement windowElement(WindowID id) { return *ax->windowElement(id); }

    std::shared_ptr<VirtualDesktop> desktop;
    std::shared_ptr<VirtualAccessibility> ax;
    ProcessID pid = 0;
    WindowID back = 0;
    WindowID front = 0;
    AccessibilityElement app;
};

TEST_F(AccessibilityTest, HungAndSlowApplicationsAnswerOnTheVirtualClock) {
    struct Case {
        AccessibilityBehavior behavior;
        double timeout;
        std::optional<Error> expected; // nothing: the read answers
        double elapsed;
    };
    // The fourth row sets a time-out of 0, which is accepted and means the default one, so the
    // hung read costs `defaultMessagingTimeout`. In the last row a forced error answers at once
    // and costs no time.
    const Case cases[] = {
        {{.hung = true}, 0.15, Error::cannotComplete, 0.15},
        {{.latency = 0.5}, 0.15, Error::cannotComplete, 0.15}, // slower than its time-out
        {{.latency = 0.05}, 0.15, std::nullopt, 0.05},
        {{.hung = true}, 0, Error::cannotComplete, VirtualAccessibility::defaultMessagingTimeout},
        {{.error = Error::apiDisabled}, 0.15, Error::apiDisabled, 0},
    };
    for (const auto& c : cases) {
        // The new behavior replaces the old one as a whole. Row three answers after 0.05 although
        // row one had set `hung`.
        ax->setApplicationBehavior(pid, c.behavior);
        ASSERT_EQ(ax->setMessagingTimeout(app, c.timeout), Error::success);
        // The clock keeps running from row to row, so only the difference belongs to this read. By
        // the third row 0.3 has already been spent.
        const double before = clock().uptime();
        const auto windows = ax->attributeValue(app, "AXWindows");
        EXPECT_NEAR(clock().uptime() - before, c.elapsed, 1e-9);
        if (c.expected) {
            // Stops the test here if the read answered, because the next line takes the error out
            // of the result.
            ASSERT_FALSE(windows);
            EXPECT_EQ(windows.error(), *c.expected);
        } else {
            ASSERT_TRUE(windows);
            EXPECT_EQ(windows->asElements()->size(), 2u);
        }
    }
}

// An element's own time-out wins, and an element without one falls back to the value set on the
// system-wide element.
TEST_F(AccessibilityTest, MessagingTimeOutsStickToTheElementAndTheGlobalOneToTheRest) {
    // A hung application uses up the whole time-out, which makes the time-out in force readable as
    // elapsed time.
    ax->setApplicationBehavior(pid, {.hung = true});
    const auto window = windowElement(front);
    ASSERT_EQ(ax->setMessagingTimeout(Accessibility::systemWideElement(), 0.3), Error::success);
    ASSERT_EQ(ax->setMessagingTimeout(window, 0.1), Error::success);
    // The refused value must leave the earlier one in place, which the 0.1 measured below
    // confirms.
    EXPECT_EQ(ax->setMessagingTimeout(window, -1), Error::illegalArgument);

    double before = clock().uptime();
    EXPECT_EQ(ax->attributeValue(window, "AXTitle").error(), Error::cannotComplete);
    EXPECT_NEAR(clock().uptime() - before, 0.1, 1e-9);

    // An equal value for the same element, obtained from another read, shares the time-out.
    before = clock().uptime();
    // Only the pid and the token are carried over, so the time-out has to be kept by element value
    // and not by object. It also covers actions, not just reads.
    EXPECT_EQ(ax->performAction(AccessibilityElement{window.pid, window.token}, "AXRaise"), Error::cannotComplete);
    EXPECT_NEAR(clock().uptime() - before, 0.1, 1e-9);

    before = clock().uptime();
    // `app` was given no time-out of its own, so the 0.3 set system-wide applies.
    EXPECT_EQ(ax->attributeValue(app, "AXTitle").error(), Error::cannotComplete);
    EXPECT_NEAR(clock().uptime() - before, 0.3, 1e-9);
}

TEST_F(AccessibilityTest, ClosingThroughTheCloseButtonRemovesTheWindowEverywhereAndAnnouncesIt) {
    std::vector<std::pair<AccessibilityElement, std::string>> received;
    bool onMainThread = false;
    // The callback writes to locals declared before the observer, so the observer is destroyed
    // before them when the test ends.
    auto observer = ax->createObserver(pid, [&](const AccessibilityElement& element, const std::string& name) {
        onMainThread = MainLoop::isMainThread();
        received.emplace_back(element, name);
    });
    ASSERT_TRUE(observer);
    // Registered on the application, yet the element handed to the callback is the window
    // concerned, as the checks on `received` show.
    ASSERT_EQ((*observer)->addNotification(app, "AXUIElementDestroyed"), Error::success);
    ASSERT_EQ((*observer)->addNotification(app, "AXFocusedWindowChanged"), Error::success);

    // Taken before the press, because the window cannot be looked up afterwards and the value is
    // needed to compare with the announcement.
    const auto window = windowElement(front);
    // The attribute's value is itself an element, and the press goes to that button rather than to
    // the window.
    const auto close = ax->attributeValue(window, "AXCloseButton")->asElement();
    ASSERT_TRUE(close);
    EXPECT_EQ(*ax->attributeValue(*close, "AXSubrole")->asString(), "AXCloseButton");
    ASSERT_EQ(ax->performAction(*close, "AXPress"), Error::success);

    // Gone from the window model and from the tree at once; the announcement waits for the loop.
    EXPECT_FALSE(desktop->window(front));
    // An element value may outlive its window. Using it then answers an error code instead of
    // stale data.
    EXPECT_EQ(ax->attributeValue(window, "AXTitle").error(), Error::invalidUIElement);
    EXPECT_EQ(ax->attributeValue(app, "AXWindows")->asElements(), std::vector{windowElement(back)});
    // Focus has already moved to the remaining window although the notification about it is still
    // queued.
    EXPECT_EQ(ax->attributeValue(app, "AXFocusedWindow")->asElement(), windowElement(back));
    EXPECT_TRUE(received.empty());

    loop().runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    // The destruction is announced before the focus change, and the element equals the one read
    // before closing, so a client can match it with what it holds.
    EXPECT_EQ(received[0], std::pair(window, std::string("AXUIElementDestroyed")));
    EXPECT_EQ(received[1], std::pair(windowElement(back), std::string("AXFocusedWindowChanged")));
    EXPECT_TRUE(onMainThread);

    // A dropped observer hears nothing more.
    observer->reset();
    // The two notifications were not unregistered one by one, so the count staying at two rests on
    // the reset alone.
    desktop->removeWindow(back);
    loop().runUntilIdle();
    EXPECT_EQ(received.size(), 2u);
}

// Walks through the answers to adding and removing: a repeated add, an unknown name, a name that
// was not added, and an element of another process each have their own code.
TEST_F(AccessibilityTest, ObserverRegistrationAnswersThePlatformCodes) {
    auto observer = *ax->createObserver(pid, [](const AccessibilityElement&, const std::string&) {});
    const auto window = windowElement(front);
    EXPECT_EQ(observer->addNotification(window, "AXWindowMiniaturized"), Error::success);
    EXPECT_EQ(observer->addNotification(window, "AXWindowMiniaturized"), Error::notificationAlreadyRegistered);
    EXPECT_EQ(observer->addNotification(window, "AXNoSuchNotification"), Error::notificationUnsupported);
    // AXTitleChanged is a known name that was not added here, so the answer differs from the one
    // for an unknown name above.
    EXPECT_EQ(observer->removeNotification(window, "AXTitleChanged"), Error::notificationNotRegistered);
    EXPECT_EQ(observer->removeNotification(window, "AXWindowMiniaturized"), Error::success);
    // An observer is bound to the process it was created for, so an element with another pid is
    // refused.
    EXPECT_EQ(observer->addNotification(Accessibility::applicationElement(pid + 1), "AXTitleChanged"),
              Error::illegalArgument);
    EXPECT_EQ(ax->createObserver(0, [](const AccessibilityElement&, const std::string&) {}).error(),
              Error::illegalArgument);

    // Adding a notification is a request to the application, so a hung one makes it fail just like
    // a read.
    ax->setApplicationBehavior(pid, {.hung = true});
    ax->setMessagingTimeout(window, 0.15);
    EXPECT_EQ(observer->addNotification(window, "AXTitleChanged"), Error::cannotComplete);
}

// The same changes are watched from the window and from the application, and they are made both
// through accessibility writes and directly in the desktop model.
TEST_F(AccessibilityTest, ModelChangesReachObserversOfTheElementAndOfItsApplication) {
    std::vector<std::string> onWindow, onApp;
    auto windowObserver = *ax->createObserver(pid, [&](const AccessibilityElement&, const std::string& n) { onWindow.push_back(n); });
    auto appObserver = *ax->createObserver(pid, [&](const AccessibilityElement&, const std::string& n) { onApp.push_back(n); });
    const auto window = windowElement(back);
    for (const char* name : {"AXMoved", "AXResized", "AXWindowMiniaturized", "AXTitleChanged"}) {
        windowObserver->addNotification(window, name);
        appObserver->addNotification(app, name);
    }
    appObserver->addNotification(app, "AXWindowCreated");
    // If notifications were matched by name alone, moving `back` could put AXMoved into `onWindow`
    // twice.
    windowObserver->addNotification(windowElement(front), "AXMoved"); // another window: not told about `back`

    EXPECT_EQ(ax->setAttributeValue(window, "AXPosition", Value::point({10, 30})), Error::success);
    EXPECT_EQ(ax->setAttributeValue(window, "AXSize", Value::size({300, 200})), Error::success);
    EXPECT_EQ(ax->setAttributeValue(window, "AXMinimized", Value::boolean(true)), Error::success);
    // The title is not settable through accessibility, so the rename has to come in through the
    // model.
    desktop->updateWindow(back, [](VirtualWindow& w) { w.title = "Renamed"; });
    desktop->addWindow({.ownerPid = pid, .title = "New", .frame = {{0, 0}, {200, 200}}});
    // All five changes are queued by now. They arrive in the order they were made, one
    // notification each.
    loop().runUntilIdle();

    EXPECT_EQ(desktop->window(back)->frame, (Rect{{10, 30}, {300, 200}}));
    EXPECT_TRUE(desktop->window(back)->isMinimized);
    const std::vector<std::string> expected{"AXMoved", "AXResized", "AXWindowMiniaturized", "AXTitleChanged"};
    EXPECT_EQ(onWindow, expected);
    auto withCreated = expected;
    // The window observer did not register for AXWindowCreated, so only the application's list has
    // this fifth entry.
    withCreated.push_back("AXWindowCreated");
    EXPECT_EQ(onApp, withCreated);
}

TEST_F(AccessibilityTest, BatchReadsCarryPerAttributeErrors) {
    // The attributes cover the different kinds of answer: a plain string, a stored error, a null
    // and a range. AXHelp is left out on purpose of the checks below, and AXWindow is supplied by
    // the tree.
    AccessibilityNodeSpec field{.role = "AXTextField", .settable = {"AXValue"}};
    field.attributes["AXValue"] = Value::string("hello");
    // A stored error becomes the attribute's answer. A batch read carries it as a value in its
    // slot, a single read turns it into the result's error.
    field.attributes["AXSubrole"] = Value::error(Error::cannotComplete);
    field.attributes["AXDescription"] = Value();
    field.attributes["AXSelectedTextRange"] = Value::range({2, 3});
    const auto element = *ax->addElement(windowElement(front), field);

    const std::vector<std::string> names{"AXRole", "AXSubrole", "AXHelp", "AXDescription", "AXSelectedTextRange", "AXWindow"};
    // Without `stopOnError` there is one slot per requested name, in request order, so slot 5
    // belongs to AXWindow even though slots 1 and 2 hold errors.
    const auto values = ax->attributeValues(element, names, false);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), names.size());
    EXPECT_EQ((*values)[0], Value::string("AXTextField"));
    EXPECT_EQ((*values)[1], Value::error(Error::cannotComplete));
    EXPECT_EQ((*values)[2], Value::error(Error::attributeUnsupported));
    EXPECT_TRUE((*values)[3].isNull()); // a delivered null stays a null, not an error
    EXPECT_EQ((*values)[4].asRange(), (AccessibilityRange{2, 3}));
    // The spec does not set this attribute. It follows from the window the element was added to.
    EXPECT_EQ((*values)[5].asElement(), windowElement(front));

    // Single reads answer the same errors as codes.
    EXPECT_EQ(ax->attributeValue(element, "AXSubrole").error(), Error::cannotComplete);
    EXPECT_EQ(ax->attributeValue(element, "AXHelp").error(), Error::attributeUnsupported);
    // The first error in request order becomes the answer for the whole batch: AXSubrole at index
    // 1 comes before the unsupported AXHelp at index 2.
    EXPECT_EQ(ax->attributeValues(element, names, /*stopOnError=*/true).error(), Error::cannotComplete);

    // A forced batch failure leaves single reads working, which is what callers fall back to.
    ax->setElementBehavior(element, {.batchError = Error::failure});
    // The forced error replaces the entire result, even with `stopOnError` off, instead of filling
    // the slots.
    EXPECT_EQ(ax->attributeValues(element, names, false).error(), Error::failure);
    EXPECT_EQ(*ax->attributeValue(element, "AXValue")->asString(), "hello");

    // Typed values: a Boolean is not a number.
    EXPECT_FALSE(ax->attributeValue(windowElement(front), "AXMinimized")->asNumber());
    // An empty optional does not equal `false`, so this also shows that a Boolean was delivered.
    EXPECT_EQ(ax->attributeValue(windowElement(front), "AXMinimized")->asBoolean(), false);
}

// Follows one window through queries, writes and presses, and checks that the answer code and the
// effect on the desktop agree. Later steps build on the state left by earlier ones.
TEST_F(AccessibilityTest, SettableQueriesAndWritesFollowWhatTheElementAllows) {
    const auto window = windowElement(front);
    // The disabled button also decides whether AXMinimized can be written, as checked below.
    ax->configureWindow(front, {.disabledButtons = {TitleBarButton::minimize}, .minimumSize = Size{200, 150}});
    // Comparing the result with `true` checks that the query succeeded as well as what it
    // answered.
    EXPECT_EQ(ax->isAttributeSettable(window, "AXPosition"), true);
    EXPECT_EQ(ax->isAttributeSettable(window, "AXTitle"), false);
    EXPECT_EQ(ax->isAttributeSettable(window, "AXMinimized"), false); // its minimize button is disabled
    // An unknown attribute is an error, while a known one that is read-only answers `false`.
    EXPECT_EQ(ax->isAttributeSettable(window, "AXNoSuchThing").error(), Error::attributeUnsupported);
    EXPECT_EQ(ax->setAttributeValue(window, "AXTitle", Value::string("x")), Error::attributeUnsupported);
    // The attribute is settable, but a size is not a point, so the type of the value is what gets
    // refused.
    EXPECT_EQ(ax->setAttributeValue(window, "AXPosition", Value::size({1, 1})), Error::illegalArgument);

    ASSERT_EQ(ax->setAttributeValue(window, "AXSize", Value::size({50, 50})), Error::success);
    // The write succeeds although 50 by 50 was raised to the minimum of 200 by 150. A caller that
    // needs the real size has to read it back.
    EXPECT_EQ(desktop->window(front)->frame.size, (Size{200, 150}));

    // A press on the disabled minimize button is accepted and changes nothing.
    EXPECT_EQ(ax->performAction(*ax->titleBarButton(front, TitleBarButton::minimize), "AXPress"), Error::success);
    EXPECT_FALSE(desktop->window(front)->isMinimized);
    // An action the element does not offer is an error, unlike the press on a disabled button,
    // which succeeds without effect.
    EXPECT_EQ(ax->performAction(window, "AXPress"), Error::actionUnsupported);

    // Zoom fills the visible bounds, so the window starts at y 25. Full screen below covers the
    // display from y 0.
    ASSERT_EQ(ax->performAction(*ax->titleBarButton(front, TitleBarButton::zoom), "AXPress"), Error::success);
    EXPECT_EQ(desktop->window(front)->frame, (Rect{{0, 25}, {1440, 875}}));
    ASSERT_EQ(ax->setAttributeValue(window, "AXFullScreen", Value::boolean(true)), Error::success);
    EXPECT_EQ(desktop->window(front)->frame, (Rect{{0, 0}, {1440, 900}}));
    EXPECT_EQ(ax->attributeValue(window, "AXFullScreen")->asBoolean(), true);

    // Raising does more than reorder: the window also becomes the focused and main one. The
    // desktop lists the front window first.
    ASSERT_EQ(ax->performAction(windowElement(back), "AXRaise"), Error::success);
    EXPECT_EQ(desktop->windows(pid).front().id, back);
    EXPECT_EQ(ax->attributeValue(app, "AXFocusedWindow")->asElement(), windowElement(back));
    EXPECT_EQ(ax->attributeValue(windowElement(back), "AXMain")->asBoolean(), true);

    // A window that offers cancel is dismissed by it; others do not offer it.
    EXPECT_EQ(ax->performAction(windowElement(back), "AXCancel"), Error::actionUnsupported);
    // Being cancellable adds AXCancel after AXRaise, so the offered actions change with the
    // configuration of a live window.
    ax->configureWindow(back, {.subrole = "AXDialog", .cancels = true});
    EXPECT_EQ(ax->actionNames(windowElement(back)), (std::vector<std::string>{"AXRaise", "AXCancel"}));
    ASSERT_EQ(ax->performAction(windowElement(back), "AXCancel"), Error::success);
    EXPECT_FALSE(desktop->window(back));
}

TEST_F(AccessibilityTest, ElementAtPositionFindsTheDeepestElementOfTheFrontWindow) {
    // Frames are relative to the window's origin. With the window at (300, 200) the toolbar covers
    // screen y 222 to 262.
    AccessibilityNodeSpec toolbar{.role = "AXToolbar", .frame = Rect{{0, 22}, {600, 40}}};
    // This frame is relative to the window too, not to the toolbar. On screen it spans x 310 to
    // 340 and y 226 to 256.
    AccessibilityNodeSpec button{.role = "AXButton", .actions = {"AXPress"}, .frame = Rect{{10, 26}, {30, 30}}};
    button.attributes["AXTitle"] = Value::string("Bold");
    // `push_back` copies the spec, so the title has to be set before this line.
    toolbar.children.push_back(button);
    const auto toolbarElement = *ax->addElement(windowElement(front), toolbar);
    // `addElement` hands back only the top element, so the button is reached as its first child.
    const auto buttonElement = ax->children(toolbarElement).at(0);
    const auto system = Accessibility::systemWideElement();

    struct Case {
        Point point;
        std::optional<AccessibilityElement> expected;
    };
    // Points are written as window origin plus offset. (320, 240) lies in both button and toolbar
    // and must give the button, (400, 240) only in the toolbar, and (400, 500) below it in the
    // bare window. The last point is on the display but over no window, which answers `noValue`.
    const Case cases[] = {
        {{300 + 15, 200 + 11}, ax->titleBarButton(front, TitleBarButton::close)},
        {{300 + 20, 200 + 40}, buttonElement},
        {{300 + 100, 200 + 40}, toolbarElement},
        {{300 + 100, 200 + 300}, windowElement(front)},
        {{150, 150}, windowElement(back)}, // only the back window is there
        {{1300, 800}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = ax->elementAtPosition(system, c.point);
        if (c.expected) EXPECT_EQ(hit, *c.expected) << c.point.x << "," << c.point.y;
        else EXPECT_EQ(hit.error(), Error::noValue);
    }
    // The window follows its frame: its elements move with it.
    desktop->updateWindow(front, [](VirtualWindow& w) { w.frame.origin = {500, 400}; });
    // The same offset of (20, 40) hits the button at the new origin, and its position is 500 + 10
    // and 400 + 26. The element taken before the move stays valid.
    EXPECT_EQ(ax->elementAtPosition(system, {500 + 20, 400 + 40}), buttonElement);
    EXPECT_EQ(ax->attributeValue(buttonElement, "AXPosition")->asPoint(), (Point{510, 426}));
    // Only the window element has a window number. An element inside the window and the
    // application both answer `failure`.
    EXPECT_EQ(ax->windowNumber(windowElement(front)), front);
    EXPECT_EQ(ax->windowNumber(buttonElement).error(), Error::failure);
    EXPECT_EQ(ax->windowNumber(app).error(), Error::failure);

    ASSERT_EQ(ax->performAction(buttonElement, "AXPress"), Error::success);
    // The log holds the press alone; the reads and hit tests before it add no entries.
    ASSERT_EQ(ax->performedActions().size(), 1u);
    EXPECT_EQ(ax->performedActions()[0].title, "Bold");
}

TEST_F(AccessibilityTest, ElementsAreEqualAndHashAlikeWhicheverCallProducedThem) {
    const auto fromFocus = *ax->attributeValue(app, "AXFocusedWindow")->asElement();
    const auto fromList = ax->attributeValue(app, "AXWindows")->asElements()->front();
    // The point lies inside `front` and to the right of `back`, which ends at x 700, so overlap
    // plays no part.
    const auto fromHit = *ax->elementAtPosition(Accessibility::systemWideElement(), {800, 500});
    EXPECT_EQ(fromFocus, fromList);
    EXPECT_EQ(fromFocus, fromHit);
    // Three equal values and one other go in and two remain, which needs equal elements to have
    // equal hashes.
    std::unordered_set<AccessibilityElement> set{fromFocus, fromList, fromHit, windowElement(back)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(ax->processIdentifier(fromFocus), pid);
    // The system-wide element belongs to no process, so there is no pid to answer with.
    EXPECT_EQ(ax->processIdentifier(Accessibility::systemWideElement()).error(), Error::illegalArgument);
    EXPECT_EQ(ax->attributeValue(Accessibility::systemWideElement(), "AXFocusedApplication")->asElement(), app);
}

// Menus nest with an extra level: the bar holds "File", "File" holds a menu, and that menu holds
// the items. The walk below takes one `children` step for each level.
TEST_F(AccessibilityTest, MenusExposeItemsShortcutsAndEnabledState) {
    using Spec = AccessibilityNodeSpec;
    auto save = Spec::menuItem("Save", "S");
    // The third argument is what AXMenuItemCmdModifiers answers further down.
    auto export_ = Spec::menuItem("Export", "E", 1, /*enabled=*/false);
    const auto bar = ax->setMenuBar(pid, {Spec::menuBarMenu("File", {save, export_, Spec::submenu("Open Recent", {Spec::menuItem("a.txt")})})});
    EXPECT_EQ(ax->attributeValue(app, "AXMenuBar")->asElement(), bar);

    const auto file = ax->children(bar).at(0);
    const auto menu = ax->children(file).at(0);
    EXPECT_EQ(*ax->attributeValue(menu, "AXTitle")->asString(), "");
    const auto items = ax->children(menu);
    ASSERT_EQ(items.size(), 3u);

    const std::vector<std::string> names{"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers",
                                         "AXMenuItemCmdVirtualKey", "AXMenuItemCmdGlyph", "AXEnabled"};
    const auto exportValues = *ax->attributeValues(items[1], names, false);
    EXPECT_EQ(exportValues[0], Value::string("Export"));
    EXPECT_EQ(exportValues[1], Value::string("E"));
    EXPECT_EQ(exportValues[2], Value::number(1));
    // The shortcut is defined by a character, so there is no key code. The attribute is known but
    // empty, which is `noValue` and not `attributeUnsupported`.
    EXPECT_EQ(exportValues[3], Value::error(Error::noValue));
    EXPECT_EQ(exportValues[5], Value::boolean(false));
    EXPECT_EQ(ax->attributeValue(items[2], "AXMenuItemCmdChar").error(), Error::noValue);
    // The submenu follows the same nesting: the item's child is a menu, and "a.txt" is inside
    // that.
    EXPECT_EQ(ax->children(ax->children(items[2]).at(0)).size(), 1u);

    EXPECT_EQ(ax->performAction(items[0], "AXPress"), Error::success);
    EXPECT_EQ(ax->performAction(items[1], "AXPress"), Error::success); // disabled: nothing happens
    // Both presses answered success, but only the enabled item leaves an entry.
    ASSERT_EQ(ax->performedActions().size(), 1u);
    EXPECT_EQ(ax->performedActions()[0].title, "Save");
    EXPECT_EQ(ax->performedActions()[0].role, "AXMenuItem");
}

// Readers on other threads while the model changes (run under ThreadSanitizer).
TEST_F(AccessibilityTest, ReadsFromOtherThreadsWhileWindowsComeAndGo) {
    // Gives each closed window a notification to deliver, so the loop has work to do while the
    // reader runs.
    auto observer = *ax->createObserver(pid, [](const AccessibilityElement&, const std::string&) {});
    observer->addNotification(app, "AXUIElementDestroyed");
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread reader([&] {
        while (!done) {
            if (auto windows = ax->attributeValue(app, "AXWindows")) {
                const auto elements = windows->asElements().value_or(std::vector<AccessibilityElement>{});
                // A window may close between listing it and reading it. Either answer is
                // acceptable then, so the result is dropped.
                for (const auto& w : elements) (void)ax->attributeValues(w, {"AXTitle", "AXPosition"}, false);
            }
            (void)ax->elementAtPosition(Accessibility::systemWideElement(), {350, 250});
            ++answered;
        }
    });
    // Each round adds one window and closes it through its own button, so the desktop ends with
    // the two windows from `SetUp`.
    for (int i = 0; i < 200; ++i) {
        const WindowID id = desktop->addWindow({.ownerPid = pid, .title = "T", .frame = {{0, 0}, {400, 400}}});
        ax->addElement(windowElement(id), {.role = "AXButton", .frame = Rect{{1, 1}, {5, 5}}});
        ax->performAction(*ax->titleBarButton(id, TitleBarButton::close), "AXPress");
        loop().runUntilIdle();
    }
    while (answered < 5) std::this_thread::yield();
    // Set only after five full reader rounds, since the 200 rounds above could finish before the
    // reader gets going. The join must follow before the locals that the thread uses by reference
    // go away.
    done = true;
    reader.join();
    EXPECT_EQ(desktop->windows(pid).size(), 2u);
}

TEST_F(AccessibilityTest, UntrustedProcessesAndEndedApplicationsAreRefused) {
    bool trusted = false;
    // The check is asked again on later requests, so changing the captured flag is enough and
    // nothing has to be installed anew.
    ax->setTrustCheck([&] { return trusted; });
    EXPECT_EQ(ax->attributeValue(app, "AXWindows").error(), Error::apiDisabled);
    EXPECT_EQ(ax->createObserver(pid, [](const AccessibilityElement&, const std::string&) {}).error(), Error::apiDisabled);
    trusted = true;
    const auto window = windowElement(front);
    // Ends the application while its elements are still held. The application element and the
    // window element both turn invalid.
    desktop->terminateApplication(pid);
    EXPECT_EQ(ax->attributeValue(app, "AXWindows").error(), Error::invalidUIElement);
    EXPECT_EQ(ax->attributeValue(window, "AXTitle").error(), Error::invalidUIElement);
}

} // namespace
} // namespace morvane::platform
