#include "AppStateFixture.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "Platform/Evdev/ContactEventSource.hpp"
#include "Platform/Evdev/EvdevMultitouch.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"
#include "Support/RecordedTouchpad.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

constexpr platform::EventFlags controlOption = platform::EventFlag::control | platform::EventFlag::alternate;

class TrackpadTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        configuration.stored.general.enableTrackpadGestures = true;
        configuration.stored.general.windowSnapGap = 50;
        auto options = stateOptions();
        options.engine->modifierFlags = [this] { return flags; };
        options.engine->frontmostApplication = [this] { return front; };
        options.engine->dispatchAction = [this](const ActionModel& action) { dispatched.push_back(action); };
        options.engine->executeWindowAction = [this](WindowActionType action, double padding) {
            windowActions.push_back({action, padding});
        };
        makeState(std::move(options));
    }
    static GestureRule rule(GestureType type, ActionModel action, bool enabled = true) {
        GestureRule r;
        r.id = UUID::random();
        r.gestureType = std::move(type);
        r.action = std::move(action);
        r.isEnabled = enabled;
        return r;
    }

    platform::EventFlags flags = controlOption;
    std::optional<AppStateEngineEnvironment::FrontmostApplication> front =
        AppStateEngineEnvironment::FrontmostApplication{"com.example.editor", "Editor", "editor"};
    std::vector<ActionModel> dispatched;
    std::vector<std::pair<WindowActionType, double>> windowActions;
};

TEST_F(TrackpadTest, BuiltInGesturesNeedExactlyControlAndOption) {
    state->onTrackpadSwipe(3, StrokeDirection::left);
    ASSERT_EQ(windowActions.size(), 1u);
    EXPECT_EQ(windowActions[0], std::make_pair(WindowActionType::leftHalf, 32.0));
    flags = controlOption | platform::EventFlag::command;
    state->onTrackpadSwipe(3, StrokeDirection::left);
    flags = controlOption;
    state->onTrackpadSwipe(3, StrokeDirection::upLeft);
    state->onTrackpadSwipe(5, StrokeDirection::up);
    EXPECT_EQ(windowActions.size(), 1u);
    EXPECT_TRUE(dispatched.empty());
    // The overview of pinch-in and four fingers up only where the desktop has one.
    state->onTrackpadPinch(GestureType::PinchDirection::pinchOut);
    state->onTrackpadPinch(GestureType::PinchDirection::pinchIn);
    state->onTrackpadSwipe(4, StrokeDirection::up);
    EXPECT_EQ(dispatched, (std::vector<ActionModel>{ActionModel::system(SystemActionType::showDesktop)})) << "a bare desktop has no overview";
    dispatched.clear();
    auto desktop = platform::VirtualDesktop::create();
    desktop->virtualSystemControl()->setSupported(platform::SystemControl::Command::showOverview, true);
    desktop->install();
    state->onTrackpadPinch(GestureType::PinchDirection::pinchOut);
    state->onTrackpadPinch(GestureType::PinchDirection::pinchIn);
    state->onTrackpadSwipe(4, StrokeDirection::up);
    platform::install({});
    EXPECT_EQ(dispatched, (std::vector<ActionModel>{ActionModel::system(SystemActionType::showDesktop),
                                                    ActionModel::system(SystemActionType::missionControl),
                                                    ActionModel::system(SystemActionType::missionControl)}));
    // Paused or switched off: nothing.
    dispatched.clear();
    state->toggleEnabled();
    state->onTrackpadSwipe(4, StrokeDirection::up);
    state->toggleEnabled();
    state->config.general.enableTrackpadGestures = false;
    state->onTrackpadSwipe(4, StrokeDirection::up);
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(TrackpadTest, RulesWinInOrderAndExclusionStopsEverything) {
    AppProfile app;
    app.bundleIdentifier = "com.example.editor";
    app.rules = {rule(GestureType::trackpadSwipe(4, StrokeDirection::up), ActionModel::window(WindowActionType::center), false),
                 rule(GestureType::trackpadSwipe(4, StrokeDirection::up), ActionModel::window(WindowActionType::maximize))};
    state->config.profiles.front().rules.push_back(
        rule(GestureType::trackpadSwipe(4, StrokeDirection::up), ActionModel::window(WindowActionType::minimize)));
    state->config.profiles.push_back(app);
    state->onTrackpadSwipe(4, StrokeDirection::up);
    EXPECT_EQ(dispatched, std::vector<ActionModel>{ActionModel::window(WindowActionType::maximize)});

    dispatched.clear();
    state->config.general.ignoredBundleIdentifiers = {"com.example.editor"};
    state->onTrackpadSwipe(4, StrokeDirection::up);
    state->onTrackpadSwipe(3, StrokeDirection::left);
    EXPECT_TRUE(dispatched.empty());
    EXPECT_TRUE(windowActions.empty());
}

// A touchpad whose contacts are a recording of kernel input events; or none the user may read.
class RecordedTouchpadDevices final : public platform::PointerDevices {
public:
    std::vector<platform::PointerDeviceService> services() const override { return {}; }
    bool setServiceProperty(std::uint64_t, const std::string&, const platform::PreferenceValue&) override { return false; }
    bool identifiesEventSenders() const override { return false; }
    platform::ObserverID addTopologyObserver(std::function<void()>) override { return 1; }
    void removeTopologyObserver(platform::ObserverID) override {}
    std::expected<platform::MultitouchFunctions, std::string> loadMultitouch() override {
        ++loads;
        if (!recording) return std::unexpected(std::string("the touchpad /dev/input/event7 cannot be read by this user"));
        auto events = platform::readInputEventRecording(*recording);
        if (!events) return std::unexpected(events.error());
        std::vector<std::unique_ptr<platform::ContactEventSource>> sources;
        sources.push_back(platform::recordedContactSource(morvane::testing::TouchpadRecording::axes(), std::move(*events)));
        return platform::EvdevMultitouch::functions(std::move(sources));
    }
    std::optional<std::filesystem::path> recording;
    int loads = 0;
};

class RecordedTrackpadTest : public TrackpadTest {
protected:
    void SetUp() override {
        TrackpadTest::SetUp();
        platform::install({.pointerDevices = devices});
        // The state starts and stops the bridge through listening, and is its delegate.
        state.reset();
        auto options = stateOptions();
        options.listening->startTrackpad = [this] { (void)bridge->start(); };
        options.listening->stopTrackpad = [this] { bridge->stop(); };
        options.listening->trackpadRunning = [this] { return bridge->isRunning(); };
        options.engine->setMultitouchDelegate = [this](AppState* s) {
            bridge->setDelegate(s ? std::shared_ptr<MultitouchDelegate>(s->shared_from_this()) : nullptr);
        };
        options.engine->modifierFlags = [this] { return flags; };
        options.engine->frontmostApplication = [this] { return front; };
        options.engine->dispatchAction = [this](const ActionModel& action) { dispatched.push_back(action); };
        options.engine->executeWindowAction = [this](WindowActionType action, double padding) {
            windowActions.push_back({action, padding});
        };
        pending = std::move(options);
    }
    void TearDown() override {
        bridge->stop();
        bridge->drainTouchQueue();
        state.reset();
        platform::install({});
        TrackpadTest::TearDown();
    }

    std::shared_ptr<RecordedTouchpadDevices> devices = std::make_shared<RecordedTouchpadDevices>();
    std::shared_ptr<MultitouchBridge> bridge = MultitouchBridge::make([this] { return flags; });
    std::optional<AppState::Options> pending;
    morvane::testing::TemporaryDirectory dir;
};

TEST_F(RecordedTrackpadTest, ARecordedThreeFingerSwipeRunsItsRule) {
    // Three fingers moved right across a third of the pad, as the kernel reports them.
    morvane::testing::TouchpadRecording pad;
    pad.swipe(3, 200, 300, 350, 10);
    pad.write(dir / "three-finger-swipe.events");
    devices->recording = dir / "three-finger-swipe.events";
    configuration.stored.profiles.front().rules.push_back(
        rule(GestureType::trackpadSwipe(3, StrokeDirection::right), ActionModel::window(WindowActionType::center)));
    makeState(std::move(*pending));

    EXPECT_TRUE(bridge->isRunning()) << "listening started the bridge";
    EXPECT_TRUE(morvane::testing::eventually([&] {
        loop().runUntilIdle();
        return !dispatched.empty();
    }));
    EXPECT_EQ(dispatched, std::vector<ActionModel>{ActionModel::window(WindowActionType::center)});
    EXPECT_TRUE(windowActions.empty()) << "the rule, not the built-in half-screen action";

    state->toggleEnabled();
    EXPECT_FALSE(bridge->isRunning()) << "pausing stops it";
}

TEST_F(RecordedTrackpadTest, WithoutAccessToTheTouchpadTheBridgeSaysWhyOnce) {
    makeState(std::move(*pending));
    EXPECT_FALSE(bridge->isRunning());
    // Listening applies its state again and again (configuration changes, permission checks).
    state->toggleEnabled();
    state->toggleEnabled();
    EXPECT_GE(devices->loads, 2);
    EXPECT_EQ(logLines("/dev/input/event7").size(), 1u);
    EXPECT_EQ(bridge->unavailableReason(), "the touchpad /dev/input/event7 cannot be read by this user");
}

} // namespace
} // namespace morvane::app::testing
