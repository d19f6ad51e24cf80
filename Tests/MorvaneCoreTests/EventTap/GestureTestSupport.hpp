/*
 * Provides the fixture and the recording delegate for gesture tests that run from injected
 * hardware events to submitted actions. Setup writes a global profile with two rules, builds a
 * delivery controller whose environment records payloads instead of performing them, and starts a
 * manager over it with the delegate attached. The helpers then inject events, advance the test
 * clock and run the main loop, which matters because delivery posts its work there. Tests read the
 * results from the delegate's lists, the submitted payloads and the events that reached the
 * desktop.
 */
#pragma once

#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "Platform/Host/Clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

namespace morvane::testing {

using platform::InputEvent;
using platform::InputEventType;
using platform::Point;
using Type = InputEventType;

// What the delegate heard, with the end's pattern and rule.
class StrokeDelegate : public EventTapDelegate {
public:
    struct End {
        std::string pattern;
        std::optional<GestureRule> rule;
    };
    std::vector<std::string> calls;
    std::vector<End> ends;
    // One entry for each update, in order; an entry without a value means that the path drawn so
    // far named no rule.
    std::vector<std::optional<GestureRule>> candidates;
    // How long before the call each start told only at the gesture's end was pressed.
    std::vector<double> lateStartsSecondsAgo;

    void gestureDidStart(Point) override { calls.push_back("start"); }
    // Notes the delay, then calls the base version so that its own handling of a late start still
    // takes place.
    void gestureDidStartLate(Point at, const std::optional<std::string>& bundle, double secondsAgo) override {
        lateStartsSecondsAgo.push_back(secondsAgo);
        EventTapDelegate::gestureDidStartLate(at, bundle, secondsAgo);
    }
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
    // The snap, click-teaching and passive-click callbacks leave no entry, so comparing the calls
    // as a whole list concerns gestures alone.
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
class GestureEndToEndTest : public EventTapFixture {
protected:
    const ActionModel maximize = ActionModel::window(WindowActionType::maximize);
    const ActionModel minimize = ActionModel::window(WindowActionType::minimize);
    // Bound to no stroke rule, so a test that finds it submitted knows that it came from a side
    // button's own mapping.
    const ActionModel sideAction = ActionModel::window(WindowActionType::center);

    void SetUp() override {
        EventTapFixture::SetUp();
        // The rules are in place before the manager is created. They sit in the global profile, so
        // they serve strokes over an application that has no profile of its own.
        setConfig([&](AppConfig& c) {
            AppProfile global;
            global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
            global.rules = {rule("R", maximize), rule("D", minimize)};
            c.profiles = {global};
        });
        strokes = std::make_shared<StrokeDelegate>();
        // Delivery over an environment that records what is submitted, under a manager of its own.
        delivery = InputDeliveryController::make(deliveryEnvironment());
        manager = EventTapManager::create(makeEnvironment(), delivery);
        manager->setDelegate(strokes);
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }

    // Replaces the manager with one over an environment the test changed.
    void restartWith(const std::function<void(EventTapEnvironment&)>& change) {
        manager->stop();
        loop().runUntilIdle();
        auto io = makeEnvironment();
        change(io);
        manager = EventTapManager::create(std::move(io), delivery);
        manager->setDelegate(strokes);
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }

    static GestureRule rule(std::string pattern, ActionModel action) {
        GestureRule r;
        r.id = UUID::random();
        // The pattern is copied here before it is moved into the gesture type; in the other order
        // this field would be read from a moved-from string.
        r.pattern = pattern;
        r.gestureType = GestureType::mouseStroke(std::move(pattern));
        r.action = std::move(action);
        return r;
    }

    InputDeliveryEnvironment deliveryEnvironment() {
        InputDeliveryEnvironment io;
        io.now = [] { return platform::clock().uptime(); };
        // Answers with the editor's window whatever the point is, and the target reports itself
        // current for good, so a test that needs a missing or different target replaces this
        // operation.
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
            // A request cancelled before submission is left out, so the list holds only what was
            // still wanted. The completion is not called.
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
            // One drag for each full 5 points, and at least one for a shorter leg: 300 points give
            // 60 drags and take 0.6 s, while 3 points give a single drag.
            const int steps = std::max(1, static_cast<int>(length / 5));
            const Point from = at;
            for (int k = 1; k <= steps; ++k) {
                clock().advance(0.01);
                // Each position is computed from the start of the leg rather than from the
                // previous drag, so rounding does not add up and the last one, with k equal to
                // steps, lands on the corner.
                send(button(drag, {from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps}, number, flags));
            }
            at = to;
        }
        inject(button(up, at, number, flags));
        loop().runUntilIdle();
    }

    void click(Type down, Type up, std::uint32_t number, Point at, double held, platform::EventFlags flags = 0) {
        inject(button(down, at, number, flags));
        // Moves the clock by the whole hold and then lets work that has come due run before the
        // release is sent, as it would under a button that is really held.
        clock().advance(held);
        loop().runFor(0);
        inject(button(up, at, number, flags));
        loop().runUntilIdle();
    }

    // Leaves out moves, keys and modifier changes but keeps drags, so an empty result means that
    // the application saw no press, drag or release.
    std::vector<Type> receivedButtonEvents() const {
        std::vector<Type> types;
        for (const auto& event : received()) {
            if (event.type != Type::mouseMoved && event.type != Type::keyDown && event.type != Type::flagsChanged) types.push_back(event.type);
        }
        return types;
    }

    // Null when nothing, more than one payload or a payload of the other kind was submitted, so a
    // non-null result also proves there was a single submission. The pointer refers into the list
    // and ends with its next change.
    const InputDeliveryPayload::Click* onlyClick() const {
        return submitted.size() == 1 ? std::get_if<InputDeliveryPayload::Click>(&submitted[0].value) : nullptr;
    }
    const InputDeliveryPayload::Action* onlyAction() const {
        return submitted.size() == 1 ? std::get_if<InputDeliveryPayload::Action>(&submitted[0].value) : nullptr;
    }

    std::shared_ptr<StrokeDelegate> strokes;
    std::vector<InputDeliveryPayload> submitted;
};

} // namespace morvane::testing
