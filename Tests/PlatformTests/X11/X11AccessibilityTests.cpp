/*
 * Drives the accessibility service against a live X11 session with two client programs, Alpha and
 * Beta. The clients, the window manager and the display server work on their own time, so a
 * successful write or action means only that the request was accepted. The tests therefore poll
 * until the new state can be read back, and run the main loop where observer callbacks are
 * expected. The fixture starts the session and clients before opening the desktop services, and
 * lets go of them in the reverse order.
 */
#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;

class X11AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop is shared by the whole process, so it is reset before and after each test
        // to keep work left by one test out of the next.
        MainLoop::shared().reset();
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("Alpha", 100, 100, 400, 300, "Alpha window");
        other_ = session_->launchClient("Beta", 700, 200, 300, 200, "Beta window");
        ASSERT_NE(client_.window, 0u);
        auto services = x11::openX11Desktop(session_->display());
        // On failure the result carries a readable reason, which is printed here; the services may
        // be taken out only after this check.
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        ax_ = services_.accessibility;
        ASSERT_TRUE(ax_);
        // A window element is the pair of owner pid and X window id, and both have to be right for
        // it to be valid.
        window_ = {client_.pid, client_.window};
    }
    // The service and its siblings go before the session, as they were opened on the display that
    // the session provides. GoogleTest also calls this after a failed assertion in SetUp, so each
    // step has to work on members that were never filled.
    void TearDown() override {
        ax_.reset();
        services_ = {};
        session_.reset();
        MainLoop::shared().reset();
    }
    // Position and size are two separate reads, so a frame taken during a change can mix old and
    // new values; callers poll until both fit. It is empty if either read fails, for example once
    // the window is gone.
    std::optional<Rect> frame() {
        auto position = ax_->attributeValue(window_, "AXPosition");
        auto size = ax_->attributeValue(window_, "AXSize");
        if (!position || !size) return std::nullopt;
        return Rect{*position->asPoint(), *size->asSize()};
    }
    // A failed read, an absent attribute and a value that is not Boolean all count as false. A
    // negated check can thus also pass because the attribute could not be read.
    bool flag(const AccessibilityElement& element, const char* attribute) {
        auto value = ax_->attributeValue(element, attribute);
        return value && value->asBoolean().value_or(false);
    }

    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_, other_;
    Services services_;
    std::shared_ptr<Accessibility> ax_;
    AccessibilityElement window_;
};

TEST_F(X11AccessibilityTest, WindowElementsReadTheirHintsAndSetFrameAndStates) {
    const auto app = AccessibilityElement::application(client_.pid);
    const auto windows = ax_->attributeValue(app, "AXWindows");
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->asElements(), (std::vector<AccessibilityElement>{window_}));
    EXPECT_EQ(*ax_->attributeValue(window_, "AXTitle")->asString(), "Alpha window");
    EXPECT_EQ(*ax_->attributeValue(window_, "AXRole")->asString(), "AXWindow");
    EXPECT_EQ(ax_->windowNumber(window_), client_.window);
    EXPECT_EQ(ax_->attributeValue(app, "AXParent").error(), AccessibilityError::attributeUnsupported);
    EXPECT_EQ(ax_->attributeValue(window_, "AXMenuBar").error(), AccessibilityError::attributeUnsupported);
    // The window exists but belongs to Alpha; paired with Beta's pid it is an invalid element, not
    // one that lacks a title.
    EXPECT_EQ(ax_->attributeValue({other_.pid, client_.window}, "AXTitle").error(), AccessibilityError::invalidUIElement);
    const Rect start = *frame();
    EXPECT_EQ(start.origin, (Point{100, 100}));

    // Move and resize: the frame lands where asked, extents included.
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXPosition", AccessibilityValue::point({300, 150})), AccessibilityError::success);
    ASSERT_TRUE(testing::eventually([&] { return frame() && frame()->origin == Point{300, 150}; })) << frame()->origin.x;
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXSize", AccessibilityValue::size({500, 400})), AccessibilityError::success);
    ASSERT_TRUE(testing::eventually([&] { return frame() && frame()->size == Size{500, 400}; }));
    // The resize must leave the earlier move alone, so the origin is checked again after the new
    // size has arrived.
    EXPECT_EQ(frame()->origin, (Point{300, 150}));

    // Raise, minimize and restore, full screen.
    ASSERT_EQ(ax_->performAction(window_, "AXRaise"), AccessibilityError::success);
    // Raising has to show on two elements: the window becomes the main one and its application the
    // frontmost.
    ASSERT_TRUE(testing::eventually([&] { return flag(window_, "AXMain") && flag(app, "AXFrontmost"); }));
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXMinimized", AccessibilityValue::boolean(true)), AccessibilityError::success);
    ASSERT_TRUE(testing::eventually([&] { return flag(window_, "AXMinimized"); }));
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXMinimized", AccessibilityValue::boolean(false)), AccessibilityError::success);
    ASSERT_TRUE(testing::eventually([&] { return !flag(window_, "AXMinimized"); }));
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXFullScreen", AccessibilityValue::boolean(true)), AccessibilityError::success);
    // The state flag and the new size can arrive at different moments, so both are awaited
    // together; full screen means the whole 1280 by 800 screen.
    ASSERT_TRUE(testing::eventually([&] { return flag(window_, "AXFullScreen") && frame()->size == Size{1280, 800}; }));
    // The value's type is checked as well: the number 1 is not taken for true.
    EXPECT_EQ(ax_->setAttributeValue(window_, "AXFullScreen", AccessibilityValue::number(1)), AccessibilityError::illegalArgument);
}

TEST_F(X11AccessibilityTest, APositionAndASizeWrittenBackToBackBothLand) {
    // The size is written before the window manager has moved the window: it must not carry the
    // window back to where it was.
    for (const Rect target : {Rect{{320, 180}, {600, 450}}, Rect{{40, 30}, {420, 300}}}) {
        // The targets pull in opposite directions: the first moves the window right and down and
        // enlarges it, the second starts from there, moves it up and left and shrinks it. Nothing
        // waits between the two writes, as that gap is what the test is about.
        ASSERT_EQ(ax_->setAttributeValue(window_, "AXPosition", AccessibilityValue::point(target.origin)), AccessibilityError::success);
        ASSERT_EQ(ax_->setAttributeValue(window_, "AXSize", AccessibilityValue::size(target.size)), AccessibilityError::success);
        // An unreadable frame is an empty optional, which never equals the target, so polling
        // simply goes on.
        EXPECT_TRUE(testing::eventually([&] { return frame() == target; }))
            << frame()->origin.x << "," << frame()->origin.y << " " << frame()->size.width << "x" << frame()->size.height;
    }
}

TEST_F(X11AccessibilityTest, CloseButtonAsksTheWindowManagerToClose) {
    const auto button = ax_->attributeValue(window_, "AXCloseButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(*ax_->attributeValue(*button->asElement(), "AXSubrole")->asString(), "AXCloseButton");
    // The window itself does not take a press; only the button element read from it does, so the
    // action has to go to that element.
    EXPECT_EQ(ax_->performAction(window_, "AXPress"), AccessibilityError::actionUnsupported);
    ASSERT_EQ(ax_->performAction(*button->asElement(), "AXPress"), AccessibilityError::success);
    // The line comes from the client itself, which shows that the program was told to close and
    // did not just lose its window.
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& line) { return line == "closed"; }));
    // Gone with its window.
    EXPECT_TRUE(testing::eventually([&] { return ax_->attributeValue(window_, "AXTitle").error() == AccessibilityError::invalidUIElement; }));
}

TEST_F(X11AccessibilityTest, ElementAtAPointAndObserversOfMovesAndFocus) {
    const auto system = AccessibilityElement::systemWide();
    // Alpha covers x 100 to 500 and y 100 to 400, Beta x 700 to 1000 and y 200 to 400, so the
    // first two points hit one each. The third lies outside both and gives noValue, not an invalid
    // element.
    EXPECT_EQ(ax_->elementAtPosition(system, {300, 250}), window_);
    EXPECT_EQ(ax_->elementAtPosition(system, {800, 300}), (AccessibilityElement{other_.pid, other_.window}));
    EXPECT_EQ(ax_->elementAtPosition(system, {1200, 780}).error(), AccessibilityError::noValue);

    std::vector<std::pair<AccessibilityElement, std::string>> seen;
    // The list is declared before the observer, so it outlives the callback that holds a reference
    // to it.
    auto observer = ax_->createObserver(client_.pid, [&](const AccessibilityElement& e, const std::string& n) { seen.emplace_back(e, n); });
    ASSERT_TRUE(observer);
    const auto app = AccessibilityElement::application(client_.pid);
    // Notifications are requested on the application element, but they arrive with the window
    // concerned, which is what the check below compares.
    ASSERT_EQ((*observer)->addNotification(app, "AXWindowMoved"), AccessibilityError::success);
    ASSERT_EQ((*observer)->addNotification(app, "AXFocusedWindowChanged"), AccessibilityError::success);
    EXPECT_EQ((*observer)->addNotification(app, "AXMenuOpened"), AccessibilityError::notificationUnsupported);
    // Let the observer's first reading settle before anything changes.
    MainLoop::shared().runUntil([] { return false; }, 0.2);
    ASSERT_EQ(ax_->setAttributeValue(window_, "AXPosition", AccessibilityValue::point({200, 120})), AccessibilityError::success);
    ASSERT_EQ(ax_->performAction(window_, "AXRaise"), AccessibilityError::success);
    // Looks for a matching pair anywhere in the list instead of an exact sequence, so repeated or
    // additional notices do no harm.
    auto has = [&](const char* name) {
        return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == window_ && s.second == name; });
    };
    // Waiting is done by running the main loop, so that callbacks can be delivered meanwhile; both
    // notices must have been seen, in either order.
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return has("AXWindowMoved") && has("AXFocusedWindowChanged"); }));
}

} // namespace
} // namespace morvane::platform
