// The tap's live inspections reach the element under the click: an ordinary left click is
// observed with its control, and a click taught is captured with it. The click itself always
// reaches the application.
#include "GestureTestSupport.hpp"

#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Puts a virtual "Send" button in the editor's window and holds the tap's background reads in a
// queue, so that each simulated click runs its reads between press and release and the delegate's
// records can then be checked.
class TapElementInspectionTest : public testing::GestureEndToEndTest {
protected:
    struct ClickDelegate : testing::StrokeDelegate {
        std::vector<std::optional<PassiveClickAction>> observed;
        std::vector<std::optional<CapturedClickAction>> taught;
        void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>& click) override { observed.push_back(click); }
        void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>& click) override { taught.push_back(click); }
    };
    std::shared_ptr<ClickDelegate> clicks = std::make_shared<ClickDelegate>();
    // Work handed to `io.background` waits here; nothing runs it until `leftClick` drains the
    // queue.
    std::vector<std::function<void()>> pendingReads;

    void SetUp() override {
        GestureEndToEndTest::SetUp();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        // The inspections keep their live form; only their queue is the test's.
        restartWith([this](EventTapEnvironment& io) { io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); }; });
        // Attached after the restart, so that it is set on the manager the clicks then go through.
        manager->setDelegate(clicks);
        desktop->focusWindow(appWindow);
        auto ax = desktop->virtualAccessibility();
        // The frame spans x 300 to 380 and y 300 to 330, so the tests' click at {320, 310} lands
        // inside it.
        platform::AccessibilityNodeSpec send{.role = "AXButton", .actions = {"AXPress"}, .frame = platform::Rect{{300, 300}, {80, 30}}};
        send.attributes["AXTitle"] = platform::AccessibilityValue::string("Send");
        send.attributes["AXEnabled"] = platform::AccessibilityValue::boolean(true);
        ASSERT_TRUE(ax->addElement(*ax->windowElement(appWindow), send));
    }
    void TearDown() override {
        // The switch is static and would otherwise stay on for later tests in the same process.
        UIElementInspector::allowLiveAccessInTestProcess(false);
        GestureEndToEndTest::TearDown();
    }
    void leftClick(platform::Point at) {
        send(button(platform::InputEventType::leftMouseDown, at, 0));
        // The queue is emptied before its work runs: a read that queues another would otherwise
        // grow the vector being iterated. Such a read waits for the next click.
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& read : reads) read();
        loop().runUntilIdle();
        send(button(platform::InputEventType::leftMouseUp, at, 0));
        loop().runUntilIdle();
    }
};

TEST_F(TapElementInspectionTest, ObservedAndTaughtClicksCarryTheirControl) {
    leftClick({320, 310});
    // Asserted, not expected, since indexing an empty vector or dereferencing an empty optional
    // below would be undefined.
    ASSERT_EQ(clicks->observed.size(), 1u);
    ASSERT_TRUE(clicks->observed[0]);
    EXPECT_EQ(clicks->observed[0]->title, "Send");
    EXPECT_EQ(clicks->observed[0]->bundleIdentifier, "com.example.editor");

    manager->beginClickTeachCapture();
    loop().runUntilIdle();
    leftClick({320, 310});
    ASSERT_EQ(clicks->taught.size(), 1u);
    ASSERT_TRUE(clicks->taught[0]);
    EXPECT_EQ(clicks->taught[0]->title, "Send");
    EXPECT_EQ(clicks->taught[0]->role, "AXButton");
    // Two clicks of a press and a release each make 4, so swallowing either half of the taught
    // click would fail here.
    EXPECT_EQ(receivedButtonEvents().size(), 4u) << "both clicks reached the editor";
}

} // namespace
} // namespace morvane
