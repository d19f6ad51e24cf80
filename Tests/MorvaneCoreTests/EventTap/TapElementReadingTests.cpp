// The tap's live inspections reach the element under the click: an ordinary left click is
// observed with its control, and a click taught is captured with it. The click itself always
// reaches the application.
#include "GestureTestSupport.hpp"

#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace morvane {
namespace {

using platform::Point;

class TapElementInspectionTest : public testing::GestureEndToEndTest {
protected:
    struct ClickDelegate : testing::StrokeDelegate {
        std::vector<std::optional<PassiveClickAction>> observed;
        std::vector<platform::Point> observedAt;
        std::vector<std::optional<CapturedClickAction>> taught;
        void passiveClickDidOccur(platform::Point at, const std::optional<PassiveClickAction>& click) override {
            observed.push_back(click);
            observedAt.push_back(at);
        }
        void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>& click) override { taught.push_back(click); }
    };
    std::shared_ptr<ClickDelegate> clicks = std::make_shared<ClickDelegate>();
    std::vector<std::function<void()>> pendingReads;

    void SetUp() override {
        GestureEndToEndTest::SetUp();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        // The inspections keep their live form; only their queue is the test's.
        restartWith([this](EventTapEnvironment& io) { io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); }; });
        manager->setDelegate(clicks);
        desktop->focusWindow(appWindow);
        auto ax = desktop->virtualAccessibility();
        platform::AccessibilityNodeSpec send{.role = "AXButton", .actions = {"AXPress"}, .frame = platform::Rect{{300, 300}, {80, 30}}};
        send.attributes["AXTitle"] = platform::AccessibilityValue::string("Send");
        send.attributes["AXEnabled"] = platform::AccessibilityValue::boolean(true);
        ASSERT_TRUE(ax->addElement(*ax->windowElement(appWindow), send));
    }
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        GestureEndToEndTest::TearDown();
    }
    // Restarts with the reads queued for the test, `menu` an open pop-up menu and every press
    // read counted in `reads`.
    void restartWithMenuOpen(platform::Rect menu, std::size_t& reads) {
        ASSERT_NO_FATAL_FAILURE(restartWith([&](EventTapEnvironment& io) {
            io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
            io.popUpMenuAt = [menu](Point at) { return menu.contains(at); };
            io.notePassivePress = [&reads](double) { ++reads; };
        }));
        clicks->observed.clear();
        clicks->observedAt.clear();
        manager->setDelegate(clicks);
        pendingReads.clear();
    }
    void leftClick(platform::Point at) {
        send(button(platform::InputEventType::leftMouseDown, at, 0));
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
    EXPECT_EQ(receivedButtonEvents().size(), 4u) << "both clicks reached the editor";
}

// The click taught is one on another program: a press on the program's own pop-up (the tray's
// menu, where teaching is stopped) passes to it and leaves the capture armed. A press taken
// before the capture was cancelled is not the click of the next arming, whose own click is.
TEST_F(TapElementInspectionTest, OwnMenusAndPressesOfAnEarlierArmingAreNeverTaught) {
    const platform::Rect ownMenu{{300, 280}, {200, 120}}; // over the editor's button
    ASSERT_NO_FATAL_FAILURE(restartWith([&](EventTapEnvironment& io) {
        io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
        io.ownPopUpAt = [ownMenu](Point at) { return ownMenu.contains(at); };
    }));
    manager->setDelegate(clicks);
    manager->beginClickTeachCapture();
    loop().runUntilIdle();
    leftClick({320, 310});
    EXPECT_TRUE(clicks->taught.empty()) << "a click on the program's own menu is not taught";
    EXPECT_TRUE(manager->isClickTeachArmed());

    clicks->taught.clear();
    ASSERT_NO_FATAL_FAILURE(restartWith([&](EventTapEnvironment& io) {
        io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
    }));
    manager->setDelegate(clicks);
    manager->beginClickTeachCapture();
    loop().runUntilIdle();
    send(button(platform::InputEventType::leftMouseDown, {320, 310}, 0));
    manager->cancelClickTeachCapture();
    manager->beginClickTeachCapture();
    loop().runUntilIdle();
    send(button(platform::InputEventType::leftMouseUp, {320, 310}, 0));
    for (auto& read : std::exchange(pendingReads, {})) read();
    loop().runUntilIdle();
    EXPECT_TRUE(clicks->taught.empty()) << "the release of a press the cancelled arming took";
    EXPECT_TRUE(manager->isClickTeachArmed()) << "still waiting for its own click";
    leftClick({320, 310});
    ASSERT_EQ(clicks->taught.size(), 1u);
    ASSERT_TRUE(clicks->taught[0]);
    EXPECT_EQ(clicks->taught[0]->title, "Send");
}

// A pick dragged from a menu's title into its open menu is read at the release, where it lands,
// also when the press's own read has not ended by then or found the application too busy to say
// it was a menu's title; a drag released beside any menu (a selection) is read at neither end.
TEST_F(TapElementInspectionTest, ADragReleasedOnAnOpenMenuIsReadWhereItIsReleased) {
    const platform::Rect menu{{80, 140}, {200, 160}};
    const Point title{100, 120}, item{180, 180}, beside{600, 180};
    struct Row {
        const char* name;
        bool pressReadEnded;
        Point releasedAt;
        std::size_t reads;
    };
    for (const Row& row : {Row{"the press's read still running at the release", false, item, 2},
                           Row{"the press's read ended with nothing", true, item, 2},
                           Row{"released beside the menu", false, beside, 1}}) {
        SCOPED_TRACE(row.name);
        std::size_t reads = 0;
        ASSERT_NO_FATAL_FAILURE(restartWithMenuOpen(menu, reads));
        send(button(platform::InputEventType::leftMouseDown, title, 0));
        if (row.pressReadEnded) {
            for (auto& read : std::exchange(pendingReads, {})) read();
            loop().runUntilIdle();
        }
        for (int k = 1; k <= 8; ++k) {
            clock().advance(0.03);
            send(button(platform::InputEventType::leftMouseDragged,
                        {title.x + (row.releasedAt.x - title.x) * k / 8, title.y + (row.releasedAt.y - title.y) * k / 8}, 0));
        }
        send(button(platform::InputEventType::leftMouseUp, row.releasedAt, 0));
        EXPECT_EQ(reads, row.reads) << "a read at the press, and one at the release on the menu";
    }
}

// A click's read that runs late (behind others, on a loaded machine) still counts the click when a
// drag nobody counts or a press on a context menu comes before it has run; and a press on an open
// menu while the last click's read has not ended (that click may have opened the menu from its
// bar) is read, not passed over as a context menu's.
TEST_F(TapElementInspectionTest, LateReadsOfEarlierClicksOutliveLaterPressesThatAreNotRead) {
    const platform::Rect menu{{500, 400}, {200, 160}};
    const Point onSend{320, 310}, inText{700, 200}, onMenu{560, 450};
    struct Row {
        const char* name;
        bool firstReadEnded;
        bool thenDrag;
        std::size_t reads;
    };
    for (const Row& row : {Row{"a selection dragged before the click's read ran", false, true, 2},
                           Row{"a press on an open menu before the click's read ran", false, false, 2},
                           Row{"a press on a context menu after the click's read ended", true, false, 1}}) {
        SCOPED_TRACE(row.name);
        std::size_t reads = 0;
        ASSERT_NO_FATAL_FAILURE(restartWithMenuOpen(menu, reads));
        send(button(platform::InputEventType::leftMouseDown, onSend, 0));
        clock().advance(0.06);
        send(button(platform::InputEventType::leftMouseUp, onSend, 0));
        if (row.firstReadEnded) {
            for (auto& read : std::exchange(pendingReads, {})) read();
            loop().runUntilIdle();
        }
        const Point pressAt = row.thenDrag ? inText : onMenu;
        send(button(platform::InputEventType::leftMouseDown, pressAt, 0));
        if (row.thenDrag) {
            for (int k = 1; k <= 6; ++k) {
                clock().advance(0.03);
                send(button(platform::InputEventType::leftMouseDragged, {pressAt.x + 10.0 * k, pressAt.y}, 0));
            }
        }
        clock().advance(0.06);
        send(button(platform::InputEventType::leftMouseUp, row.thenDrag ? Point{pressAt.x + 60, pressAt.y} : pressAt, 0));
        for (auto& read : std::exchange(pendingReads, {})) read();
        loop().runFor(1);
        EXPECT_EQ(reads, row.reads) << "presses read";
        const bool counted = !clicks->observed.empty() && clicks->observed.front() && clicks->observed.front()->title == "Send";
        EXPECT_TRUE(counted) << "the click before is counted";
    }
}

// A click that opens a drop-down whose read ends only after its release (on a loaded machine):
// the press on the menu it opened is a pick, read like any other, not passed over as a press on a
// context menu.
TEST_F(TapElementInspectionTest, APressOnAMenuOpenedByAClickWhoseReadEndedAfterItsReleaseIsRead) {
    const platform::Rect menu{{500, 400}, {200, 160}};
    const Point onChooser{540, 360}, onItem{560, 450};
    auto ax = desktop->virtualAccessibility();
    platform::AccessibilityNodeSpec chooser{.role = "AXPopUpButton", .actions = {"AXPress"}, .frame = platform::Rect{{500, 345}, {120, 30}}};
    chooser.attributes["AXTitle"] = platform::AccessibilityValue::string("Size");
    chooser.attributes["AXEnabled"] = platform::AccessibilityValue::boolean(true);
    ASSERT_TRUE(ax->addElement(*ax->windowElement(appWindow), chooser));
    std::size_t reads = 0;
    ASSERT_NO_FATAL_FAILURE(restartWithMenuOpen(menu, reads));
    send(button(platform::InputEventType::leftMouseDown, onChooser, 0));
    clock().advance(0.06);
    send(button(platform::InputEventType::leftMouseUp, onChooser, 0));
    for (auto& read : std::exchange(pendingReads, {})) read();
    loop().runFor(1);
    ASSERT_EQ(clicks->observed.size(), 1u);
    ASSERT_TRUE(clicks->observed[0]);
    ASSERT_EQ(clicks->observed[0]->role, "AXPopUpButton");
    send(button(platform::InputEventType::leftMouseDown, onItem, 0));
    clock().advance(0.06);
    send(button(platform::InputEventType::leftMouseUp, onItem, 0));
    EXPECT_EQ(reads, 2u) << "the pick in the menu the click opened is read";
}

// Clicks at a person's pace while every read is slow: each released click keeps its read, up to
// the latest one's and 32 more waiting behind it; a click past those gives up the oldest's.
TEST_F(TapElementInspectionTest, ThirtyTwoReleasedClicksWaitForTheirReadsAndTheNextGivesUpTheOldest) {
    struct Row {
        int clicks;
        std::vector<int> reported; // the clicks (counted from 0) whose reads are reported
    };
    const auto range = [](int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; ++i) out.push_back(i);
        return out;
    };
    for (const Row& row : {Row{33, range(0, 33)}, Row{34, range(1, 34)}, Row{40, range(7, 40)}}) {
        SCOPED_TRACE(row.clicks);
        std::size_t reads = 0;
        ASSERT_NO_FATAL_FAILURE(restartWithMenuOpen(platform::Rect{{0, 0}, {1, 1}}, reads));
        // Each click on its own point of the Send button; no read has run when the last is released.
        for (int i = 0; i < row.clicks; ++i) {
            const Point at{301.0 + i, 310};
            send(button(platform::InputEventType::leftMouseDown, at, 0));
            clock().advance(0.01);
            send(button(platform::InputEventType::leftMouseUp, at, 0));
            clock().advance(0.01);
        }
        ASSERT_TRUE(clicks->observed.empty());
        for (auto& read : std::exchange(pendingReads, {})) read();
        loop().runUntilIdle();
        std::vector<int> reported;
        for (std::size_t k = 0; k < clicks->observed.size(); ++k) {
            ASSERT_TRUE(clicks->observed[k]);
            EXPECT_EQ(clicks->observed[k]->title, "Send");
            reported.push_back(int(clicks->observedAt[k].x) - 301);
        }
        EXPECT_EQ(reported, row.reported) << "each kept click reported once, in order";
    }
}

} // namespace
} // namespace morvane
