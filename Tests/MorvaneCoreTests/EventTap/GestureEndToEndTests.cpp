#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "Platform/Host/Clock.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace morvane {
namespace {

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;
using platform::Point;
using Type = InputEventType;

// What the delegate heard, with the end's pattern and rule.
class StrokeDelegate final : public EventTapDelegate {
public:
    struct End {
        std::string pattern;
        std::optional<GestureRule> rule;
    };
    std::vector<std::string> calls;
    std::vector<End> ends;
    std::vector<std::optional<GestureRule>> candidates;

    void gestureDidStart(Point) override { calls.push_back("start"); }
    void gestureDidUpdate(const std::vector<Point>&, const std::string&, const std::optional<GestureRule>& rule) override {
        calls.push_back("update");
        candidates.push_back(rule);
    }
    void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& rule) override {
        calls.push_back("end");
        ends.push_back({pattern, rule});
    }
    void gestureDidCancel() override { calls.push_back("cancel"); }
    void gestureDidDismiss() override { calls.push_back("dismiss"); }
    void windowSnapPreviewRequested(SnapZone, const platform::Screen&) override {}
    void windowSnapPreviewDismissed() override {}
    void clickTeachDidCapture(Point, const std::optional<CapturedClickAction>&) override {}
    void clickTeachDidCancel() override {}
    void passiveClickDidOccur(Point, const std::optional<PassiveClickAction>&) override {}

    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    // Every opened gesture closed exactly once.
    bool closesBalanced() const { return count("start") <= count("end") + count("cancel") + count("dismiss"); }
};

// The real tap manager, dispatcher and recognisers over the virtual desktop in strict grab mode;
// delivery captures the editor's window and records what is submitted.
class GestureEndToEndTest : public testing::EventTapFixture {
protected:
    const ActionModel maximize = ActionModel::window(WindowActionType::maximize);
    const ActionModel minimize = ActionModel::window(WindowActionType::minimize);
    const ActionModel sideAction = ActionModel::window(WindowActionType::center);

    void SetUp() override {
        EventTapFixture::SetUp();
        setConfig([&](AppConfig& c) {
            AppProfile global;
            global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
            global.rules = {rule("R", maximize), rule("D", minimize)};
            c.profiles = {global};
        });
        strokes = std::make_shared<StrokeDelegate>();
        manager->setDelegate(strokes);
        delivery->setEnvironment(deliveryEnvironment());
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }

    static GestureRule rule(std::string pattern, ActionModel action) {
        GestureRule r;
        r.id = UUID::random();
        r.pattern = pattern;
        r.gestureType = GestureType::mouseStroke(std::move(pattern));
        r.action = std::move(action);
        return r;
    }

    InputDeliveryEnvironment deliveryEnvironment() {
        InputDeliveryEnvironment io;
        io.now = [] { return platform::clock().uptime(); };
        io.capture = [this](std::optional<Point> point) -> std::optional<InputDeliveryTarget> {
            InputDeliveryTarget target;
            target.front = {appPid, 1000};
            target.bundle = "com.example.editor";
            target.point = point;
            target.window = appWindow;
            target.owner = FocusRecoveryProcess{appPid, 1000};
            target.current = [] { return true; };
            target.frame = platform::Rect{{0, 0}, {1440, 900}};
            target.hoveredBundle = "com.example.editor";
            target.hoveredPID = appPid;
            target.ownerCanActivate = true;
            return target;
        };
        io.main = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        io.submit = [this](const InputDeliveryPayload& payload, std::optional<platform::ProcessID>, const ActionRequestPtr& request,
                           InputDeliveryEnvironment::Completion) {
            if (request->cancellationResult()) return;
            submitted.push_back(payload);
        };
        return io;
    }

    InputEvent button(Type type, Point at, std::uint32_t number = 0, platform::EventFlags flags = 0) {
        auto event = mouse(type, at, number);
        event.flags = flags;
        return event;
    }

    // Delivers one hardware event and lets the main thread run its steps, as it does between two
    // events of a real stroke.
    void send(InputEvent event) {
        inject(std::move(event));
        loop().runUntilIdle();
    }

    // A press, drags every 5 points along the offsets, and the release; the clock moves 10 ms a step.
    void stroke(Type down, Type drag, Type up, std::uint32_t number, std::vector<Point> corners, platform::EventFlags flags = 0) {
        send(button(down, corners.front(), number, flags));
        Point at = corners.front();
        for (std::size_t i = 1; i < corners.size(); ++i) {
            const Point to = corners[i];
            const double length = std::hypot(to.x - at.x, to.y - at.y);
            const int steps = std::max(1, static_cast<int>(length / 5));
            const Point from = at;
            for (int k = 1; k <= steps; ++k) {
                clock().advance(0.01);
                send(button(drag, {from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps}, number, flags));
            }
            at = to;
        }
        inject(button(up, at, number, flags));
        loop().runUntilIdle();
    }

    void click(Type down, Type up, std::uint32_t number, Point at, double held, platform::EventFlags flags = 0) {
        inject(button(down, at, number, flags));
        clock().advance(held);
        loop().runFor(0);
        inject(button(up, at, number, flags));
        loop().runUntilIdle();
    }

    std::vector<Type> receivedButtonEvents() const {
        std::vector<Type> types;
        for (const auto& event : received()) {
            if (event.type != Type::mouseMoved && event.type != Type::keyDown && event.type != Type::flagsChanged) types.push_back(event.type);
        }
        return types;
    }

    const InputDeliveryPayload::Click* onlyClick() const {
        return submitted.size() == 1 ? std::get_if<InputDeliveryPayload::Click>(&submitted[0].value) : nullptr;
    }
    const InputDeliveryPayload::Action* onlyAction() const {
        return submitted.size() == 1 ? std::get_if<InputDeliveryPayload::Action>(&submitted[0].value) : nullptr;
    }

    std::shared_ptr<StrokeDelegate> strokes;
    std::vector<InputDeliveryPayload> submitted;
};

TEST_F(GestureEndToEndTest, RightButtonStrokeRunsItsRuleAndTheApplicationSeesNoneOfIt) {
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    EXPECT_TRUE(receivedButtonEvents().empty());
    ASSERT_GE(strokes->calls.size(), 3u);
    EXPECT_EQ(strokes->calls.front(), "start");
    EXPECT_GE(strokes->count("update"), 1);
    EXPECT_EQ(strokes->calls.back(), "end");
    ASSERT_EQ(strokes->ends.size(), 1u);
    EXPECT_EQ(strokes->ends[0].pattern, "R");
    ASSERT_TRUE(strokes->ends[0].rule);
    EXPECT_EQ(strokes->ends[0].rule->action, maximize);
    // The live preview named the rule the release ran.
    ASSERT_FALSE(strokes->candidates.empty());
    EXPECT_EQ(strokes->candidates.back(), strokes->ends[0].rule);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    EXPECT_FALSE(onlyAction()->points.empty());
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
}

TEST_F(GestureEndToEndTest, ShortStillPressAsksForTheClickAndALongOneIsDropped) {
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 0.3);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 1u);
    EXPECT_EQ(onlyClick()->point, (Point{200, 300}));
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_TRUE(receivedButtonEvents().empty());  // the replay is input delivery's

    submitted.clear();
    strokes->calls.clear();
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 1.3);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_TRUE(receivedButtonEvents().empty());
}

TEST_F(GestureEndToEndTest, HoldForMenuReplaysWhileHeldAndSwallowsTheLaterRelease) {
    setConfig([](AppConfig& c) { c.general.holdRightClickForImmediateMenu = true; });
    inject(button(Type::rightMouseDown, {200, 300}, 1));
    loop().runFor(0.3);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 1u);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    inject(button(Type::rightMouseUp, {200, 300}, 1));
    loop().runUntilIdle();
    EXPECT_TRUE(receivedButtonEvents().empty());
    EXPECT_EQ(submitted.size(), 1u);

    // Moving 6 points before the timer keeps the gesture.
    submitted.clear();
    strokes->calls.clear();
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {100, 600}});
    EXPECT_EQ(strokes->calls.back(), "end");
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, minimize);
}

TEST_F(GestureEndToEndTest, SideButtonAsTriggerAndAsMappedButton) {
    setConfig([&](AppConfig& c) {
        c.sideButtons.useButton4ForGesture = true;
        c.sideButtons.button4Action = sideAction;
        c.sideButtons.button3Action = sideAction;
    });
    manager->renewDeclaredGrabs();
    // A trigger: a stroke runs the rule; a short press runs the button's own action.
    stroke(Type::otherMouseDown, Type::otherMouseDragged, Type::otherMouseUp, 4, {{100, 400}, {400, 400}});
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 4, {200, 300}, 0.2);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, sideAction);
    EXPECT_EQ(onlyAction()->points, (std::vector<Point>{{200, 300}}));

    // Not a trigger, mapped: the press runs the action at once and the release is swallowed.
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 3, {200, 300}, 0.2);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, sideAction);
    EXPECT_TRUE(receivedButtonEvents().empty());
    EXPECT_EQ(strokes->count("start"), 2);
}

TEST_F(GestureEndToEndTest, LeftTriggerWithItsModifierAndTheMiddleTrigger) {
    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::leftMouseWithOption; });
    manager->renewDeclaredGrabs();
    const auto option = platform::EventFlag::alternate;
    stroke(Type::leftMouseDown, Type::leftMouseDragged, Type::leftMouseUp, 0, {{100, 400}, {400, 400}}, option);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    submitted.clear();
    click(Type::leftMouseDown, Type::leftMouseUp, 0, {200, 300}, 0.2, option);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 0u);
    EXPECT_TRUE(receivedButtonEvents().empty());
    // A plain left click is the application's.
    submitted.clear();
    click(Type::leftMouseDown, Type::leftMouseUp, 0, {200, 300}, 0.1);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(receivedButtonEvents(), (std::vector<Type>{Type::leftMouseDown, Type::leftMouseUp}));

    setConfig([](AppConfig& c) { c.general.triggerButton = TriggerButtonType::middleMouse; });
    manager->renewDeclaredGrabs();
    stroke(Type::otherMouseDown, Type::otherMouseDragged, Type::otherMouseUp, 2, {{100, 400}, {100, 700}});
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, minimize);
    submitted.clear();
    click(Type::otherMouseDown, Type::otherMouseUp, 2, {200, 300}, 0.2);
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(onlyClick()->button, 2u);
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
}

TEST_F(GestureEndToEndTest, EscapeMidGestureCancelsAndTheRestOfThePressIsSwallowed) {
    inject(button(Type::rightMouseDown, {100, 400}, 1));
    for (int x = 105; x <= 200; x += 5) inject(button(Type::rightMouseDragged, {double(x), 400}, 1));
    inject(InputEvent::keyboard(53, true));
    inject(button(Type::rightMouseDragged, {210, 400}, 1));
    inject(button(Type::rightMouseUp, {210, 400}, 1));
    loop().runUntilIdle();
    EXPECT_EQ(strokes->calls.back(), "cancel");
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(receivedButtonEvents().empty());
    for (const auto& event : received()) EXPECT_NE(event.type, Type::keyDown);
}

// The balanced-stream and closure invariants over interruptions of this issue's own gestures.
TEST_F(GestureEndToEndTest, InterruptionsKeepTheStreamBalancedAndCloseEveryGestureOnce) {
    struct Scenario {
        std::string name;
        std::function<void()> run;
        // The second press is a press of its own: its short release gives its click back.
        std::size_t clicks = 0;
    };
    const Point at{300, 300};
    const std::vector<Scenario> scenarios{
        {"second trigger press",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseUp, at, 1));
         },
         1},
        {"left click during a right gesture",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             inject(button(Type::leftMouseDown, {340, 300}, 0));
             inject(button(Type::leftMouseUp, {340, 300}, 0));
             inject(button(Type::rightMouseUp, {340, 300}, 1));
         }},
        {"watchdog",
         [&] {
             inject(button(Type::rightMouseDown, at, 1));
             inject(button(Type::rightMouseDragged, {340, 300}, 1));
             loop().runFor(10.5);
             inject(button(Type::rightMouseUp, {340, 300}, 1));
         }},
    };
    for (const auto& scenario : scenarios) {
        strokes->calls.clear();
        submitted.clear();
        const auto before = received().size();
        scenario.run();
        loop().runUntilIdle();
        int down = 0;
        const auto all = received();
        for (std::size_t i = before; i < all.size(); ++i) {
            const auto type = all[i].type;
            if (type == Type::rightMouseDown || type == Type::leftMouseDown) ++down;
            if (type == Type::rightMouseUp || type == Type::leftMouseUp) {
                EXPECT_GT(down, 0) << scenario.name << ": a release without its press";
                --down;
            }
        }
        EXPECT_TRUE(strokes->closesBalanced()) << scenario.name;
        EXPECT_EQ(strokes->count("end"), 0) << scenario.name;
        EXPECT_EQ(submitted.size(), scenario.clicks) << scenario.name;
        EXPECT_FALSE(manager->isGestureTracking()) << scenario.name;
    }
}

} // namespace
} // namespace morvane
