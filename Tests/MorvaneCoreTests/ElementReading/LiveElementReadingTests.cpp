// Element inspection against a real application: a GTK fixture on Xvfb with the accessibility
// bus, reached through the X11 desktop as the program reaches it. A click taught on a button
// becomes an element action that presses that button; the selected text of the focused field is
// read as the active context and replaced.
#include "MorvaneCore/AppMenus/ContextExtractor.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityValue;
using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;

// Starts an X server, an accessibility bus and the fixture application for each test, and installs
// the real X11 services as the process-wide platform.
class LiveElementInspectionTest : public ::testing::Test {
protected:
    // The order matters: the bus is started on the X server, and the fixture on the bus. A failed
    // assertion here skips the test body, but TearDown still runs and copes with members that were
    // never set.
    void SetUp() override {
        platform::MainLoop::shared().reset();
        MainThreadUISnapshotCache::shared().reset();
        x11_ = X11TestSession::start();
        ASSERT_TRUE(x11_);
        bus_ = AtSpiTestSession::start(*x11_);
        ASSERT_TRUE(bus_);
        app_ = bus_->launchFixture("Editor", 100, 100);
        ASSERT_NE(app_.window, 0u);
        auto services = platform::x11::openX11Desktop(x11_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        platform::install(*services);
        ax_ = services->accessibility;
        UIElementInspector::allowLiveAccessInTestProcess(true);
        // The window can exist before its controls are exposed on the bus, so the button is polled
        // for up to 10 seconds before a test may rely on the tree.
        ASSERT_TRUE(testing::eventually([&] { return find(window(), "AXButton", "Apply").has_value(); }, 10s));
    }
    // Undoes SetUp from the end: the services that talk to the bus and the X server are let go
    // before those two are stopped.
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        ax_.reset();
        platform::install({});
        bus_.reset();
        x11_.reset();
        platform::MainLoop::shared().reset();
    }

    // An attribute that fails to read, or is no string, becomes an empty string. A search for an
    // empty title therefore also finds an element without one.
    std::string text(const AccessibilityElement& element, const char* attribute) {
        auto value = ax_->attributeValue(element, attribute);
        return value && value->asString() ? *value->asString() : std::string();
    }
    // Searches depth first and returns the first match, testing a child before its descendants.
    // The starting element is not tested itself. Depth runs from 0 to 8, so the search reaches
    // nine levels below it.
    std::optional<AccessibilityElement> find(const AccessibilityElement& from, const std::string& role, const std::string& title, int depth = 0) {
        auto value = ax_->attributeValue(from, "AXChildren");
        const std::vector<AccessibilityElement> children = value && value->asElements() ? *value->asElements() : std::vector<AccessibilityElement>{};
        for (const auto& child : children) {
            if (text(child, "AXRole") == role && text(child, "AXTitle") == title) return child;
            if (depth < 8)
                if (auto found = find(child, role, title, depth + 1)) return found;
        }
        return std::nullopt;
    }
    // Centre in the coordinates the position is given in: a position of (100, 50) and a size of 60
    // by 20 give (130, 60). If either cannot be read the answer is (-1, -1).
    platform::Point centerOf(const AccessibilityElement& element) {
        const auto position = ax_->attributeValue(element, "AXPosition");
        const auto size = ax_->attributeValue(element, "AXSize");
        if (!position || !position->asPoint() || !size || !size->asSize()) return {-1, -1};
        return {position->asPoint()->x + size->asSize()->width / 2, position->asPoint()->y + size->asSize()->height / 2};
    }
    AccessibilityElement window() const { return {app_.pid, app_.window}; }
    // Waits for a line of the fixture's output that equals the text exactly. When a test expects
    // no line, the whole timeout is spent, so those calls pass a short one.
    bool logged(const std::string& line, std::chrono::milliseconds timeout = 3s) {
        return X11TestSession::waitForLine(app_, [&](const std::string& l) { return l == line; }, timeout).has_value();
    }

    // Members are destroyed in reverse order, so the accessibility service goes first and the X
    // server last, as in TearDown.
    std::unique_ptr<X11TestSession> x11_;
    std::unique_ptr<AtSpiTestSession> bus_;
    X11TestSession::Client app_;
    std::shared_ptr<platform::Accessibility> ax_;
};

TEST_F(LiveElementInspectionTest, AClickTaughtOnAButtonPressesThatButtonLater) {
    const auto apply = find(window(), "AXButton", "Apply");
    ASSERT_TRUE(apply);
    const auto captured = UIElementInspector::inspect(centerOf(*apply), std::nullopt, std::nullopt);
    ASSERT_TRUE(captured) << "the click on Apply is inspected";
    EXPECT_EQ(captured->title, "Apply");
    EXPECT_EQ(captured->role, "AXButton");
    EXPECT_FALSE(captured->bundleIdentifier.empty());

    const auto action = captured->resolvedAction(captured->defaultName());
    const auto* press = action.as<ActionModel::UIElementPress>();
    ASSERT_TRUE(press) << "a plain button becomes an element press";
    // Has to come before the press, which makes the fixture write this same line.
    EXPECT_FALSE(logged("clicked Apply", 100ms)) << "inspecting presses nothing";
    EXPECT_EQ(UIElementInspector::executePress(press->element, app_.pid, nullptr), ActionExecutionResult::submitted());
    EXPECT_TRUE(logged("clicked Apply"));
    EXPECT_FALSE(X11TestSession::waitForLine(app_, [](const std::string& l) { return l == "clicked Reset"; }, 200ms));
}

TEST_F(LiveElementInspectionTest, TheFocusedFieldsSelectionIsTheContextAndIsReplaced) {
    // The field is found by its role and an empty title.
    const auto field = find(window(), "AXTextField", "");
    ASSERT_TRUE(field);
    // Start 6 and length 5: in "hello brave world" that covers characters 6 to 10, "brave".
    ASSERT_EQ(ax_->setAttributeValue(*field, "AXSelectedTextRange", AccessibilityValue::range({6, 5})), platform::AccessibilityError::success);
    ASSERT_TRUE(testing::eventually([&] { return ContextExtractor::extractCurrentContext().selectedText == std::optional<std::string>("brave"); }, 5s))
        << "the selection of the field in front";
    EXPECT_TRUE(ContextExtractor::replaceSelectedText("bold", app_.pid));
    // The new text is polled for, as the fixture is a separate process and applies the change in
    // its own time.
    EXPECT_TRUE(testing::eventually([&] { return text(*field, "AXValue") == "hello bold world"; }, 3s)) << text(*field, "AXValue");
}

} // namespace
} // namespace morvane
