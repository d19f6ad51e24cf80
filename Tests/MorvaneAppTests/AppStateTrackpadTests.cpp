#include "AppStateFixture.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"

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
    state->onTrackpadPinch(GestureType::PinchDirection::pinchOut);
    state->onTrackpadPinch(GestureType::PinchDirection::pinchIn);
    state->onTrackpadSwipe(4, StrokeDirection::up);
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

} // namespace
} // namespace morvane::app::testing
