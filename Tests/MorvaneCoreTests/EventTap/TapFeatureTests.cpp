#include "GestureTestSupport.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::GestureEndToEndTest;
using platform::InputEvent;
using platform::Point;
using platform::Rect;
using Type = platform::InputEventType;
namespace EventFlag = platform::EventFlag;

class TapFeatureTest : public GestureEndToEndTest {
protected:
    std::vector<WindowDragWorker::FrameRequest> frames;
    std::vector<std::pair<Point, platform::EventFlags>> replayedClicks;

    void recordWindowOperations(EventTapEnvironment& io) {
        io.submitAnywhereWindowFrame = [this](const WindowDragWorker::FrameRequest& request) { frames.push_back(request); };
        io.postSyntheticCommandClick = [this](Point at, platform::EventFlags flags) { replayedClicks.emplace_back(at, flags); };
        io.liveSingleWindowFrame = [](std::uint32_t) { return std::optional<Rect>(Rect{{100, 100}, {600, 400}}); };
    }
};

TEST_F(TapFeatureTest, WindowAnywhereMoveFollowsTheSlopAndEscapeRestoresTheFrame) {
    setConfig([](AppConfig& c) {
        c.general.enableAnywhereWindowDrag = true;
        c.general.enableWindowSnapping = false;
    });
    restartWith([this](EventTapEnvironment& io) { recordWindowOperations(io); });
    manager->renewDeclaredGrabs();
    const auto option = EventFlag::alternate;

    send(button(Type::leftMouseDown, {300, 300}, 0, option));
    send(button(Type::leftMouseDragged, {303, 300}, 0, option));
    EXPECT_TRUE(frames.empty());  // inside the 4 pt slop
    send(button(Type::leftMouseDragged, {305, 300}, 0, option));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].targetFrame, (Rect{{105, 100}, {600, 400}}));
    EXPECT_EQ(frames[0].kind, WindowDragWorker::OperationKind::move);
    EXPECT_FALSE(frames[0].isFinalCommit);

    send(InputEvent::keyboard(53, true));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].kind, WindowDragWorker::OperationKind::restoreExact);
    EXPECT_EQ(frames[1].targetFrame, (Rect{{100, 100}, {600, 400}}));
    send(button(Type::leftMouseDragged, {400, 300}, 0, option));
    send(button(Type::leftMouseUp, {400, 300}, 0, option));
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_TRUE(receivedButtonEvents().empty());
    EXPECT_EQ(events().refusedSwallowCount(), 0u);

    // A modifier click that never left the slop gives its click back, with its flags.
    send(button(Type::leftMouseDown, {300, 300}, 0, option));
    send(button(Type::leftMouseUp, {301, 300}, 0, option));
    ASSERT_EQ(replayedClicks.size(), 1u);
    EXPECT_EQ(replayedClicks[0].first, (Point{300, 300}));
    EXPECT_EQ(replayedClicks[0].second & 0x1E0000, option);
}

TEST_F(TapFeatureTest, WindowAnywhereResizeKeepsTheMinimumAndSendsTheFinalFrame) {
    setConfig([](AppConfig& c) { c.general.enableAnywhereWindowResize = true; });
    restartWith([this](EventTapEnvironment& io) { recordWindowOperations(io); });
    manager->renewDeclaredGrabs();
    const auto flags = EventFlag::alternate | EventFlag::shift;
    send(button(Type::leftMouseDown, {690, 490}, 0, flags));  // the bottom-right corner
    send(button(Type::leftMouseDragged, {200, 200}, 0, flags));
    send(button(Type::leftMouseUp, {200, 200}, 0, flags));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].targetFrame, (Rect{{100, 100}, {220, 140}}));
    EXPECT_EQ(frames[1].kind, WindowDragWorker::OperationKind::resize);
    EXPECT_TRUE(frames[1].isFinalCommit);
    EXPECT_TRUE(receivedButtonEvents().empty());
}

TEST_F(TapFeatureTest, ALostReleaseCancelsTheGestureAfterTheGrace) {
    bool rightDown = true;
    restartWith([&](EventTapEnvironment& io) { io.isButtonPressed = [&](std::uint32_t b) { return b == 1 ? rightDown : false; }; });
    strokes->calls.clear();
    send(button(Type::rightMouseDown, {300, 300}, 1));
    rightDown = false;
    clock().advance(0.05);
    send(button(Type::mouseMoved, {300, 300}));
    EXPECT_TRUE(manager->isGestureTracking());  // within the 0.08 s grace
    clock().advance(0.5);
    send(button(Type::mouseMoved, {300, 300}));
    EXPECT_FALSE(manager->isGestureTracking());
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_TRUE(submitted.empty());
    // The button is no longer owned: a later real click of it reaches the application.
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::middleMouse; });
    manager->renewDeclaredGrabs();
    send(button(Type::rightMouseDown, {300, 300}, 1));
    send(button(Type::rightMouseUp, {300, 300}, 1));
    EXPECT_EQ(receivedButtonEvents(), (std::vector<Type>{Type::rightMouseDown, Type::rightMouseUp}));
}

// A browser's canvas (its window titled after a keyword) keeps the right button; the title is
// read only for a browser, since reading it costs a look through the window list at every press.
TEST_F(TapFeatureTest, ARightPressOverABrowserCanvasPassesAndOnlyABrowserHasItsTitleRead) {
    std::string hovered;
    int titleReads = 0;
    restartWith([&](EventTapEnvironment& io) {
        io.hoveredProcessAt = [&](Point) { return std::optional<EventTapProcessInfo>(EventTapProcessInfo{hovered, "app", "app"}); };
        io.hoveredWindowTitleAt = [&](Point) {
            ++titleReads;
            return std::optional<std::string>("Board - Whiteboard Canvas");
        };
    });
    setConfig([](AppConfig& c) {
        c.general.enableWebCanvasSmartBypass = true;
        c.general.webCanvasBypassKeywords = {"canvas"};
    });
    struct Row {
        const char* bundle;
        bool gesture;
        int reads;
    };
    for (const Row& row : {Row{"org.mozilla.firefox", false, 1}, Row{"org.gnome.TextEditor", true, 0}}) {
        hovered = row.bundle;
        titleReads = 0;
        strokes->calls.clear();
        send(button(Type::rightMouseDown, {300, 300}, 1));
        send(button(Type::rightMouseUp, {300, 300}, 1));
        loop().runUntilIdle();
        EXPECT_EQ(strokes->count("start"), row.gesture ? 1 : 0) << row.bundle;
        EXPECT_EQ(titleReads, row.reads) << row.bundle;
    }
}

TEST_F(TapFeatureTest, TitleBarDragSnapsOnRelease) {
    // The captured window covers the display; it follows the pointer.
    Rect window{{0, 0}, {1440, 900}};
    restartWith([&](EventTapEnvironment& io) { io.windowFrame = [&](std::uint32_t) { return std::optional<Rect>(window); }; });
    send(button(Type::leftMouseDown, {300, 110}, 0));
    for (double x = 290; x >= 5; x -= 15) {
        window.origin.x = x - 300;
        clock().advance(0.02);
        send(button(Type::leftMouseDragged, {x, 450}, 0));
    }
    send(button(Type::leftMouseUp, {5, 450}, 0));
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, ActionModel::window(WindowActionType::leftHalf));
    // The drag itself is the application's.
    EXPECT_EQ(receivedButtonEvents().front(), Type::leftMouseDown);
    EXPECT_EQ(receivedButtonEvents().back(), Type::leftMouseUp);
}

TEST_F(TapFeatureTest, SwitcherHotkeyOpensASessionAndReleasingTheModifierCommits) {
    struct SwitcherDelegate : testing::StrokeDelegate {
        std::vector<WindowSwitcherSessionCommand> commands;
        int triggers = 0;
        void windowSwitcherDidTriggerKeyboard(WindowSwitcherScope, bool, WindowSwitcherPrimaryModifier, const UUID&) override { ++triggers; }
        void windowSwitcherDidReceiveCommand(const WindowSwitcherSessionCommand& command) override { commands.push_back(command); }
    };
    auto switcher = std::make_shared<SwitcherDelegate>();
    manager->setDelegate(switcher);
    manager->renewDeclaredGrabs();
    send(InputEvent::keyboard(48, true, EventFlag::alternate));
    EXPECT_EQ(switcher->triggers, 1);
    EXPECT_TRUE(manager->windowSwitcherGate().isActive());
    // A key the session does not use is swallowed too.
    send(InputEvent::keyboard(0, true, EventFlag::alternate));
    auto flags = InputEvent::keyboard(58, false, 0);
    flags.type = Type::flagsChanged;
    send(flags);
    ASSERT_EQ(switcher->commands.size(), 1u);
    EXPECT_EQ(switcher->commands[0].command, WindowSwitcherEventCommand::commitSelection());
    for (const auto& event : received()) EXPECT_NE(event.type, Type::keyDown);
}

TEST_F(TapFeatureTest, EmergencyShortcutCancelsTheGestureAndCallsTheHookOnMain) {
    std::vector<EmergencyShortcutAction> actions;
    manager->setOnEmergencyShortcutTriggered([&](EmergencyShortcutAction a) { actions.push_back(a); });
    manager->renewDeclaredGrabs();
    send(button(Type::rightMouseDown, {300, 300}, 1));
    send(InputEvent::keyboard(35, true, EventFlag::control | EventFlag::alternate | EventFlag::command));
    EXPECT_EQ(actions, (std::vector<EmergencyShortcutAction>{EmergencyShortcutAction::togglePauseListening}));
    EXPECT_EQ(strokes->calls.back(), "dismiss");
    send(button(Type::rightMouseUp, {300, 300}, 1));
    EXPECT_TRUE(receivedButtonEvents().empty());
    // With Shift added it is no emergency shortcut.
    send(InputEvent::keyboard(35, true, EventFlag::control | EventFlag::alternate | EventFlag::command | EventFlag::shift));
    EXPECT_EQ(actions.size(), 1u);
    // A press no grab of ours kept (another program's grab of the chord took it) is that
    // program's: it pauses nothing and goes on.
    auto taken = InputEvent::keyboard(35, true, EventFlag::control | EventFlag::alternate | EventFlag::command);
    taken.setIntegerField(platform::EventField::unswallowable, 1);
    const auto before = received().size();
    send(taken);
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(received().size(), before + 1);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

class TapInspectionTest : public testing::GestureEndToEndTest {
protected:
    struct ClickDelegate : testing::StrokeDelegate {
        std::vector<std::optional<PassiveClickAction>> clicks;
        void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>& click) override { clicks.push_back(click); }
    };
    std::shared_ptr<ClickDelegate> clicks = std::make_shared<ClickDelegate>();
    std::vector<std::function<void()>> pendingReads;
    std::vector<ObservedShortcutEvent> observed;

    void SetUp() override {
        GestureEndToEndTest::SetUp();
        restartWith([this](EventTapEnvironment& io) {
            // The background read waits until the test lets it run.
            io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
            io.passive = [](platform::Point, const std::optional<WindowClickHint>&, const PassivePress&) {
                PassiveClickAction click;
                click.bundleIdentifier = "com.example.editor";
                click.role = "AXButton";
                return std::optional(click);
            };
            io.observeShortcut = [this](const ObservedShortcutEvent& event, const GeneralSettings&) { observed.push_back(event); };
        });
        manager->setDelegate(clicks);
    }
    void runReads() {
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& read : reads) read();
        loop().runUntilIdle();
    }
};

TEST_F(TapInspectionTest, AClickIsReportedOnceWithItsElementOrByTheFallback) {
    // The read ends before the release: one report, at the release, with the element.
    send(button(platform::InputEventType::leftMouseDown, {300, 300}, 0));
    runReads();
    send(button(platform::InputEventType::leftMouseUp, {300, 300}, 0));
    ASSERT_EQ(clicks->clicks.size(), 1u);
    ASSERT_TRUE(clicks->clicks[0]);
    EXPECT_EQ(clicks->clicks[0]->role, "AXButton");

    // The read is still running 0.8 s after the release: reported then without the element, and
    // again with it once the read ends.
    clicks->clicks.clear();
    send(button(platform::InputEventType::leftMouseDown, {300, 300}, 0));
    send(button(platform::InputEventType::leftMouseUp, {300, 300}, 0));
    EXPECT_TRUE(clicks->clicks.empty());
    loop().runFor(0.9);
    ASSERT_EQ(clicks->clicks.size(), 1u);
    EXPECT_FALSE(clicks->clicks[0]);
    runReads();
    ASSERT_EQ(clicks->clicks.size(), 2u);
    EXPECT_TRUE(clicks->clicks[1]);
    // Both clicks reached the application.
    EXPECT_EQ(receivedButtonEvents().size(), 4u);
}

TEST_F(TapInspectionTest, ShortcutObservationWaitsForTheConsentOfShortcutLearning) {
    setConfig([](AppConfig& c) { c.general.enableKeyboardShortcutLearning = true; });
    auto& privacy = ConfigManager::shared().privacy();
    AppConfig consent = ConfigManager::shared().config();
    consent.general.enableKeyboardShortcutLearning = false;
    privacy.update(consent);
    send(platform::InputEvent::keyboard(1, true, platform::EventFlag::command));
    EXPECT_TRUE(observed.empty());

    consent.general.enableKeyboardShortcutLearning = true;
    privacy.update(consent);
    send(platform::InputEvent::keyboard(1, true, platform::EventFlag::command));
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0].keyCode, 1);
    EXPECT_EQ(observed[0].modifierMask, 1u);
    // A key without Command or Control is never observed.
    send(platform::InputEvent::keyboard(1, true, platform::EventFlag::shift));
    EXPECT_EQ(observed.size(), 1u);
    consent.general.enableKeyboardShortcutLearning = false;
    privacy.update(consent);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

using Type = platform::InputEventType;

TEST_F(GestureEndToEndTest, ATriggerChangedBeforeTheActionRunsRefusesItAndTheEndBecomesACancel) {
    send(button(Type::rightMouseDown, {100, 400}, 1));
    for (int x = 105; x <= 400; x += 5) send(button(Type::rightMouseDragged, {double(x), 400}, 1));
    inject(button(Type::rightMouseUp, {400, 400}, 1));
    // The user picks another trigger before the main thread runs the action.
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::middleMouse; });
    loop().runUntilIdle();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(strokes->calls.back(), "cancel");
    EXPECT_TRUE(strokes->ends.empty());
}

TEST_F(GestureEndToEndTest, AnUnconfiguredSideButtonIsReportedOnceAndAlwaysPasses) {
    struct SideDelegate : testing::StrokeDelegate {
        std::vector<int> presses;
        void sideButtonUnconfiguredDidPress(int number, platform::Point) override { presses.push_back(number); }
    };
    auto side = std::make_shared<SideDelegate>();
    manager->setDelegate(side);
    for (int i = 0; i < 2; ++i) {
        send(button(Type::otherMouseDown, {300, 300}, 4));
        send(button(Type::otherMouseUp, {300, 300}, 4));
    }
    EXPECT_EQ(side->presses, (std::vector<int>{4}));
    EXPECT_EQ(receivedButtonEvents(), (std::vector<Type>{Type::otherMouseDown, Type::otherMouseUp, Type::otherMouseDown, Type::otherMouseUp}));
}

} // namespace
} // namespace morvane
